// The index reader on whole archives: books written here, books compiled by chmcmd, and a large
// real book whose hits are checked against the text of its pages.

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "platform/CodePage.h"
#include "search/FullTextIndex.h"
#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/FtsIndexWriter.h"
#include "support/TestServices.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chm_lib.h>

#include <set>

namespace {

// An archive opened with CHMLib alone.
class CArchive {
public:
    // chm_open gets the file name in the local 8-bit encoding from QFile::encodeName. When the
    // open fails, m_file stays null, and get() exposes that so each test can assert on it before
    // use.
    explicit CArchive(const QString& path)
        : m_file(chm_open(QFile::encodeName(path).constData())) {}
    // Only a handle that actually opened is closed, so constructing with a bad path and then
    // destroying the wrapper is harmless.
    ~CArchive() {
        if (m_file)
            chm_close(m_file);
    }
    // Copying is deleted so that two wrappers can never close the same chmFile handle.
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    chmFile* get() const { return m_file; }

    // The whole object, or a null array when there is none.
    QByteArray Read(const QByteArray& path) const {
        // A path that does not resolve, or a wrapper without a handle, gives a null array. Callers
        // use isNull to tell "absent" apart from "present but empty".
        chmUnitInfo unit;
        if (!m_file || chm_resolve_object(m_file, path.constData(), &unit) != CHM_RESOLVE_SUCCESS)
            return {};
        QByteArray bytes(qsizetype(unit.length), '\0');
        // A zero-length object returns an empty but non-null array, so it still counts as present
        // for callers that test isNull.
        if (unit.length == 0)
            return QByteArray("");
        // A short read returns a null array rather than the partial bytes, so a truncated object
        // looks the same as a missing one.
        const LONGINT64 got =
            chm_retrieve_object(m_file, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                LONGINT64(unit.length));
        return got == LONGINT64(unit.length) ? bytes : QByteArray();
    }

    // Paths that chm_enumerate reports.
    std::set<QByteArray> Enumerated() const {
        std::set<QByteArray> paths;
        // The lambda captures nothing, so it converts to CHMLib's plain C callback. The set
        // travels through the context pointer, and returning CONTINUE makes the walk visit every
        // entry.
        chm_enumerate(
            m_file, CHM_ENUMERATE_ALL,
            [](chmFile*, chmUnitInfo* unit, void* context) {
                static_cast<std::set<QByteArray>*>(context)->insert(QByteArray(unit->path));
                return CHM_ENUMERATOR_CONTINUE;
            },
            &paths);
        return paths;
    }

private:
    chmFile* m_file;
};

// Clearing first means each call's map holds only that call's hits. The code passes straight
// through: these tests expect 1 for hits, 0 for none, and -1 from an index that did not open.
int Search(CFullTextIndex& index, const QString& word, bool similar, bool titlesOnly,
           SearchResults& results) {
    results.clear();
    return index.Search(word, similar, titlesOnly, results);
}

// Only the URLs are kept, for comparisons that ignore titles; the std::set makes the comparison
// independent of order.
std::set<QString> Urls(const SearchResults& results) {
    std::set<QString> urls;
    for (auto it = results.begin(); it != results.end(); ++it)
        urls.insert(it.key());
    return urls;
}

// ---------------------------------------------------------------- Books written here

TEST(IndexInWrittenBooks, FoundThroughChmlibAlsoWhereTheDirectoryHidesIt) {
    std::vector<FtsWord> words;
    std::map<uint64_t, FtsTopic> topics;
    // Thirty words, term100 to term129. Word i lists its own topic i and also topic 29, so term107
    // yields p7 and p29 (122–123).
    for (int i = 0; i < 30; ++i) {
        topics[uint64_t(i)] = FtsTopic{"Page " + QByteArray::number(i), false,
                                       "pages/p" + QByteArray::number(i) + ".htm"};
        FtsWord word;
        word.word = "term" + QByteArray::number(100 + i);
        word.topics = {{uint64_t(i), {1, 2}}, {uint64_t(29), {}}};
        words.push_back(word);
    }
    FtsIndexOptions options;
    // A node length of 64 bytes forces the tree to three levels, as asserted next, so the search
    // must descend through inner nodes.
    options.nodeLength = 64;
    const FtsIndex built = BuildFtsIndex(words, topics, options);
    ASSERT_EQ(built.depth, 3);

    // The same index is written twice. With hidden true, chm_enumerate does not report /$FIftiMain
    // (115), yet Open and every search must still succeed.
    for (bool hidden : {false, true}) {
        CChmWriter writer;
        AddFtsIndex(writer, built);
        // 120 small pages and 512-byte chunks push the directory listing past one chunk, asserted
        // at 111. The hidden flag then decides whether enumeration sees the index.
        for (int i = 0; i < 120; ++i)
            writer.AddFile("/pages/p" + QByteArray::number(i) + ".htm", QByteArray(40, 'x'));
        writer.SetChunkSize(512);
        writer.NameChunkOneAsFirst(hidden);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.chm");
        ASSERT_TRUE(writer.WriteTo(path));
        ASSERT_GT(writer.LastLayout().listingChunks, 1);

        CArchive archive(path);
        ASSERT_NE(archive.get(), nullptr);
        EXPECT_EQ(archive.Enumerated().count("/$FIftiMain"), hidden ? 0u : 1u);
        CCodePage codePage;
        CFullTextIndex index(archive.get(), codePage);
        ASSERT_TRUE(index.Open()) << hidden;
        SearchResults results;
        EXPECT_EQ(Search(index, "term107", false, false, results), 1);
        SearchResults expected;
        expected.insert("pages/p7.htm", "Page 7");
        expected.insert("pages/p29.htm", "Page 29");
        EXPECT_EQ(results, expected);
        // "term1" is a prefix of all thirty words, so a similar search joins topics 0 to 29 into
        // 30 results.
        EXPECT_EQ(Search(index, "term1", true, false, results), 1);
        EXPECT_EQ(results.size(), 30);
        // "zzz" sorts after every termNNN, so the search ends with code 0 and no error.
        EXPECT_EQ(Search(index, "zzz", false, false, results), 0);
    }
}

TEST(IndexInWrittenBooks, TheBookGivesItsArchiveAndCodePage) {
    std::map<uint64_t, FtsTopic> topics;
    // The title and the word are stored as code-page bytes. The query and the expected title below
    // are UTF-8 QStrings, so a hit proves conversion in both directions with the book's code page.
    topics[0] = FtsTopic{"\xd0\xf3\xf1\xf1\xea\xe8\xe9", false, "ru.htm"}; // Русский
    FtsWord word;
    word.word = "\xf1\xeb\xee\xe2\xee"; // слово
    word.topics = {{0, {4}}};
    const FtsIndex built = BuildFtsIndex({word}, topics);

    CChmWriter writer;
    // The LCID written into #SYSTEM is what must lead the book to report CP1251, asserted at 153.
    writer.AddFile("/#SYSTEM",
                   CSystemFileBuilder().AddText(3, "Book").AddLcid(0x419, true).Bytes());
    writer.AddFile("/ru.htm", "<html></html>");
    AddFtsIndex(writer, built);
    QTemporaryDir dir;
    const QString path = dir.filePath("ru.chm");
    ASSERT_TRUE(writer.WriteTo(path));

    CTestServices services;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    ASSERT_TRUE(book.Open(path));
    ASSERT_EQ(book.CodePage().Name(), "CP1251");
    // Here the index is built from the book itself, not from a raw archive and a separate code
    // page.
    CFullTextIndex index(book);
    ASSERT_TRUE(index.Open());
    SearchResults results;
    EXPECT_EQ(Search(index, QString::fromUtf8("слово"), false, false, results), 1);
    SearchResults expected;
    expected.insert("ru.htm", QString::fromUtf8("Русский"));
    EXPECT_EQ(results, expected);
}

// Without /$FIftiMain, Open fails and Search returns -1 rather than 0. This separates "cannot be
// searched" from "nothing found".
TEST(IndexInWrittenBooks, ABookWithoutIndexCannotBeSearched) {
    CChmWriter writer;
    writer.AddFile("/a.htm", "<html></html>");
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.chm");
    ASSERT_TRUE(writer.WriteTo(path));
    CArchive archive(path);
    CCodePage codePage;
    CFullTextIndex index(archive.get(), codePage);
    EXPECT_FALSE(index.Open());
    SearchResults results;
    EXPECT_EQ(index.Search("a", false, false, results), -1);
}

// ---------------------------------------------------------------- Books compiled by chmcmd

QByteArray Page(const char* title, const char* body) {
    // The title goes in <title> and the body in one paragraph. The cases at 215–216 show that
    // title words are found with titlesOnly and body-only words are not.
    return QByteArray("<html><head><title>") + title + "</title></head><body><p>" + body +
           "</p></body></html>";
}

TEST(IndexInChmcmdBooks, ChosenWordsFindTheirPages) {
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd missing";
    CChmcmdBook source;
    source.fullTextSearch = true;
    source.title = "Fruit";
    source.defaultTopic = "apple.htm";
    source.files["apple.htm"] = Page("Apple Orchard", "zebra quokka common ladder");
    source.files["banana.htm"] = Page("Banana", "quokka common");
    source.files["sub/cherry.htm"] = Page("Cherry", "common quokkas ladders");
    source.files["sub/damson.htm"] = Page("Damson Orchard", "nothing shared here");
    const QString path = source.Build();
    ASSERT_FALSE(path.isEmpty()) << source.Output().toStdString();

    CArchive archive(path);
    CCodePage codePage;
    CFullTextIndex index(archive.get(), codePage);
    ASSERT_TRUE(index.Open());
    ASSERT_GE(index.TreeDepth(), 1);

    struct Case {
        const char* word;
        bool similar, titlesOnly;
        std::set<QString> urls;
    };
    const QString apple = "apple.htm", banana = "banana.htm", cherry = "sub/cherry.htm",
                  damson = "sub/damson.htm";
    // Exact "quokka" misses cherry, whose text has "quokkas"; the similar search adds it. "ladder"
    // works the same way with "ladders". "zebra" is only in a body, so the titles-only search
    // finds nothing.
    const Case cases[] = {
        {"quokka", false, false, {apple, banana}},
        {"quokka", true, false, {apple, banana, cherry}},
        {"common", false, false, {apple, banana, cherry}},
        {"zebra", false, false, {apple}},
        {"zebra", false, true, {}},
        {"orchard", false, true, {apple, damson}},
        {"orchard", false, false, {apple, damson}},
        {"ladder", true, false, {apple, cherry}},
        {"ladder", false, false, {apple}},
        {"quokkax", false, false, {}},
    };
    SearchResults results;
    for (const Case& c : cases) {
        const int code = Search(index, c.word, c.similar, c.titlesOnly, results);
        // The expected code follows the expected URLs: 0 when none are expected, 1 otherwise.
        EXPECT_EQ(code, c.urls.empty() ? 0 : 1) << c.word;
        EXPECT_EQ(Urls(results), c.urls) << c.word << c.similar << c.titlesOnly;
    }
    ASSERT_EQ(Search(index, "quokka", true, false, results), 1);
    EXPECT_EQ(results.value(apple), "Apple Orchard");
    EXPECT_EQ(results.value(cherry), "Cherry");
}

TEST(IndexInChmcmdBooks, MoreThanTwoHundredPagesGiveTwoHundredResults) {
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd missing";
    CChmcmdBook source;
    source.fullTextSearch = true;
    // 230 pages all hold "marsupial", more than kMaxSearchResults, so both the exact search and
    // the prefix "every" (of "everywhere") stop at the cap.
    for (int i = 0; i < 230; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".htm";
        source.files[QString::fromLatin1(name)] =
            Page(("Page " + QByteArray::number(i)).constData(), "everywhere marsupial");
    }
    const QString path = source.Build();
    ASSERT_FALSE(path.isEmpty()) << source.Output().toStdString();
    CArchive archive(path);
    CCodePage codePage;
    CFullTextIndex index(archive.get(), codePage);
    ASSERT_TRUE(index.Open());
    SearchResults results;
    EXPECT_EQ(Search(index, "marsupial", false, false, results), 1);
    EXPECT_EQ(results.size(), kMaxSearchResults);
    EXPECT_EQ(Search(index, "every", true, false, results), 1);
    EXPECT_EQ(results.size(), kMaxSearchResults);
    for (auto it = results.begin(); it != results.end(); ++it) {
        // A key such as "p123.htm" loses "p" through mid(1) and ".htm" through chopped(4), giving
        // "123". Each capped result must still carry its own title, "Page 123".
        const QString number = it.key().mid(1).chopped(4);
        EXPECT_EQ(it.value(), "Page " + number);
    }
}

// ---------------------------------------------------------------- lcl.chm

// The page text as a reader sees it: tags dropped, entities left alone.
QString VisibleText(const QByteArray& page) {
    // Latin-1 maps each byte to one character, so no byte sequence can fail to decode.
    QString text = QString::fromLatin1(page);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Tags become a space rather than nothing, so words on either side stay apart: "a<b>c" becomes
    // "a c", not "ac".
    text.replace(tags, QStringLiteral(" "));
    return text;
}

bool HasWord(const QString& text, const QString& word) {
    // chmcmd splits words at anything but letters and digits, underscores included.
    const QRegularExpression pattern(QStringLiteral("(^|[^A-Za-z0-9])") +
                                         QRegularExpression::escape(word) +
                                         QStringLiteral("($|[^A-Za-z0-9])"),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

QString PageTitle(const QByteArray& page) {
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Only the first <title> counts. A page without one gives an empty string, because captured(1)
    // of a failed match is empty.
    return title.match(QString::fromLatin1(page)).captured(1).trimmed();
}

class IndexInLcl : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP inside SetUp skips the test body as well. The index is created here but not
        // opened; each test calls Open itself.
        if (!QFile::exists(QStringLiteral(QUILLON_LCL_CHM)))
            GTEST_SKIP() << "lcl.chm missing";
        m_archive = std::make_unique<CArchive>(QStringLiteral(QUILLON_LCL_CHM));
        ASSERT_NE(m_archive->get(), nullptr);
        m_index = std::make_unique<CFullTextIndex>(m_archive->get(), m_codePage);
    }

    // Members are destroyed in reverse order of declaration, so m_index goes before the archive
    // and the code page it was given.
    CCodePage m_codePage;
    std::unique_ptr<CArchive> m_archive;
    std::unique_ptr<CFullTextIndex> m_index;
};

TEST_F(IndexInLcl, TheIndexIsHiddenFromEnumerationButOpens) {
    const std::set<QByteArray> listed = m_archive->Enumerated();
    EXPECT_EQ(listed.count("/$FIftiMain"), 0u);
    ASSERT_TRUE(m_index->Open());
    // The node length and depth asserted here are properties of this particular book's index.
    EXPECT_EQ(m_index->NodeLength(), 4096u);
    EXPECT_EQ(m_index->TreeDepth(), 2);
}

// Rare words: the pages found are exactly the pages whose visible text holds the word, found by
// reading every page named in the result and every page of the folders they live in.
TEST_F(IndexInLcl, RareWordsFindExactlyThePagesThatHoldThem) {
    ASSERT_TRUE(m_index->Open());
    const std::set<QByteArray> listed = m_archive->Enumerated();
    std::map<QByteArray, QString> texts;
    // Page texts are cached by path, so a page read for several of the words below is read and
    // stripped once.
    const auto textOf = [&](const QByteArray& path) -> const QString& {
        auto it = texts.find(path);
        if (it == texts.end())
            it = texts.emplace(path, VisibleText(m_archive->Read(path))).first;
        return it->second;
    };
    for (const char* word : {"cuebannerstates", "minmaxheight", "glyphtransparent", "charupperbuff",
                             "tmbreakchar", "hintwindow"}) {
        SearchResults results;
        ASSERT_EQ(Search(*m_index, word, false, false, results), 1) << word;
        ASSERT_FALSE(results.isEmpty()) << word;
        std::set<QString> folders;
        for (auto it = results.begin(); it != results.end(); ++it) {
            // Result keys carry no leading slash, while archive paths do.
            const QByteArray page = m_archive->Read("/" + it.key().toLatin1());
            ASSERT_FALSE(page.isNull()) << it.key().toStdString();
            EXPECT_TRUE(HasWord(VisibleText(page), word)) << word << " " << it.key().toStdString();
            // Results titled "Untitled in index" are pages without a title string (379), so their
            // title cannot be compared with <title>.
            if (it.value() != "Untitled in index") {
                EXPECT_EQ(it.value(), PageTitle(page)) << it.key().toStdString();
            }
            // The first path component is kept, e.g. "stdctrls/tbutton.html" gives "stdctrls".
            folders.insert(it.key().section('/', 0, 0));
        }
        // Every listed page of those folders that holds the word is among the results.
        std::set<QString> holding;
        for (const QByteArray& path : listed) {
            const QString url = QString::fromLatin1(path.mid(1));
            // Only .html pages under one of those folders are scanned. The '/' test drops
            // top-level files, whose first section would be the whole file name.
            if (!url.endsWith(".html") || !folders.count(url.section('/', 0, 0)) ||
                !url.contains('/'))
                continue;
            if (HasWord(textOf(path), word))
                holding.insert(url);
        }
        // Check 330 shows every hit holds the word, and this loop shows every holder in those
        // folders was found. Together they make the results exact within those folders.
        std::set<QString> found = Urls(results);
        for (const QString& url : holding)
            EXPECT_TRUE(found.count(url)) << word << " missing " << url.toStdString();
    }
}

TEST_F(IndexInLcl, TitlesOnlyAndSimilar) {
    ASSERT_TRUE(m_index->Open());
    SearchResults results;
    // "tbutton" is the title of one page and in the text of many.
    ASSERT_EQ(Search(*m_index, "tbutton", false, true, results), 1);
    SearchResults expected;
    expected.insert("stdctrls/tbutton.html", "TButton");
    EXPECT_EQ(results, expected);
    // Without titlesOnly the same word reaches many more pages, and each must hold "tbutton" as a
    // whole word.
    ASSERT_EQ(Search(*m_index, "tbutton", false, false, results), 1);
    EXPECT_GT(results.size(), 10);
    EXPECT_TRUE(results.contains("stdctrls/tbutton.html"));
    for (auto it = results.begin(); it != results.end(); ++it)
        EXPECT_TRUE(HasWord(VisibleText(m_archive->Read("/" + it.key().toLatin1())), "tbutton"))
            << it.key().toStdString();

    // Similar: many words begin with "tbutton"; the map stops at 200.
    ASSERT_EQ(Search(*m_index, "tbutton", true, false, results), 1);
    EXPECT_EQ(results.size(), kMaxSearchResults);
    // A prefix with few words.
    ASSERT_EQ(Search(*m_index, "cuebanner", true, false, results), 1);
    // A prefix match can hit longer words, so the check is a substring test rather than HasWord.
    for (auto it = results.begin(); it != results.end(); ++it)
        EXPECT_TRUE(VisibleText(m_archive->Read("/" + it.key().toLatin1()))
                        .contains("cuebanner", Qt::CaseInsensitive))
            << it.key().toStdString();

    // Pages without a title string are listed as untitled.
    ASSERT_EQ(Search(*m_index, "tcontainedaction", false, false, results), 1);
    EXPECT_EQ(results.value("actnlist/tcontainedaction-1.html"), "Untitled in index");

    // The index holds lower-case words only; a word after its last word is absent, no error.
    EXPECT_EQ(Search(*m_index, "TButton", false, false, results), 0);
    EXPECT_EQ(Search(*m_index, QString::fromUtf8("\u00ff\u00ff"), false, false, results), 0);
    EXPECT_EQ(Search(*m_index, "zzzz", false, false, results), 0);
    // The helper cleared the map filled by the earlier successful search, so a miss leaves it
    // empty.
    EXPECT_TRUE(results.isEmpty());
}

} // namespace
