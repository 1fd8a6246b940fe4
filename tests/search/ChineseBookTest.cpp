// Simplified Chinese books end to end through quillon-cli: one compiled by chmcmd (LZX, its own
// directory and system file; it indexes ASCII words only), and one written here whose full-text
// index holds single CJK characters as words, as Windows help compilers write them. Search
// results are checked against chm_fts_scan, an independent reading of the index through CHMLib
// alone, and every contents path and search result must be readable with "cat".

#include "platform/CodePage.h"
#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/CliProcess.h"
#include "support/FtsIndexWriter.h"
#include "support/QtPrinters.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

QList<QStringList> Records(const QByteArray& out) {
    QList<QStringList> records;
    for (const QString& line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts))
        records.append(line.split('\t'));
    return records;
}

// The URLs the index lists for word (its bytes in the book's code page), read by chm_fts_scan.
QStringList ScanUrls(const QString& book, const QByteArray& word, bool prefix) {
    QStringList args{book, QString::fromLatin1(word.toHex())};
    if (prefix)
        args.append("prefix");
    QProcess scan;
    scan.start(QStringLiteral(QUILLON_FTS_SCAN), args);
    const bool ended = scan.waitForFinished(120000) && scan.exitStatus() == QProcess::NormalExit;
    EXPECT_TRUE(ended && scan.exitCode() == 0) << scan.readAllStandardError().constData();
    QStringList urls;
    for (const QStringList& record : Records(scan.readAllStandardOutput()))
        urls.append(record.value(0));
    return urls;
}

// The search's URLs, sorted as chm_fts_scan sorts (by bytes).
QStringList SearchUrls(const QString& book, const QString& word, bool similar, int* code) {
    QStringList args{"search"};
    if (similar)
        args.append("--similar");
    args << book << word;
    const CliRun run = RunCli(args);
    *code = run.code;
    QList<QByteArray> urls;
    for (const QStringList& record : Records(run.out))
        urls.append(record.value(0).toUtf8());
    std::sort(urls.begin(), urls.end());
    QStringList sorted;
    for (const QByteArray& url : urls)
        sorted.append(QString::fromUtf8(url));
    return sorted;
}

QByteArray Gbk(const QString& text) {
    QByteArray bytes;
    EXPECT_TRUE(CCodePage("CP936").ToNarrowExactly(text, bytes)) << text.toStdString();
    return bytes;
}

QByteArray GbkPage(const QString& title, const QString& body) {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
           "<title>" +
           Gbk(title) + "</title></head><body><p>" + Gbk(body) + "</p></body></html>";
}

// Topic pages by archive path (without the leading "/"), and the contents that lists them.
struct ChineseSources {
    std::map<QString, std::pair<QString, QString>> pages; // path -> (title, body)
    QByteArray sitemap;

    ChineseSources() {
        pages[QStringLiteral(u"简介.html")] = {
            QStringLiteral(u"简介"), QStringLiteral(u"这是一个类的值。我们用和的 canvas")};
        pages[QStringLiteral(u"内容/类.html")] = {
            QStringLiteral(u"类"), QStringLiteral(u"类 值 用 和 的 类型 类别 color")};
        pages[QStringLiteral(u"内容/值 表.html")] = {QStringLiteral(u"值表"),
                                                     QStringLiteral(u"值的表 和 canvas color")};
        pages[QStringLiteral(u"内容/深/用法(一).html")] = {QStringLiteral(u"用法"),
                                                           QStringLiteral(u"用 的 方法 width")};
        pages[QStringLiteral(u"en.html")] = {QStringLiteral(u"English"),
                                             QStringLiteral(u"plain english words only")};
        const auto item = [](const QString& name, const QString& local) {
            return "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" + Gbk(name) +
                   "\"><param name=\"Local\" value=\"" + Gbk(local) + "\"></OBJECT>\n";
        };
        sitemap =
            "<HTML><BODY><UL>\n" + item(QStringLiteral(u"简介"), QStringLiteral(u"简介.html")) +
            item(QStringLiteral(u"内容"), QStringLiteral(u"内容/类.html")) + "<UL>\n" +
            item(QStringLiteral(u"值表"), QStringLiteral(u"内容/值 表.html")) +
            item(QStringLiteral(u"用法"), QStringLiteral(u"内容/深/用法(一).html")) + "</UL>\n" +
            item(QStringLiteral(u"English"), QStringLiteral(u"en.html")) +
            item(QStringLiteral(u"主页"), QStringLiteral(u"http://example.com/home page.htm")) +
            "</UL></BODY></HTML>\n";
    }
};

// Every contents path that is not a web address reads as the page it names.
void ExpectContentsReadable(const QString& book, const ChineseSources& sources) {
    const CliRun toc = RunCli({"toc", book});
    ASSERT_EQ(toc.code, 0) << toc.err.constData();
    const QList<QStringList> items = Records(toc.out);
    ASSERT_EQ(items.size(), 6);
    int read = 0;
    for (const QStringList& item : items) {
        const QString path = item.value(3);
        if (path.startsWith("/http://"))
            continue;
        const CliRun cat = RunCli({"cat", book, path});
        EXPECT_EQ(cat.code, 0) << path.toStdString() << ": " << cat.err.constData();
        const auto& [title, body] = sources.pages.at(path.mid(1));
        EXPECT_EQ(cat.out, GbkPage(title, body)) << path.toStdString();
        ++read;
    }
    EXPECT_EQ(read, 5);
}

// Each word's search (whole and similar) ends without error and gives the topics chm_fts_scan
// reads for its bytes; every topic found reads with "cat".
void ExpectSearchesAgree(const QString& book, const QStringList& words, bool expectTopics) {
    QSet<QString> found;
    for (const QString& word : words) {
        for (const bool similar : {false, true}) {
            int code = -1;
            const QStringList urls = SearchUrls(book, word, similar, &code);
            EXPECT_EQ(code, 0) << word.toStdString() << " similar " << similar;
            EXPECT_EQ(urls, ScanUrls(book, Gbk(word), similar))
                << word.toStdString() << " similar " << similar;
            if (expectTopics) {
                EXPECT_FALSE(urls.isEmpty()) << word.toStdString() << " similar " << similar;
            }
            for (const QString& url : urls)
                found.insert(url);
        }
    }
    for (const QString& url : found) {
        const CliRun cat = RunCli({"cat", book, url});
        EXPECT_EQ(cat.code, 0) << url.toStdString() << ": " << cat.err.constData();
    }
}

TEST(ChineseBook, CompiledByChmcmd) {
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd missing";
    const ChineseSources sources;
    CChmcmdBook source;
    for (const auto& [path, page] : sources.pages)
        source.files[path] = GbkPage(page.first, page.second);
    source.contents = sources.sitemap;
    source.title = Gbk(QStringLiteral(u"中文手册"));
    source.defaultTopic = Gbk(QStringLiteral(u"简介.html"));
    source.lcid = 0x804;
    source.fullTextSearch = true;
    const QString book = source.Build();
    ASSERT_FALSE(book.isEmpty()) << source.Output().toStdString();

    const QList<QStringList> info = Records(RunCli({"info", book}).out);
    ASSERT_GE(info.size(), 7);
    EXPECT_EQ(info[0], (QStringList{"title", QStringLiteral(u"中文手册")}));
    EXPECT_EQ(info[1], (QStringList{"default-topic", QStringLiteral(u"简介.html")}));
    EXPECT_EQ(info[5], (QStringList{"code-page", "CP936"}));
    EXPECT_EQ(info[6], (QStringList{"searchable", "yes"}));
    // The default topic reads too, and every name is listed as UTF-8.
    EXPECT_EQ(RunCli({"cat", book, QStringLiteral(u"简介.html")}).code, 0);
    QSet<QString> names;
    for (const QStringList& record : Records(RunCli({"ls", book}).out))
        names.insert(record.value(0));
    for (const auto& [path, page] : sources.pages)
        EXPECT_TRUE(names.contains("/" + path)) << path.toStdString();

    ExpectContentsReadable(book, sources);
    // chmcmd indexes ASCII words only; the Chinese characters find nothing here, without error.
    ExpectSearchesAgree(book, {"canvas", "color", "width", "english"}, true);
    ExpectSearchesAgree(book, {QStringLiteral(u"的"), QStringLiteral(u"类")}, false);
}

// A book as Windows help compilers write it: names in UTF-8, sitemap, system file, titles and
// index words in GBK, and single CJK characters as index words.
TEST(ChineseBook, WrittenWithAnIndexOfSingleCharacters) {
    const ChineseSources sources;
    CChmWriter writer;
    writer.SetHeaderLcid(0x804);
    writer.AddFile("/#SYSTEM", CSystemFileBuilder()
                                   .AddLcid(0x804, true)
                                   .AddText(3, Gbk(QStringLiteral(u"中文手册")))
                                   .AddText(2, Gbk(QStringLiteral(u"简介.html")))
                                   .Bytes());
    writer.AddFile("/toc.hhc", sources.sitemap);

    // Topics in path order; words: every CJK character alone, every ASCII word in lower case.
    std::map<uint64_t, FtsTopic> topics;
    std::map<QByteArray, std::set<uint64_t>> occurrences;
    std::map<QByteArray, std::set<uint64_t>> titleOccurrences;
    const auto addWords = [](const QString& text, uint64_t topic, auto& into) {
        QString ascii;
        for (const QChar c : text + ' ') {
            if (c.unicode() < 0x80 && c.isLetterOrNumber()) {
                ascii += c.toLower();
                continue;
            }
            if (!ascii.isEmpty())
                into[ascii.toLatin1()].insert(topic);
            ascii.clear();
            if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
                into[Gbk(QString(c))].insert(topic);
        }
    };
    uint64_t topic = 0;
    for (const auto& [path, page] : sources.pages) {
        writer.AddFile(path.toUtf8().prepend('/'), GbkPage(page.first, page.second));
        topics[topic] = FtsTopic{Gbk(page.first), false, path.toUtf8()};
        addWords(page.second, topic, occurrences);
        addWords(page.first, topic, titleOccurrences);
        ++topic;
    }
    std::vector<FtsWord> words;
    const auto toWords = [&words](const auto& from, bool title) {
        for (const auto& [bytes, where] : from) {
            FtsWord word;
            word.word = bytes;
            word.title = title;
            for (uint64_t t : where)
                word.topics.push_back(FtsOccurrence{t, {0, 3}});
            words.push_back(word);
        }
    };
    toWords(titleOccurrences, true);
    toWords(occurrences, false);
    FtsIndexOptions options;
    options.nodeLength = 96; // several leaves and index levels
    const FtsIndex index = BuildFtsIndex(words, topics, options);
    ASSERT_GE(index.depth, 2);
    AddFtsIndex(writer, index);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString book = dir.filePath("zh.chm");
    ASSERT_TRUE(writer.WriteTo(book));

    ExpectContentsReadable(book, sources);
    QStringList all;
    for (const auto& [bytes, where] : occurrences)
        all.append(CCodePage("CP936").ToWide(bytes));
    EXPECT_TRUE(all.contains(QStringLiteral(u"类")));
    ExpectSearchesAgree(book, all, true);
    // The characters of the report, each found in its own topics.
    for (const char16_t* character : {u"的", u"类", u"值", u"用", u"和"}) {
        int code = -1;
        const QStringList found = SearchUrls(book, QString::fromUtf16(character), false, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(found.size(), qsizetype(occurrences[Gbk(QString::fromUtf16(character))].size()))
            << QString::fromUtf16(character).toStdString();
    }
}

} // namespace
