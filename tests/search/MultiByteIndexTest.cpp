// Indexes whose words are bytes of a multi-byte or an 8-bit code page: words rebuilt from byte
// prefixes that cut characters in two, sorted by bytes where that differs from Unicode order, and
// single CJK characters as words.

#include "platform/CodePage.h"
#include "search/FullTextIndex.h"
#include "support/CaseNames.h"
#include "support/FtsIndexWriter.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace {

struct WordTopics {
    const char16_t* word;
    std::vector<uint64_t> topics;
};

// Topic n: URL "<name n>.html" in UTF-8 (as archives store names), title "<name n>" in the code
// page.
struct Book {
    const char* codePage;
    std::vector<const char16_t*> names;
    std::vector<WordTopics> words;
};

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

class CMultiByteIndex {
public:
    CMultiByteIndex(const Book& book, uint32_t nodeLength)
        : m_book(book), m_codePage(book.codePage) {
        std::map<uint64_t, FtsTopic> topics;
        for (size_t i = 0; i < book.names.size(); ++i) {
            const QString name = Text(book.names[i]);
            topics[i] = FtsTopic{m_codePage.ToNarrow(name), false, (name + ".html").toUtf8()};
        }
        std::vector<FtsWord> words;
        for (const WordTopics& w : book.words) {
            FtsWord word;
            EXPECT_TRUE(m_codePage.ToNarrowExactly(Text(w.word), word.word));
            for (uint64_t topic : w.topics)
                word.topics.push_back(FtsOccurrence{topic, {1, 2}});
            words.push_back(word);
        }
        FtsIndexOptions options;
        options.nodeLength = nodeLength;
        m_built = BuildFtsIndex(words, topics, options);
        auto objects = std::make_unique<CMemoryIndexObjects>(m_built);
        m_objects = objects.get();
        m_index = std::make_unique<CFullTextIndex>(std::move(objects), m_codePage);
    }

    ESearchResult Find(const QString& word, bool similar) {
        m_results.clear();
        if (!m_index->IsOpen()) {
            EXPECT_TRUE(m_index->Open());
        }
        m_objects->mainReads.clear();
        return m_index->Find(word, similar, false, m_results);
    }
    const SearchResults& Results() const { return m_results; }
    const FtsIndex& Built() const { return m_built; }
    const CMemoryIndexObjects& Objects() const { return *m_objects; }

    // What the search must give: the topics of every word equal to the query, or beginning with
    // it, compared as wide text (for whole characters the same as comparing the code page's
    // bytes).
    SearchResults Expected(const QString& query, bool similar) const {
        std::set<uint64_t> topics;
        for (const WordTopics& w : m_book.words) {
            const QString word = Text(w.word);
            if (similar ? word.startsWith(query) : word == query)
                topics.insert(w.topics.begin(), w.topics.end());
        }
        SearchResults results;
        for (uint64_t topic : topics) {
            const QString name = Text(m_book.names[topic]);
            results.insert(name + ".html", name);
        }
        return results;
    }

private:
    const Book& m_book;
    CCodePage m_codePage;
    FtsIndex m_built;
    CMemoryIndexObjects* m_objects = nullptr;
    std::unique_ptr<CFullTextIndex> m_index;
    SearchResults m_results;
};

// Simplified Chinese in GBK. Byte order differs from Unicode order: 间 (BC E4) before 简 (BC F2)
// although U+95F4 > U+7B80; 的 (B5 C4) before 和 (BA CD) although U+7684 > U+548C. 简 and 间
// share their lead byte only, so a stored prefix count can cut a character in two.
const Book kChinese{"CP936",
                    {u"简介", u"类与值", u"用法", u"和的", u"间隔", u"表格", u"English"},
                    {{u"简", {0}},
                     {u"简介", {0, 5}},
                     {u"间", {4}},
                     {u"间隔", {4, 5}},
                     {u"类", {1, 2}},
                     {u"类型", {1}},
                     {u"类别", {2, 3}},
                     {u"值", {1, 3}},
                     {u"用", {2}},
                     {u"和", {3, 0}},
                     {u"的", {3, 1, 5}},
                     {u"表", {5}},
                     {u"表格", {5}},
                     {u"canvas", {6}},
                     {u"color", {6, 0}},
                     {u"ｃ", {6}}, // a full-width letter, two bytes in GBK
                     {u"中文", {0, 1, 2, 3}},
                     {u"中", {0, 1}}}};

// Western in Windows-1252: "€" is byte 0x80 but U+20AC, "œ" 0x9C but U+0153, so both sort
// before "é" (0xE9) by bytes and after it by Unicode.
const Book kWestern{"CP1252",
                    {u"Café", u"Été", u"Œuvre", u"Euro", u"Zèbre"},
                    {{u"café", {0}},
                     {u"cafés", {0, 1}},
                     {u"cafe", {3}},
                     {u"été", {1}},
                     {u"étés", {1, 4}},
                     {u"€uro", {3}},
                     {u"€", {3, 2}},
                     {u"œuvre", {2}},
                     {u"œuvres", {2, 4}},
                     {u"zèbre", {4}},
                     {u"zèbres", {4, 0}},
                     {u"ÿ", {0}},
                     {u"naïve", {1}},
                     {u"naive", {2}}}};

struct IndexCase {
    const char* name;
    const Book* book;
    uint32_t nodeLength;
};

void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.name;
}

class MultiByteIndexTest : public testing::TestWithParam<IndexCase> {};

TEST_P(MultiByteIndexTest, EveryWordFindsItsTopicsWholeAndAsAPrefix) {
    const IndexCase& c = GetParam();
    CMultiByteIndex index(*c.book, c.nodeLength);
    for (const WordTopics& w : c.book->words) {
        const QString word = Text(w.word);
        for (const bool similar : {false, true}) {
            EXPECT_EQ(index.Find(word, similar), ESearchResult::kFound)
                << word.toStdString() << " similar " << similar;
            EXPECT_EQ(index.Results(), index.Expected(word, similar))
                << word.toStdString() << " similar " << similar;
        }
    }
}

TEST_P(MultiByteIndexTest, WordsOfTheCodePageOutsideTheIndexFindNothing) {
    const IndexCase& c = GetParam();
    CMultiByteIndex index(*c.book, c.nodeLength);
    int checked = 0;
    for (const char16_t* absent : {u"类与", u"简介绍", u"caf", u"cafés!", u"é", u"œ", u"ｃa"}) {
        const QString word = Text(absent);
        QByteArray bytes;
        if (!CCodePage(c.book->codePage).ToNarrowExactly(word, bytes))
            continue;
        ++checked;
        ASSERT_TRUE(index.Expected(word, false).isEmpty()) << word.toStdString();
        EXPECT_NE(index.Find(word, false), ESearchResult::kFound) << word.toStdString();
        EXPECT_TRUE(index.Results().isEmpty()) << word.toStdString();
    }
    EXPECT_GE(checked, 3);
}

TEST_P(MultiByteIndexTest, AWordTheCodePageCannotHoldIsInNoIndex) {
    const IndexCase& c = GetParam();
    CMultiByteIndex index(*c.book, c.nodeLength);
    // "😀" is in neither code page, "œ" not in GBK, "ā", "类" and "ｃ" not in Windows-1252.
    // Converted with "?" or a look-alike they could find another word.
    int checked = 0;
    for (const char16_t* foreign : {u"ā", u"😀", u"œ", u"类", u"caf\u0113", u"ｃ"}) {
        const QString word = Text(foreign);
        QByteArray bytes;
        if (CCodePage(c.book->codePage).ToNarrowExactly(word, bytes))
            continue;
        ++checked;
        for (const bool similar : {false, true}) {
            EXPECT_EQ(index.Find(word, similar), ESearchResult::kNotFound) << word.toStdString();
            EXPECT_TRUE(index.Results().isEmpty()) << word.toStdString();
            EXPECT_TRUE(index.Objects().mainReads.empty()) << word.toStdString();
        }
    }
    EXPECT_GE(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(Indexes, MultiByteIndexTest,
                         testing::Values(IndexCase{"chineseOneLeaf", &kChinese, 4096},
                                         IndexCase{"chineseSmallNodes", &kChinese, 64},
                                         IndexCase{"chineseTinyNodes", &kChinese, 40},
                                         IndexCase{"westernOneLeaf", &kWestern, 4096},
                                         IndexCase{"westernSmallNodes", &kWestern, 48}),
                         CaseName());

TEST(MultiByteIndex, StoredPrefixesCutCharactersInTwo) {
    // The writer shares bytes, not characters: 间隔 after 间 shares two bytes, 简 after 间隔 the
    // lead byte BC alone.
    CMultiByteIndex index(kChinese, 4096);
    int cuts = 0;
    QByteArray previous;
    for (const FtsEntryInfo& entry : index.Built().entries) {
        qsizetype shared = 0;
        while (shared < entry.word.size() && shared < previous.size() &&
               entry.word[shared] == previous[shared])
            ++shared;
        // Whole GBK characters up to the shared length: a lead byte (0x81 and above) takes its
        // trail byte along.
        qsizetype i = 0;
        while (i < shared)
            i += uint8_t(entry.word[i]) >= 0x81 ? 2 : 1;
        if (i != shared)
            ++cuts;
        previous = entry.word;
    }
    EXPECT_GE(cuts, 2);
    for (const char16_t* word : {u"简", u"间", u"简介"}) {
        EXPECT_EQ(index.Find(Text(word), false), ESearchResult::kFound);
        EXPECT_EQ(index.Results(), index.Expected(Text(word), false));
    }
}

TEST(MultiByteIndex, TheTreeIsDescendedInByteOrder) {
    // With one word per leaf every comparison on the way down decides which leaf is read: a
    // descent by Unicode order lands next to 简 when it looks for 间 (and beside 的 for 和).
    CMultiByteIndex index(kChinese, 40);
    ASSERT_GE(index.Built().depth, 3);
    for (const char16_t* word : {u"间", u"简", u"和", u"的", u"值", u"ｃ", u"color"}) {
        EXPECT_EQ(index.Find(Text(word), false), ESearchResult::kFound) << Text(word).toStdString();
        EXPECT_EQ(index.Results(), index.Expected(Text(word), false)) << Text(word).toStdString();
    }
}

TEST(MultiByteIndex, TitlesAreTheCodePagesAndUrlsUtf8UnlessInvalid) {
    std::map<uint64_t, FtsTopic> topics;
    topics[0] = FtsTopic{"\xbc\xf2\xbd\xe9", false, "\xe7\xae\x80\xe4\xbb\x8b.html"}; // UTF-8 URL
    topics[1] = FtsTopic{"\xc0\xe0", false, "\xc0\xe0.html"};                         // GBK URL
    FtsWord word;
    word.word = "\xc0\xe0"; // 类
    word.topics = {{0, {}}, {1, {}}};
    const FtsIndex built = BuildFtsIndex({word}, topics);
    CCodePage codePage("CP936");
    CFullTextIndex index(std::make_unique<CMemoryIndexObjects>(built), codePage);
    ASSERT_TRUE(index.Open());
    SearchResults results;
    EXPECT_EQ(index.Find(QStringLiteral(u"类"), false, false, results), ESearchResult::kFound);
    SearchResults expected;
    expected.insert(QStringLiteral(u"简介.html"), QStringLiteral(u"简介"));
    expected.insert(QStringLiteral(u"类.html"), QStringLiteral(u"类"));
    EXPECT_EQ(results, expected);
}

} // namespace
