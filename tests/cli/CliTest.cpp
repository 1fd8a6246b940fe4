// Runs the built quillon-cli as a separate process on the sample book, on lcl.chm, on books written
// here and on files that are not books, and checks its output and exit codes.

#include "support/CaseNames.h"
#include "support/ChmWriter.h"
#include "support/CliProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The lines of UTF-8 output, each split at TAB.
QList<QStringList> Records(const QByteArray& out) {
    // Output that ends in a newline would split into one extra empty line. For example, "a\tb\n"
    // gives {"a","b"} and then "". Dropping that last empty piece gives one record, and empty
    // output gives no records.
    QList<QStringList> records;
    const QString text = QString::fromUtf8(out);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (const QString& line : lines)
        records.push_back(line.split(QLatin1Char('\t')));
    return records;
}

// The six facts every info output starts with; further lines may follow them.
QList<QStringList> InfoFacts(const QByteArray& out) {
    // mid returns fewer than six records when the output is shorter, so a short output fails the
    // comparison instead of reading past the end.
    return Records(out).mid(0, 6);
}

// Gives an empty array when the file cannot be opened, so callers check isEmpty before they trust
// the bytes.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

const QString kSampleBook = QStringLiteral(QUILLON_SAMPLE_BOOK);
const QString kLclBook = QStringLiteral(QUILLON_LCL_CHM);

// Maps an entry name to its source file in docs/guide, two folders above the test data. cleanPath
// resolves the "..".
QString GuideSource(const QString& name) {
    return QDir::cleanPath(QStringLiteral(QUILLON_TEST_DATA "/../../docs/guide/") + name);
}

// Process finished on its own (no crash, no sanitizer abort turned into a signal).
#define ASSERT_RAN(result)                                                                         \
    do {                                                                                           \
        ASSERT_TRUE((result).finished);                                                            \
        ASSERT_EQ((result).status, QProcess::NormalExit) << (result).err.constData();              \
    } while (0)

// ---------------------------------------------------------------------------------------------
// Command line

struct UsageCase {
    const char* name;
    QStringList args;
};

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

// A usage error must end with code 2, print nothing on stdout, and name the tool on stderr.
TEST_P(CliUsage, EndsWithCode2AndUsageOnStderr) {
    const CliRun r = RunCli(GetParam().args);
    ASSERT_RAN(r);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    EXPECT_TRUE(r.err.contains("quillon-cli")) << r.err.constData();
}

// The "INFO" case shows that command names are matched case-sensitively: a command in capitals is
// a usage error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(UsageCase{"NoArguments", {}},
                      UsageCase{"UnknownCommand", {"show", kSampleBook}},
                      UsageCase{"UnknownOption", {"--frobnicate"}},
                      UsageCase{"InfoWithoutBook", {"info"}},
                      UsageCase{"InfoWithTwoBooks", {"info", kSampleBook, kSampleBook}},
                      UsageCase{"TocWithoutBook", {"toc"}},
                      UsageCase{"LsWithExtraArgument", {"ls", kSampleBook, "/index.html"}},
                      UsageCase{"CatWithoutPath", {"cat", kSampleBook}},
                      UsageCase{"CommandNameInCapitals", {"INFO", kSampleBook}}),
    CaseName());

// Unlike a usage error, help goes to stdout and ends with code 0.
TEST(CliOptions, HelpPrintsEveryCommandOnStdout) {
    const CliRun r = RunCli({"--help"});
    ASSERT_RAN(r);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.isEmpty());
    for (const char* command : {"info BOOK", "toc BOOK", "ls BOOK", "cat BOOK PATH"})
        EXPECT_TRUE(r.out.contains(command)) << command;
}

TEST(CliOptions, VersionPrintsOneLine) {
    const CliRun r = RunCli({"--version"});
    ASSERT_RAN(r);
    EXPECT_EQ(r.code, 0);
    // The whole output must be the tool name, three dot-separated numbers and exactly one newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^quillon-cli \\d+\\.\\d+\\.\\d+\\n$"))
                    .match(QString::fromUtf8(r.out))
                    .hasMatch())
        << r.out.constData();
}

// ---------------------------------------------------------------------------------------------
// Files that are not books

class CliNotABook : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // A failed open is only an EXPECT, so the path is still returned and the run goes on against
    // whatever is there.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(CliNotABook, EveryCommandEndsWithCode3AndTheMessage) {
    const QByteArray sample = ReadFile(kSampleBook);
    ASSERT_FALSE(sample.isEmpty());
    // The non-books are plain text, an empty file, the first 0x38 bytes of the sample book, an
    // ITSF signature followed by 0xff bytes, a path that does not exist, and the temp folder
    // itself.
    const QStringList books = {
        Write(QStringLiteral("text.chm"), "This is not a help file.\n"),
        Write(QStringLiteral("empty.chm"), QByteArray()),
        Write(QStringLiteral("header only.chm"), sample.left(0x38)),
        Write(QStringLiteral("ITSF garbage.chm"), QByteArray("ITSF") + QByteArray(200, '\xff')),
        m_dir.filePath(QStringLiteral("missing.chm")),
        m_dir.path(),
    };
    // Every command opens the book the same way: all of them on one file, info on the rest.
    QList<QStringList> runs = {{"toc", books[0]}, {"ls", books[0]}, {"cat", books[0], "/a.html"}};
    // The text file also gets toc, ls and cat above. Every one of the six gets info.
    for (const QString& book : books)
        runs.push_back({"info", book});
    for (const QStringList& args : runs) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const CliRun r = RunCli(args);
        ASSERT_RAN(r);
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.out.isEmpty());
        // args[1] is the book path in every run, and the message repeats it exactly.
        EXPECT_EQ(r.err, "Error while loading : " + args[1].toUtf8() + "\n");
    }
}

TEST_F(CliNotABook, TruncatedBooksNeverCrash) {
    const QByteArray sample = ReadFile(kSampleBook);
    ASSERT_GT(sample.size(), 8192);
    // The cuts are 0x60, 0x1000, 0x1100 and 0x2000 bytes, half the file, and all but its last
    // byte. The sample must be over 8192 bytes so that every cut is shorter than the whole file.
    for (const qsizetype size : {qsizetype(0x60), qsizetype(0x1000), qsizetype(0x1100),
                                 qsizetype(0x2000), sample.size() / 2, sample.size() - 1}) {
        const QString book = Write(QStringLiteral("cut-%1.chm").arg(size), sample.left(size));
        for (const QStringList& args : {QStringList{"info", book}, QStringList{"toc", book},
                                        QStringList{"cat", book, "/searching.html"}}) {
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const CliRun r = RunCli(args);
            ASSERT_RAN(r);
            // Opened with what is there, or refused; a cut entry may be missing or unreadable.
            EXPECT_TRUE(r.code == 0 || r.code == 3 || r.code == 4) << r.code;
            // Only a refused open prints the loading message. Code 4 means the book opened but the
            // entry was missing.
            if (r.code == 3) {
                EXPECT_TRUE(r.err.startsWith("Error while loading : ")) << r.err.constData();
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The sample book

TEST(CliSampleBook, InfoDescribesTheGuide) {
    const CliRun r = RunCli({"info", kSampleBook});
    ASSERT_RAN(r);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty());
    const QList<QStringList> records = Records(r.out);
    // The first six lines are the fixed facts, and more lines may follow.
    ASSERT_GE(records.size(), 6);
    const QStringList names = {"title",    "default-topic", "entries",
                               "contents", "style-sheets",  "code-page"};
    // Each fact is exactly a name and a value, in this order.
    for (qsizetype i = 0; i < names.size(); ++i) {
        ASSERT_EQ(records[i].size(), 2) << i;
        EXPECT_EQ(records[i][0], names[i]);
    }
    // The title is stored in Windows-1252 (a right single quote, 0x92) and printed as UTF-8.
    EXPECT_EQ(records[0][1], QStringLiteral("Quillon User\u2019s Guide"));
    EXPECT_EQ(records[1][1], QStringLiteral("index.html"));
    EXPECT_EQ(records[3][1], QStringLiteral("/contents.hhc"));
    // One style sheet is counted for the sample book.
    EXPECT_EQ(records[4][1], QStringLiteral("1"));
    EXPECT_EQ(records[5][1], QStringLiteral("CP1252"));

    // The entry count is the number of entries ls lists.
    const CliRun ls = RunCli({"ls", kSampleBook});
    ASSERT_RAN(ls);
    ASSERT_EQ(ls.code, 0);
    // The entry count from info must equal the number of lines ls prints for the same book.
    EXPECT_EQ(records[2][1].toLongLong(), Records(ls.out).size());
}

TEST(CliSampleBook, TocFollowsTheSitemap) {
    const CliRun r = RunCli({"toc", kSampleBook});
    ASSERT_RAN(r);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // depth, picture (ImageNumber - 1, 2 gives 0, nested items without one get 10), text with
    // &lt; &gt; &amp; decoded and Windows-1252 read, path "/" + Local or empty.
    const QList<QStringList> expected = {
        {"0", "10", "Welcome to Quillon", "/index.html"},
        {"0", "0", "Opening a book", "/opening.html"},
        {"0", "0", "Reading", ""},
        {"1", "10", "The contents", "/reading/contents.html"},
        {"1", "0", "Reading topics", "/reading/topics.html"},
        {"2", "10", QStringLiteral("Pictures \u2013 inline and full size"),
         "/reading/pictures.html"},
        {"1", "2", "Links, back & forward", "/reading/links.html"},
        {"0", "0", "Searching", "/searching.html"},
        {"0", "4", "Display settings", "/settings/display.html"},
        {"1", "10", "Text size <five steps> and ClearType", "/settings/text.html"},
        {"1", "10", "Fit to Window and pictures", "/settings/layout.html"},
        {"1", "10", "Style sheets", "/settings/css.html"},
        {"0", "0", "Keyboard shortcuts", "/shortcuts.html"},
        {"0", "0", "The command-line tool", "/command-line.html"},
    };
    // Each line is depth, picture, text and path separated by TAB, in sitemap order.
    EXPECT_EQ(Records(r.out), expected);
}

TEST(CliSampleBook, EveryContentsPathIsAnEntry) {
    const CliRun toc = RunCli({"toc", kSampleBook});
    ASSERT_RAN(toc);
    ASSERT_EQ(toc.code, 0);
    for (const QStringList& record : Records(toc.out)) {
        // value(3) gives an empty string when a record has no fourth field. Items without a page,
        // such as "Reading", are skipped.
        if (record.value(3).isEmpty())
            continue;
        const CliRun cat = RunCli({"cat", kSampleBook, record[3]});
        ASSERT_RAN(cat);
        EXPECT_EQ(cat.code, 0) << record[3].toStdString();
        // mid(1) drops the leading "/" so the path names the source file under docs/guide.
        EXPECT_EQ(cat.out, ReadFile(GuideSource(record[3].mid(1)))) << record[3].toStdString();
    }
}

TEST(CliSampleBook, LsGivesEachSourceFileItsLength) {
    const CliRun r = RunCli({"ls", kSampleBook});
    ASSERT_RAN(r);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    QHash<QString, QStringList> byPath;
    for (const QStringList& record : Records(r.out)) {
        // Each ls line has four fields, and field 1 is the entry's length in bytes.
        ASSERT_EQ(record.size(), 4) << record.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(record[0].startsWith(QLatin1Char('/')) || record[0].startsWith("::"));
        byPath.insert(record[0], record);
    }
    for (const char* name :
         {"index.html", "reading/pictures.html", "settings/css.html", "guide.css", "contents.hhc",
          "images/quillon.png", "images/toolbar.gif", "images/sample.jpg"}) {
        const QString path = QStringLiteral("/") + QLatin1String(name);
        ASSERT_TRUE(byPath.contains(path)) << name;
        // An entry's length must equal the size of the file it was compiled from.
        EXPECT_EQ(byPath[path][1].toLongLong(), QFileInfo(GuideSource(name)).size()) << name;
    }
    // The system file and the full-text index are entries like any other.
    EXPECT_TRUE(byPath.contains(QStringLiteral("/#SYSTEM")));
    EXPECT_TRUE(byPath.contains(QStringLiteral("/$FIftiMain")));
}

struct CatCase {
    const char* name;
    const char* path;   // as given on the command line
    const char* source; // file under docs/guide whose bytes are expected
};

class CliCat : public ::testing::TestWithParam<CatCase> {};

// Sizes are compared first so that a mismatch reports two numbers. The content check uses
// EXPECT_TRUE so that binary bytes are not printed on failure.
TEST_P(CliCat, WritesTheEntryBytesExactly) {
    const CliRun r = RunCli({"cat", kSampleBook, QString::fromUtf8(GetParam().path)});
    ASSERT_RAN(r);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty());
    const QByteArray expected = ReadFile(GuideSource(QString::fromUtf8(GetParam().source)));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected);
}

// The cases show that a lookup ignores case and works without a leading slash. When the full path
// fails it falls back to the base name, so "/nowhere/css.html" still finds settings/css.html.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliCat,
    ::testing::Values(
        CatCase{"Page", "/index.html", "index.html"},
        CatCase{"PageInFolder", "/reading/links.html", "reading/links.html"},
        CatCase{"StyleSheet", "/guide.css", "guide.css"},
        CatCase{"SitemapWith8BitText", "/contents.hhc", "contents.hhc"},
        CatCase{"Png", "/images/quillon.png", "images/quillon.png"},
        CatCase{"Gif", "/images/toolbar.gif", "images/toolbar.gif"},
        CatCase{"Jpeg", "/images/sample.jpg", "images/sample.jpg"},
        CatCase{"PathInOtherCase", "/IMAGES/Sample.JPG", "images/sample.jpg"},
        CatCase{"BaseName", "pictures.html", "reading/pictures.html"},
        CatCase{"BaseNameInOtherCase", "TEXT.HTML", "settings/text.html"},
        CatCase{"RelativePathByItsBaseName", "settings/layout.html", "settings/layout.html"},
        CatCase{"WrongFolderByItsBaseName", "/nowhere/css.html", "settings/css.html"}),
    CaseName());

TEST(CliCatMissing, EndsWithCode4AndNoOutput) {
    // A folder entry has length 0, so it is not found by its base name.
    for (const char* path : {"/missing.html", "missing.html", "/reading/missing/", "reading",
                             "/reading/index.html/extra", ""}) {
        SCOPED_TRACE(path);
        const CliRun r = RunCli({"cat", kSampleBook, QString::fromUtf8(path)});
        ASSERT_RAN(r);
        // Each must end with code 4, write nothing on stdout and give a message on stderr.
        EXPECT_EQ(r.code, 4);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST(CliCatSeveral, WritesEachEntryInTheOrderGiven) {
    // The entries are written back to back with no separator, and a path given twice is written
    // twice.
    const CliRun r = RunCli({"cat", kSampleBook, "/guide.css", "pictures.html", "/guide.css"});
    ASSERT_RAN(r);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QByteArray css = ReadFile(GuideSource("guide.css"));
    EXPECT_TRUE(r.out == css + ReadFile(GuideSource("reading/pictures.html")) + css);

    // A missing first path does not stop the rest: the style sheet is still written, but the exit
    // code becomes 4.
    const CliRun missingFirst = RunCli({"cat", kSampleBook, "/missing.html", "/guide.css"});
    ASSERT_RAN(missingFirst);
    EXPECT_EQ(missingFirst.code, 4);
    EXPECT_TRUE(missingFirst.out == css);
}

TEST(CliCatFolder, AFolderEntryReadsAsEmpty) {
    // Named by its full path with the trailing slash, a folder is found and reads as zero bytes
    // with code 0. By its bare name "reading" it is not found, as the missing-path test shows.
    const CliRun r = RunCli({"cat", kSampleBook, "/reading/"});
    ASSERT_RAN(r);
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_TRUE(r.out.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Books written here

class CliWrittenBook : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
};

TEST_F(CliWrittenBook, InfoOfABookWithoutContentsOrSystemFile) {
    CChmWriter writer;
    writer.AddFile("/a.html", "<html><body>a</body></html>");
    ASSERT_TRUE(writer.WriteTo(Path("bare.chm")));

    const CliRun info = RunCli({"info", Path("bare.chm")});
    ASSERT_RAN(info);
    ASSERT_EQ(info.code, 0) << info.err.constData();
    // Without a system file the title falls back to "Quillon", the default topic is empty,
    // contents shows "-" and the code page is CP1252. The only file added counts as the single
    // entry.
    const QList<QStringList> expected = {{"title", "Quillon"},  {"default-topic", ""},
                                         {"entries", "1"},      {"contents", "-"},
                                         {"style-sheets", "0"}, {"code-page", "CP1252"}};
    EXPECT_EQ(InfoFacts(info.out), expected);

    const CliRun toc = RunCli({"toc", Path("bare.chm")});
    ASSERT_RAN(toc);
    // A book without contents still lists them successfully: code 0 and no lines.
    EXPECT_EQ(toc.code, 0);
    EXPECT_TRUE(toc.out.isEmpty());
}

TEST_F(CliWrittenBook, TextIsDecodedWithTheBooksCodePageAndKeptOnOneLine) {
    CChmWriter writer;
    // Russian (0x419) reads as Windows-1251; the title holds a TAB and a line break.
    writer.AddFile("/#SYSTEM", CSystemFileBuilder()
                                   .AddLcid(0x419)
                                   .AddText(3, "\xcf\xf0\xe8\xec\xe5\xf0\tone\ntwo")
                                   .AddText(2, "\xf2\xe5\xec\xe0.html")
                                   .Bytes());
    writer.AddFile("/toc.hhc", "<UL><LI><OBJECT type=\"text/sitemap\">"
                               "<param name=\"Name\" value=\"\xc3\xeb\xe0\xe2\xe0\">"
                               "<param name=\"Local\" value=\"\xf2\xe5\xec\xe0.html\">"
                               "</OBJECT></UL>");
    writer.AddFile("/\xf2\xe5\xec\xe0.html", "<html>topic</html>");
    ASSERT_TRUE(writer.WriteTo(Path("ru.chm")));

    const CliRun info = RunCli({"info", Path("ru.chm")});
    ASSERT_RAN(info);
    ASSERT_EQ(info.code, 0) << info.err.constData();
    const QList<QStringList> records = Records(info.out);
    ASSERT_GE(records.size(), 6);
    // The TAB and the line break in the stored title each come out as a single space, so the fact
    // stays on one TAB-separated line.
    EXPECT_EQ(
        records[0],
        (QStringList{"title", QStringLiteral("\u041f\u0440\u0438\u043c\u0435\u0440 one two")}));
    EXPECT_EQ(records[1],
              (QStringList{"default-topic", QStringLiteral("\u0442\u0435\u043c\u0430.html")}));
    EXPECT_EQ(records[5], (QStringList{"code-page", "CP1251"}));

    const CliRun toc = RunCli({"toc", Path("ru.chm")});
    ASSERT_RAN(toc);
    ASSERT_EQ(toc.code, 0);
    const QList<QStringList> expectedToc = {{"0", "0",
                                             QStringLiteral("\u0413\u043b\u0430\u0432\u0430"),
                                             QStringLiteral("/\u0442\u0435\u043c\u0430.html")}};
    // The item name and its Local path are decoded with the same code page as the system file, and
    // the path gains a leading "/".
    EXPECT_EQ(Records(toc.out), expectedToc);

    // A path given in UTF-8 is looked up in the book's code page.
    const CliRun cat =
        RunCli({"cat", Path("ru.chm"), QStringLiteral("/\u0442\u0435\u043c\u0430.html")});
    ASSERT_RAN(cat);
    EXPECT_EQ(cat.code, 0) << cat.err.constData();
    // The UTF-8 argument only matches because it is converted to the book's code page before the
    // lookup.
    EXPECT_EQ(cat.out, "<html>topic</html>");
}

TEST_F(CliWrittenBook, NamesAreUtf8UnlessInvalidAndCatFindsThemAsLinksDo) {
    CChmWriter writer;
    // Unsorted, the directory keeps the order of AddFile, and the expected ls order below relies
    // on that.
    writer.SortedDirectory(false);
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddLcid(0x804).Bytes());
    // UTF-8 names, as the archive format stores them, and one in GBK, as some compilers wrote.
    writer.AddFile(QStringLiteral(u"/简介.html").toUtf8(), "intro");
    writer.AddFile(QStringLiteral(u"/内容/类 值.html").toUtf8(), "class");
    writer.AddFile("/\xd6\xd0\xce\xc4.html", "chinese in gbk");
    writer.AddFile("/(x).htm", "parens");
    ASSERT_TRUE(writer.WriteTo(Path("zh.chm")));

    const CliRun ls = RunCli({"ls", Path("zh.chm")});
    ASSERT_RAN(ls);
    ASSERT_EQ(ls.code, 0) << ls.err.constData();
    QStringList names;
    for (const QStringList& record : Records(ls.out))
        names.append(record.value(0));
    // Valid UTF-8 names print as they are. The name that is not valid UTF-8 is printed decoded
    // through the book's code page.
    EXPECT_EQ(names, (QStringList{"/#SYSTEM", QStringLiteral(u"/简介.html"),
                                  QStringLiteral(u"/内容/类 值.html"),
                                  QStringLiteral(u"/中文.html"), "/(x).htm"}));

    // The cases show that lookups ignore case and fall back to the base name. Percent escapes are
    // decoded to bytes before the lookup, and an escaped %2F separates folders like a plain slash.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral(u"/简介.html"), "intro"},
        {QStringLiteral(u"/简介.HTML"), "intro"},
        {QStringLiteral(u"类 值.html"), "class"},
        {QStringLiteral(u"/中文.html"), "chinese in gbk"},
        // Escaped as editors write links: UTF-8 bytes, GBK bytes, punctuation.
        {"/%E7%AE%80%E4%BB%8B.html", "intro"},
        {"/%E5%86%85%E5%AE%B9%2F%E7%B1%BB%20%E5%80%BC.html", "class"},
        {"/%D6%D0%CE%C4.html", "chinese in gbk"},
        {"%28x%29.htm", "parens"},
    };
    for (const auto& [path, bytes] : cases) {
        const CliRun cat = RunCli({"cat", Path("zh.chm"), path});
        ASSERT_RAN(cat);
        EXPECT_EQ(cat.code, 0) << path.toStdString() << ": " << cat.err.constData();
        EXPECT_EQ(cat.out, bytes) << path.toStdString();
    }
    // A name that shares only its first character with an entry is still missing, so the lookup
    // does not match on a prefix.
    const CliRun missing = RunCli({"cat", Path("zh.chm"), QStringLiteral(u"/简.html")});
    ASSERT_RAN(missing);
    EXPECT_EQ(missing.code, 4);
}

TEST_F(CliWrittenBook, CatOfEmptyAndDamagedEntries) {
    CChmWriter writer;
    writer.AddFile("/empty.html", QByteArray());
    // The 7 bytes include NUL, CR LF and 0x1a, so the test fails if cat changes anything in binary
    // data.
    writer.AddFile("/binary.bin", QByteArray("\x00\x01\xff\r\n\x00\x1a", 7));
    // The directory claims far more bytes than the archive holds.
    writer.AddFileWithDeclaredLength("/damaged.html", "<html>", 1u << 20);
    ASSERT_TRUE(writer.WriteTo(Path("entries.chm")));

    const CliRun empty = RunCli({"cat", Path("entries.chm"), "/empty.html"});
    ASSERT_RAN(empty);
    EXPECT_EQ(empty.code, 0) << empty.err.constData();
    EXPECT_TRUE(empty.out.isEmpty());

    const CliRun binary = RunCli({"cat", Path("entries.chm"), "/binary.bin"});
    ASSERT_RAN(binary);
    EXPECT_EQ(binary.code, 0) << binary.err.constData();
    EXPECT_EQ(binary.out, QByteArray("\x00\x01\xff\r\n\x00\x1a", 7));

    const CliRun damaged = RunCli({"cat", Path("entries.chm"), "/damaged.html"});
    ASSERT_RAN(damaged);
    // An entry that exists but cannot be read gives code 3 and the loading message with the entry
    // path, unlike code 4 for a missing one.
    EXPECT_EQ(damaged.code, 3);
    EXPECT_TRUE(damaged.out.isEmpty());
    EXPECT_EQ(damaged.err, "Error while loading : /damaged.html\n");

    // Several paths: each in turn, past the ones that fail; the first failure's code.
    const CliRun several = RunCli({"cat", Path("entries.chm"), "/binary.bin", "/damaged.html",
                                   "/missing.html", "/empty.html", "/binary.bin"});
    ASSERT_RAN(several);
    // The exit code is 3 from the first failure, even though a later path is missing and would
    // give 4 on its own.
    EXPECT_EQ(several.code, 3);
    // Only the two reads of the binary entry produce output, 7 bytes each, for 14. The damaged and
    // missing paths write nothing and the empty entry adds nothing.
    EXPECT_EQ(several.out, QByteArray("\x00\x01\xff\r\n\x00\x1a\x00\x01\xff\r\n\x00\x1a", 14));
    EXPECT_EQ(several.err, "Error while loading : /damaged.html\n"
                           "quillon-cli: no entry \"/missing.html\" in " +
                               Path("entries.chm").toUtf8() + "\n");
}

// ---------------------------------------------------------------------------------------------
// lcl.chm, a large real book written by Free Pascal's chmcmd

class CliLcl : public ::testing::Test {
protected:
    void SetUp() override {
        // These tests depend on an installed file, so they are skipped rather than failed when it
        // is absent.
        if (!QFileInfo::exists(kLclBook))
            GTEST_SKIP() << "lcl.chm is not installed (Debian package lazarus-doc-2.2)";
    }
};

TEST_F(CliLcl, InfoShowsEveryEntryTitleAndDefaultTopic) {
    const CliRun r = RunCli({"info", kLclBook});
    ASSERT_RAN(r);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // The title keeps the quotation marks stored in the book, and the entry count matches the ls
    // test below.
    const QList<QStringList> expected = {{"title", "\"(LCL) Lazarus Component Library\""},
                                         {"default-topic", "index.html"},
                                         {"entries", "20326"},
                                         {"contents", "/Default.hhc"},
                                         {"style-sheets", "1"},
                                         {"code-page", "CP1252"}};
    EXPECT_EQ(InfoFacts(r.out), expected);
}

TEST_F(CliLcl, TocAndLsReachTheEntriesInFrontOfTheFirstNamedChunk) {
    const CliRun toc = RunCli({"toc", kLclBook});
    ASSERT_RAN(toc);
    ASSERT_EQ(toc.code, 0) << toc.err.constData();
    const QList<QStringList> items = Records(toc.out);
    ASSERT_EQ(items.size(), 3193);
    // The third item, at depth 2, is one of the entries before the first named chunk, so the test
    // fails if those entries are lost.
    EXPECT_EQ(items[2], (QStringList{"2", "10", "TAction", "/actnlist/taction.html"}));

    const CliRun ls = RunCli({"ls", kLclBook});
    ASSERT_RAN(ls);
    ASSERT_EQ(ls.code, 0);
    const QList<QStringList> entries = Records(ls.out);
    ASSERT_EQ(entries.size(), 20326);
    // Each check scans the entries from the start, and value(0) gives an empty string for an empty
    // record.
    const auto listed = [&](const QString& path) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const QStringList& e) { return e.value(0) == path; });
    };
    EXPECT_TRUE(listed(QStringLiteral("/#SYSTEM")));
    EXPECT_TRUE(listed(QStringLiteral("/$FIftiMain")));
    EXPECT_TRUE(listed(QStringLiteral("/actnlist/taction.html")));

    const CliRun cat = RunCli({"cat", kLclBook, "/actnlist/taction.html"});
    ASSERT_RAN(cat);
    EXPECT_EQ(cat.code, 0) << cat.err.constData();
    // Only the first 200 bytes are printed if the page lacks the name, to keep the failure message
    // short.
    EXPECT_TRUE(cat.out.contains("TAction")) << cat.out.left(200).constData();
}

} // namespace
