// quillon-cli search, run as a process.

#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/CliProcess.h"
#include "support/FtsIndexWriter.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A written book: titles that differ in case only, a title shared by two topics, a depth-2 tree.
class SearchCliWritten : public testing::Test {
protected:
    // Topics are inserted out of URL order (b, a2, a1, s2, s1), so sorted output cannot come from
    // topic numbers. Forty filler words and 128-byte nodes push the tree past one level.
    void SetUp() override {
        std::map<uint64_t, FtsTopic> topics;
        topics[0] = FtsTopic{"beta", false, "b.htm"};
        topics[1] = FtsTopic{"alpha", false, "a2.htm"};
        topics[2] = FtsTopic{"Alpha", false, "a1.htm"};
        topics[3] = FtsTopic{"Same", false, "s2.htm"};
        topics[4] = FtsTopic{"Same", false, "s1.htm"};
        // The tab in this title appears as a space in the output (742), keeping the URL/title tab
        // the only separator on each line.
        topics[5] = FtsTopic{"Gamma\tTab", false, "g.htm"};
        std::vector<FtsWord> words;
        for (int i = 0; i < 40; ++i) {
            FtsWord word;
            word.word = "filler" + QByteArray::number(100 + i);
            word.topics = {{0, {}}};
            words.push_back(word);
        }
        FtsWord common;
        common.word = "common";
        common.topics = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}};
        words.push_back(common);
        FtsWord heading;
        heading.word = "heading";
        // "heading" is flagged as a title word for topic 3 only, so a titles-only search finds
        // s2.htm, while "common", a body word, finds nothing titles-only.
        heading.title = true;
        heading.topics = {{3, {}}};
        words.push_back(heading);
        FtsIndexOptions options;
        options.nodeLength = 128;
        const FtsIndex index = BuildFtsIndex(words, topics, options);
        ASSERT_GE(index.depth, 2);

        CChmWriter writer;
        writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Written").Bytes());
        AddFtsIndex(writer, index);
        m_book = m_dir.filePath("written.chm");
        ASSERT_TRUE(writer.WriteTo(m_book));

        // The same index with a root node claiming more free space than the node holds.
        FtsIndex damaged = index;
        damaged.main[int(index.rootOffset)] = char(0xFF);
        damaged.main[int(index.rootOffset) + 1] = char(0xFF);
        // The damaged book must make search exit with 6 and "Error while searching !". The book
        // without an index exits with 5 instead.
        CChmWriter damagedWriter;
        damagedWriter.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Damaged").Bytes());
        AddFtsIndex(damagedWriter, damaged);
        m_damaged = m_dir.filePath("damaged.chm");
        ASSERT_TRUE(damagedWriter.WriteTo(m_damaged));

        CChmWriter plain;
        plain.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Plain").Bytes());
        plain.AddFile("/a.htm", "<html></html>");
        m_plain = m_dir.filePath("plain.chm");
        ASSERT_TRUE(plain.WriteTo(m_plain));
    }

    // The temporary directory holds all three books for the lifetime of the fixture.
    QTemporaryDir m_dir;
    QString m_book, m_plain, m_damaged;
};

TEST_F(SearchCliWritten, ListsUrlAndTitleInTheDialogsOrder) {
    const CliRun run = RunCli({"search", m_book, "common"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The lines follow titles compared without case: Alpha, alpha, beta, Gamma Tab, Same, Same.
    // Case-sensitive order would put Gamma and Same first. Titles that tie here appear in URL
    // order.
    EXPECT_EQ(run.out, "a1.htm\tAlpha\n"
                       "a2.htm\talpha\n"
                       "b.htm\tbeta\n"
                       "g.htm\tGamma Tab\n"
                       "s1.htm\tSame\n"
                       "s2.htm\tSame\n");
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(SearchCliWritten, OptionsAndExitCodes) {
    struct Case {
        QStringList args;
        int code;
        QByteArray out;
        QByteArray err; // contained in standard error
    };
    // "head" misses exactly but finds heading as a prefix. The filler words are not title words,
    // so the similar titles-only search for "filler13" prints nothing. An empty query and "zzz"
    // both exit 0 without output.
    const Case cases[] = {
        {{"search", "--titles-only", m_book, "heading"}, 0, "s2.htm\tSame\n", ""},
        {{"search", "--titles-only", m_book, "common"}, 0, "", ""},
        {{"search", m_book, "heading"}, 0, "s2.htm\tSame\n", ""},
        {{"search", m_book, "head"}, 0, "", ""},
        {{"search", "--similar", m_book, "head"}, 0, "s2.htm\tSame\n", ""},
        {{"search", "--similar", "--titles-only", m_book, "filler13"}, 0, "", ""},
        {{"search", "--titles-only", "--similar", m_book, "he"}, 0, "s2.htm\tSame\n", ""},
        {{"search", m_book, ""}, 0, "", ""},
        {{"search", m_book, "zzz"}, 0, "", ""}, // after every word of the index
        {{"search", m_damaged, "common"}, 6, "", "Error while searching !"},
        {{"search", m_plain, "common"}, 5, "", "This CHM file can not be searched !"},
        {{"search", m_dir.filePath("none.chm"), "common"}, 3, "", "Error while loading"},
        {{"search", m_book}, 2, "", "usage"},
        {{"search", "--fuzzy", m_book, "common"}, 2, "", "usage"},
        {{"search", m_book, "common", "extra"}, 2, "", "usage"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(run.code, c.code) << what << "\n" << run.err.toStdString();
        EXPECT_EQ(run.out, c.out) << what;
        // Each case checks only that its expected text appears somewhere in standard error, not
        // that standard error matches it exactly.
        EXPECT_TRUE(run.err.contains(c.err)) << what << "\n" << run.err.toStdString();
    }
}

TEST_F(SearchCliWritten, InfoSaysWhetherTheBookCanBeSearched) {
    EXPECT_TRUE(RunCli({"info", m_book}).out.contains("searchable\tyes\n"));
    EXPECT_TRUE(RunCli({"info", m_plain}).out.contains("searchable\tno\n"));
}

TEST(SearchCliChmcmd, FindsTheChosenWords) {
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd missing";
    CChmcmdBook source;
    source.fullTextSearch = true;
    source.files["one.htm"] = "<html><head><title>Wombat care</title></head><body>"
                              "feeding the wombat</body></html>";
    source.files["two.htm"] = "<html><head><title>Burrows</title></head><body>"
                              "a wombat burrow; wombats dig</body></html>";
    source.files["three.htm"] = "<html><head><title>Other</title></head><body>"
                                "nothing here</body></html>";
    const QString book = source.Build();
    ASSERT_FALSE(book.isEmpty()) << source.Output().toStdString();
    CliRun run = RunCli({"search", book, "wombat"});
    EXPECT_EQ(run.code, 0);
    // two.htm comes before one.htm because "Burrows" sorts before "Wombat care", which confirms
    // the order follows titles rather than URLs.
    EXPECT_EQ(run.out, "two.htm\tBurrows\none.htm\tWombat care\n");
    run = RunCli({"search", "--titles-only", book, "wombat"});
    EXPECT_EQ(run.out, "one.htm\tWombat care\n");
    run = RunCli({"search", "--similar", book, "burrow"});
    // "burrow" and "burrows" both live in two.htm, so the prefix search prints one line.
    EXPECT_EQ(run.out, "two.htm\tBurrows\n");
    EXPECT_TRUE(RunCli({"info", book}).out.contains("searchable\tyes\n"));
}

TEST(SearchCliLcl, TitleSearchInTheRealBook) {
    if (!QFile::exists(QStringLiteral(QUILLON_LCL_CHM)))
        GTEST_SKIP() << "lcl.chm missing";
    CliRun run = RunCli({"search", "--titles-only", QStringLiteral(QUILLON_LCL_CHM), "tbutton"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "stdctrls/tbutton.html\tTButton\n");
    run = RunCli({"search", "--similar", QStringLiteral(QUILLON_LCL_CHM), "tbutton"});
    EXPECT_EQ(run.code, 0);
    // Many words in the real book begin with "tbutton", so the similar search prints exactly 200
    // lines, the result cap.
    EXPECT_EQ(run.out.count('\n'), 200);
    EXPECT_TRUE(
        RunCli({"info", QStringLiteral(QUILLON_LCL_CHM)}).out.contains("searchable\tyes\n"));
}

} // namespace
