/*
 * Tests drive CFullTextIndex, a reader that opens a search index from in-memory objects made by
 * BuildFtsIndex and answers whole-word and similar (prefix) searches with URL and title pairs.
 * Small helpers derive every topic's title and URL from its number, so Expected can rebuild a
 * result set from topic numbers alone. CIndexUnderTest owns the reader but keeps a pointer to its
 * objects, so tests can check which objects were resolved and which byte ranges of the main object
 * were read. Search codes seen here are 1 found, 0 nothing found, -1 search error, and -2 for a
 * failed open in the wrapper.
 */
#include "search/FullTextIndex.h"
#include "platform/CodePage.h"
#include "support/CaseNames.h"
#include "support/FtsIndexWriter.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace {

// Title paired with UrlOf by topic number, e.g. topic 7 gives "Title 7".
QByteArray TitleOf(uint64_t topic) {
    return "Title " + QByteArray::number(qulonglong(topic));
}
// Topic 12 gives "page12.htm"; Expected relies on this to recompute URLs.
QByteArray UrlOf(uint64_t topic) {
    return "page" + QByteArray::number(qulonglong(topic)) + ".htm";
}

// Topics numbered 0 to count-1 with the false flag; MissingTitleEmptyTitleAndEmptyUrl shows that a
// true flag is listed as "Untitled in index".
std::map<uint64_t, FtsTopic> Topics(uint64_t count) {
    std::map<uint64_t, FtsTopic> topics;
    for (uint64_t i = 0; i < count; ++i)
        topics[i] = FtsTopic{TitleOf(i), false, UrlOf(i)};
    return topics;
}

// Occurrence i gets i % 4 locations, all equal to 3 + i, so lists cycle through lengths 0 to 3:
// topics {5, 6, 7} give no locations, {4} and {5, 5}.
FtsWord Word(const QByteArray& text, std::vector<uint64_t> topics, bool title = false) {
    FtsWord word;
    word.word = text;
    word.title = title;
    for (size_t i = 0; i < topics.size(); ++i)
        word.topics.push_back(FtsOccurrence{topics[i], std::vector<uint64_t>(i % 4, 3 + i)});
    return word;
}

// Keys are URLs and values titles, both read as Latin-1; a set input keeps each topic once,
// matching the reader's de-duplicated output.
SearchResults Expected(const std::set<uint64_t>& topics) {
    SearchResults results;
    for (uint64_t topic : topics)
        results.insert(QString::fromLatin1(UrlOf(topic)), QString::fromLatin1(TitleOf(topic)));
    return results;
}

// A reader over writer-built objects; the objects stay reachable for inspection.
class CIndexUnderTest {
public:
    // The raw pointer is taken before ownership moves into the reader, so m_objects stays valid
    // exactly as long as m_index.
    explicit CIndexUnderTest(const FtsIndex& index, const QByteArray& codePage = "CP1252")
        : m_codePage(codePage) {
        auto objects = std::make_unique<CMemoryIndexObjects>(index);
        m_objects = objects.get();
        m_index = std::make_unique<CFullTextIndex>(std::move(objects), m_codePage);
    }
    CFullTextIndex& operator*() { return *m_index; }
    CFullTextIndex* operator->() { return m_index.get(); }
    CMemoryIndexObjects& Objects() { return *m_objects; }

    // Opens, searches, and returns the result code; results in Results().
    int Search(const QString& word, bool similar = false, bool titlesOnly = false) {
        // Cleared first so a failed open leaves no results from an earlier search.
        m_results.clear();
        // Opens lazily on the first search only; -2 keeps an open failure apart from the reader's
        // own codes.
        if (!m_index->IsOpen() && !m_index->Open())
            return -2;
        return m_index->Search(word, similar, titlesOnly, m_results);
    }
    const SearchResults& Results() const { return m_results; }

private:
    // Declared before m_index, so it is built before the reader and destroyed after it.
    CCodePage m_codePage;
    // Not owned; it points into the object set owned by m_index.
    CMemoryIndexObjects* m_objects;
    std::unique_ptr<CFullTextIndex> m_index;
    SearchResults m_results;
};

// Returns the first entry with that word, or falls back to the first entry when none matches, so
// callers pass words that exist and indexes with at least one entry.
const FtsEntryInfo& EntryOf(const FtsIndex& index, const QByteArray& word) {
    for (const FtsEntryInfo& e : index.entries)
        if (e.word == word)
            return e;
    return index.entries.front();
}

// ---------------------------------------------------------------- Open

TEST(FullTextIndexOpen, ResolvesTheFiveObjectsInOrderAndStopsAtTheFirstMissing) {
    // With object k absent, Open must fail after resolving exactly objects 0 to k in enum order,
    // proving resolution stops at the first gap.
    const FtsIndex built = BuildFtsIndex({Word("alpha", {1})}, Topics(3));
    for (int missing = 0; missing < kIndexObjectCount; ++missing) {
        CIndexUnderTest index(built);
        index.Objects().present[missing] = false;
        EXPECT_FALSE(index->Open()) << IndexObjectPath(EIndexObject(missing));
        ASSERT_EQ(int(index.Objects().resolveOrder.size()), missing + 1);
        for (int i = 0; i <= missing; ++i)
            EXPECT_EQ(index.Objects().resolveOrder[i], EIndexObject(i));
    }
    // With every object present, each is resolved once.
    CIndexUnderTest index(built);
    EXPECT_TRUE(index->Open());
    EXPECT_EQ(index.Objects().resolveCalls, kIndexObjectCount);
    EXPECT_STREQ(IndexObjectPath(EIndexObject::Main), "/$FIftiMain");
    EXPECT_STREQ(IndexObjectPath(EIndexObject::UrlStrings), "/#URLSTR");
}

// Any topic, count or location scale other than 2 must make Open fail.
TEST(FullTextIndexOpen, EveryScaleMustBeTwoWhileRootsMayBeAnything) {
    struct Case {
        uint8_t topicScale, countScale, locationScale;
        bool opens;
    };
    for (const Case& c :
         {Case{2, 2, 2, true}, Case{1, 2, 2, false}, Case{2, 0, 2, false}, Case{2, 2, 3, false}}) {
        FtsIndexOptions options;
        options.topicScale = c.topicScale;
        options.countScale = c.countScale;
        options.locationScale = c.locationScale;
        CIndexUnderTest index(BuildFtsIndex({Word("alpha", {1})}, Topics(3), options));
        EXPECT_EQ(index->Open(), c.opens);
    }
    // Roots 0, 1, 5, 9 for topic and location codes, with count roots 9, 8, 4, 0, must all decode
    // topics 1, 2 and 40 alike.
    for (uint8_t root : {0, 1, 5, 9}) {
        FtsIndexOptions options;
        options.topicRoot = root;
        options.countRoot = uint8_t(9 - root);
        options.locationRoot = root;
        CIndexUnderTest index(BuildFtsIndex({Word("alpha", {1, 2, 40})}, Topics(50), options));
        EXPECT_EQ(index.Search("alpha"), 1) << int(root);
        EXPECT_EQ(index.Results(), Expected({1, 2, 40})) << int(root);
    }
}

// With the main object emptied, Open fails and a direct call to the reader, not the wrapper,
// reports -1.
TEST(FullTextIndexOpen, AnUnreadableHeaderCannotBeSearched) {
    FtsIndex built = BuildFtsIndex({Word("alpha", {1})}, Topics(3));
    built.main.clear();
    CIndexUnderTest index(built);
    EXPECT_FALSE(index->Open());
    SearchResults results;
    EXPECT_EQ(index->Search("alpha", false, false, results), -1);
}

// ---------------------------------------------------------------- Trees of every depth

std::vector<FtsWord> ManyWords(int count) {
    // Topics are i % 37 and 40 + i % 23, always two different topics below 63; e.g. i = 37 gives 0
    // and 54.
    std::vector<FtsWord> words;
    for (int i = 0; i < count; ++i) {
        // Shared prefixes in groups of ten: "grp03word7".
        const QByteArray text = "grp" + QByteArray::number(i / 10).rightJustified(2, '0') + "word" +
                                QByteArray::number(i % 10);
        words.push_back(Word(text, {uint64_t(i % 37), uint64_t(40 + i % 23)}));
    }
    return words;
}

// nodeLength is the node size passed to the builder, minDepth a depth the builder is asked to
// reach, and depth the expected tree depth.
struct TreeCase {
    uint32_t nodeLength;
    int words;
    uint16_t minDepth;
    uint16_t depth;
};

class FullTextIndexTrees : public testing::TestWithParam<TreeCase> {};

// Every word must return exactly the union of its own topics, checked through trees of each depth
// in the table.
TEST_P(FullTextIndexTrees, EveryWordFindsExactlyItsTopics) {
    const TreeCase& c = GetParam();
    FtsIndexOptions options;
    options.nodeLength = c.nodeLength;
    options.minDepth = c.minDepth;
    const std::vector<FtsWord> words = ManyWords(c.words);
    const FtsIndex built = BuildFtsIndex(words, Topics(70), options);
    ASSERT_EQ(built.depth, c.depth);
    CIndexUnderTest index(built);
    ASSERT_TRUE(index->Open());
    EXPECT_EQ(index->TreeDepth(), c.depth);

    for (const FtsWord& word : words) {
        std::set<uint64_t> topics;
        for (const FtsOccurrence& o : word.topics)
            topics.insert(o.topic);
        EXPECT_EQ(index.Search(QString::fromLatin1(word.word)), 1) << word.word.constData();
        EXPECT_EQ(index.Results(), Expected(topics)) << word.word.constData();
    }
    // Inside the range but absent: found nothing, no error.
    EXPECT_EQ(index.Search("grp00word"), 0);
    EXPECT_TRUE(index.Results().isEmpty());
    // "grp00word55" sorts between "grp00word5" and "grp00word6", so the lookup reaches a leaf but
    // finds no match.
    EXPECT_EQ(index.Search("grp00word55"), 0);
    // After the last word of the index: in no leaf, so absent, not an error.
    EXPECT_EQ(index.Search("zzz"), 0);
    EXPECT_EQ(index.Search("zzz", true), 0);
    EXPECT_TRUE(index.Results().isEmpty());

    // Similar: every group of ten, also where the group runs over several leaves.
    for (int group = 0; group * 10 < c.words; ++group) {
        const QByteArray prefix = "grp" + QByteArray::number(group).rightJustified(2, '0');
        std::set<uint64_t> topics;
        for (const FtsWord& word : words) {
            if (word.word.startsWith(prefix))
                for (const FtsOccurrence& o : word.topics)
                    topics.insert(o.topic);
        }
        EXPECT_EQ(index.Search(QString::fromLatin1(prefix), true), 1) << prefix.constData();
        EXPECT_EQ(index.Results(), Expected(topics)) << prefix.constData();
    }
    // "grp00x" sorts after every "grp00word" entry, so the prefix matches nothing.
    EXPECT_EQ(index.Search("grp00x", true), 0);
    EXPECT_TRUE(index.Results().isEmpty());
}

// 30 words in 4096-byte nodes fit one leaf (depth 1); 256- and 96-byte nodes force depths 2 and 3;
// minDepth 2 and 3 add levels above a single leaf. Names read like
// node96_words120_minDepth1_depth3.
INSTANTIATE_TEST_SUITE_P(Table, FullTextIndexTrees,
                         testing::Values(TreeCase{4096, 30, 1, 1}, TreeCase{256, 120, 1, 2},
                                         TreeCase{96, 120, 1, 3}, TreeCase{4096, 30, 3, 3},
                                         TreeCase{4096, 30, 2, 2}),
                         [](const testing::TestParamInfo<TreeCase>& info) {
                             const TreeCase& c = info.param;
                             return "node" + std::to_string(c.nodeLength) + "_words" +
                                    std::to_string(c.words) + "_minDepth" +
                                    std::to_string(c.minDepth) + "_depth" + std::to_string(c.depth);
                         });

// In a depth-3 tree a whole-word search must read exactly four ranges: the root node, one node of
// the middle level (not checked), the word's leaf, then its location block.
TEST(FullTextIndexSearch, WholeWordReadsThePathAndOneBlockOnly) {
    FtsIndexOptions options;
    options.nodeLength = 96;
    const FtsIndex built = BuildFtsIndex(ManyWords(120), Topics(70), options);
    ASSERT_EQ(built.depth, 3);
    CIndexUnderTest index(built);
    ASSERT_TRUE(index->Open());
    // Cleared after Open so the counted reads are those of the search alone.
    index.Objects().mainReads.clear();
    ASSERT_EQ(index.Search("grp07word3"), 1);

    const FtsEntryInfo* entry = nullptr;
    for (const FtsEntryInfo& e : built.entries)
        if (e.word == "grp07word3")
            entry = &e;
    ASSERT_NE(entry, nullptr);
    const auto& reads = index.Objects().mainReads;
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0], std::make_pair(uint64_t(built.rootOffset), uint64_t(96)));
    EXPECT_EQ(reads[2], std::make_pair(uint64_t(entry->leaf), uint64_t(96)));
    EXPECT_EQ(reads[3], std::make_pair(uint64_t(entry->blockOffset), uint64_t(entry->blockLength)));
}

TEST(FullTextIndexSearch, EntriesNamingOneBlockDecodeItOncePerSearch) {
    // A damaged index whose leaves repeat one word, every entry naming the same location block:
    // the block is read once, whatever the number of entries, in either mode.
    std::vector<uint64_t> topics;
    for (uint64_t t = 0; t < 30; ++t)
        topics.push_back(t);
    const FtsIndex first = BuildFtsIndex({Word("same", topics)}, Topics(30));
    const FtsEntryInfo& block = first.entries.front();
    // 400 copies of "same" whose stored count, offset and length override the builder's, all
    // naming the block written for the thirty-topic word.
    std::vector<FtsWord> words(400, Word("same", {0}));
    for (FtsWord& w : words) {
        w.storedTopicCount = 30;
        w.storedBlockOffset = block.blockOffset;
        w.storedBlockLength = block.blockLength;
    }
    // The first copy is the real word, so its block is actually written into the index.
    words.front() = Word("same", topics);
    FtsIndexOptions options;
    options.nodeLength = 512; // many leaves in a chain
    const FtsIndex built = BuildFtsIndex(words, Topics(30), options);
    // Confirms the block lands at the same offset as in the one-word build, so the copies' stored
    // offset names real data.
    ASSERT_EQ(built.entries.front().blockOffset, block.blockOffset);
    for (const bool similar : {false, true}) {
        SCOPED_TRACE(similar ? "similar" : "whole word");
        CIndexUnderTest index(built);
        ASSERT_TRUE(index->Open());
        index.Objects().mainReads.clear();
        EXPECT_EQ(index.Search("same", similar), 1);
        EXPECT_EQ(index.Results(), Expected({topics.begin(), topics.end()}));
        // Counts only reads matching the shared block's offset and length exactly.
        int blockReads = 0;
        for (const auto& [offset, size] : index.Objects().mainReads)
            blockReads += offset == block.blockOffset && size == block.blockLength;
        EXPECT_EQ(blockReads, 1);
    }
}

// 40 "pre" words (topics 0 to 39) then 20 "prf" words (topics 50 to 69) in 64-byte nodes, spread
// over more than eight leaves.
TEST(FullTextIndexSearch, SimilarFollowsTheLeafChainOnlyWhileThePrefixHolds) {
    std::vector<FtsWord> words;
    for (int i = 0; i < 40; ++i)
        words.push_back(Word("pre" + QByteArray::number(100 + i), {uint64_t(i)}));
    for (int i = 0; i < 20; ++i)
        words.push_back(Word("prf" + QByteArray::number(100 + i), {uint64_t(50 + i)}));
    FtsIndexOptions options;
    options.nodeLength = 64;
    const FtsIndex built = BuildFtsIndex(words, Topics(70), options);
    ASSERT_GT(built.leafOffsets.size(), 8u);
    CIndexUnderTest index(built);
    ASSERT_EQ(index.Search("pre", true), 1);
    std::set<uint64_t> all;
    for (uint64_t i = 0; i < 40; ++i)
        all.insert(i);
    EXPECT_EQ(index.Results(), Expected(all));
    // The leaves of the words after the range are not read.
    const FtsEntryInfo& last = built.entries.back();
    ASSERT_EQ(last.word, "prf119");
    // The last word must sit in a later leaf than the first "prf" word, so not reading it shows
    // the walk stopped once the prefix failed.
    ASSERT_NE(last.leaf, EntryOf(built, "prf100").leaf);
    for (const auto& [offset, size] : index.Objects().mainReads)
        EXPECT_NE(offset, last.leaf);
}

// An empty word must return 0 in every mode without reading the main object.
TEST(FullTextIndexSearch, EmptyWordFindsNothingWithoutReading) {
    CIndexUnderTest index(BuildFtsIndex({Word("alpha", {1})}, Topics(3)));
    ASSERT_TRUE(index->Open());
    index.Objects().mainReads.clear();
    EXPECT_EQ(index.Search(""), 0);
    EXPECT_EQ(index.Search("", true, true), 0);
    EXPECT_TRUE(index.Results().isEmpty());
    EXPECT_TRUE(index.Objects().mainReads.empty());
}

// The typed text is neither split at spaces nor trimmed: "alpha beta" matches only its own entry
// and " alpha" matches nothing.
TEST(FullTextIndexSearch, TheTypedTextIsOneWordUnchanged) {
    CIndexUnderTest index(
        BuildFtsIndex({Word("alpha", {1}), Word("alpha beta", {2}), Word("beta", {3})}, Topics(5)));
    EXPECT_EQ(index.Search("alpha beta"), 1);
    EXPECT_EQ(index.Results(), Expected({2}));
    EXPECT_EQ(index.Search(" alpha"), 0);
    EXPECT_TRUE(index.Results().isEmpty());
    EXPECT_EQ(index.Search("Alpha"), 0); // by character code: no case folding
}

// Entries flagged as titles serve titlesOnly searches; "both" has its title entry first and "zeta"
// its text entry first, so either order must be found.
TEST(FullTextIndexSearch, TitleAndTextEntries) {
    const std::vector<FtsWord> words = {
        Word("both", {1, 2}, true),  Word("both", {3, 4}), // title entry first
        Word("text", {5, 6}, false), Word("textonly", {7}),    Word("title", {8}, true),
        Word("zeta", {9}),           Word("zeta", {10}, true), // text entry first
    };
    CIndexUnderTest index(BuildFtsIndex(words, Topics(12)));
    struct Case {
        const char* word;
        bool similar, titlesOnly;
        std::set<uint64_t> topics;
    };
    // Similar "te" matches "text" and "textonly", neither a title entry; "t" also reaches "title",
    // the only title entry starting with t, hence {8} when titlesOnly.
    const Case cases[] = {
        {"title", false, true, {8}},   {"title", false, false, {8}},
        {"text", false, true, {}},     {"text", false, false, {5, 6}},
        {"both", false, true, {1, 2}}, {"both", false, false, {1, 2, 3, 4}},
        {"zeta", false, true, {10}},   {"zeta", false, false, {9, 10}},
        {"te", true, true, {}},        {"te", true, false, {5, 6, 7}},
        {"t", true, true, {8}},        {"t", true, false, {5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        const int code = index.Search(c.word, c.similar, c.titlesOnly);
        // An empty expected set means code 0, otherwise 1.
        EXPECT_EQ(code, c.topics.empty() ? 0 : 1) << c.word << c.similar << c.titlesOnly;
        EXPECT_EQ(index.Results(), Expected(c.topics)) << c.word << c.similar << c.titlesOnly;
    }
}

// Topics 1 and 2 appear in two entries and topic 3 in two words, yet each URL is listed once.
TEST(FullTextIndexSearch, ATopicFoundSeveralTimesIsListedOnce) {
    CIndexUnderTest index(BuildFtsIndex(
        {Word("red", {1, 2}, true), Word("red", {1, 2, 3}), Word("reddish", {3, 4})}, Topics(6)));
    EXPECT_EQ(index.Search("red", true), 1);
    EXPECT_EQ(index.Results(), Expected({1, 2, 3, 4}));
}

// "many" holds 250 topics but only kMaxSearchResults are returned, and the code stays 1.
TEST(FullTextIndexSearch, AtMostTwoHundredTopics) {
    std::vector<uint64_t> many, more;
    for (uint64_t i = 0; i < 250; ++i)
        many.push_back(i);
    for (uint64_t i = 250; i < 300; ++i)
        more.push_back(i);
    CIndexUnderTest index(BuildFtsIndex({Word("many", many), Word("manymore", more)}, Topics(300)));
    EXPECT_EQ(index.Search("many"), 1);
    EXPECT_EQ(index.Results().size(), kMaxSearchResults);
    // The first 200 records of the block are the ones kept.
    std::set<uint64_t> first;
    for (uint64_t i = 0; i < 200; ++i)
        first.insert(i);
    EXPECT_EQ(index.Results(), Expected(first));
    // The similar search also reaches "manymore" (250 to 299), but the limit is already met by
    // "many", so the same 200 remain.
    EXPECT_EQ(index.Search("man", true), 1);
    EXPECT_EQ(index.Results(), Expected(first));
}

TEST(FullTextIndexSearch, TopicNumbersFarApartAndRecordsEndingInsideAByte) {
    // Differences of 1, 3, and beyond 2^16; location code counts that leave records at odd bits.
    std::map<uint64_t, FtsTopic> topics = Topics(4);
    topics[70000] = FtsTopic{"Far", false, "far.htm"};
    topics[70001] = FtsTopic{"Farther", false, "farther.htm"};
    topics[131071] = FtsTopic{"Last", false, "last.htm"};
    FtsWord word;
    word.word = "far";
    // Location counts 0, 1, 2, 5, 1 and 1, with one location of 100000, give records of varied bit
    // length.
    word.topics = {{0, {}},      {1, {1}},          {3, {2, 3}}, {70000, {1, 1, 1, 1, 1}},
                   {70001, {9}}, {131071, {100000}}};
    // The same word is decoded with roots 0, 2 and 3 on all three codes.
    for (uint8_t root : {0, 2, 3}) {
        FtsIndexOptions options;
        options.topicRoot = root;
        options.countRoot = root;
        options.locationRoot = root;
        CIndexUnderTest index(BuildFtsIndex({word}, topics, options));
        EXPECT_EQ(index.Search("far"), 1);
        SearchResults expected = Expected({0, 1, 3});
        expected.insert("far.htm", "Far");
        expected.insert("farther.htm", "Farther");
        expected.insert("last.htm", "Last");
        EXPECT_EQ(index.Results(), expected) << int(root);
    }
}

TEST(FullTextIndexSearch, MissingTitleEmptyTitleAndEmptyUrl) {
    std::map<uint64_t, FtsTopic> topics = Topics(2);
    topics[2] = FtsTopic{"", true, "notitle.htm"};
    topics[3] = FtsTopic{"", false, "emptytitle.htm"};
    topics[4] = FtsTopic{"No URL", false, ""};
    // Topic 2 has the true flag and an empty title; topic 3 an empty title with the false flag;
    // topic 4 an empty URL. Only topic 2 is listed, with the "Untitled in index" title, beside
    // topic 1.
    CIndexUnderTest index(BuildFtsIndex({Word("word", {1, 2, 3, 4})}, topics));
    EXPECT_EQ(index.Search("word"), 1);
    SearchResults expected = Expected({1});
    expected.insert("notitle.htm", "Untitled in index");
    EXPECT_EQ(index.Results(), expected);
}

TEST(FullTextIndexSearch, WordsTitlesAndUrlsUseTheBooksCodePage) {
    std::map<uint64_t, FtsTopic> topics;
    topics[0] = FtsTopic{"\xcf\xf0\xe8\xe2\xe5\xf2", false, "\xec\xe8\xf0.htm"}; // Привет, мир.htm
    topics[1] = FtsTopic{"Other", false, "other.htm"};
    const QByteArray word = "\xec\xe8\xf0"; // мир
    const FtsIndex built = BuildFtsIndex({Word(word, {0}), Word("\xec\xe8\xf0\xe0", {1})}, topics);
    // The reader converts the typed word to the book's code page before the lookup, and titles and
    // URLs back from it.
    CIndexUnderTest index(built, "CP1251");
    EXPECT_EQ(index.Search(QString::fromUtf8("мир")), 1);
    SearchResults expected;
    expected.insert(QString::fromUtf8("мир.htm"), QString::fromUtf8("Привет"));
    EXPECT_EQ(index.Results(), expected);
    // The two-character prefix reaches both words, so both topics are listed.
    EXPECT_EQ(index.Search(QString::fromUtf8("ми"), true), 1);
    EXPECT_EQ(index.Results().size(), 2);
    // The same bytes under Windows-1252 are other characters.
    CIndexUnderTest western(built, "CP1252");
    EXPECT_EQ(western.Search(QString::fromUtf8("мир")), 0);
    // A Latin-1 string with the same byte values matches under this code page.
    EXPECT_EQ(western.Search(QString::fromLatin1("\xec\xe8\xf0")), 1);
}

// Titles and URLs whose one non-ASCII byte sits before, at and after an eight-byte boundary.
TEST(FullTextIndexSearch, OneNonAsciiByteAnywhereInALongTextUsesTheCodePage) {
    // The one non-ASCII byte lands at positions 0, 7, 8, 9, 15, 16 and 20 of a 21-byte title; the
    // URL is the title plus ".htm".
    for (int at : {0, 7, 8, 9, 15, 16, 20}) {
        QByteArray title(21, 'a');
        title[at] = '\xe9';
        QByteArray url = title + ".htm";
        std::map<uint64_t, FtsTopic> topics;
        topics[0] = FtsTopic{title, false, url};
        CIndexUnderTest index(BuildFtsIndex({Word("word", {0})}, topics), "CP1251");
        EXPECT_EQ(index.Search("word"), 1);
        QString wideTitle(21, QLatin1Char('a'));
        wideTitle[at] = QChar(0x0439); // CP1251 0xE9
        SearchResults expected;
        expected.insert(wideTitle + ".htm", wideTitle);
        EXPECT_EQ(index.Results(), expected) << at;
    }
}

// A location block larger than the buffer the reader keeps between words, then small ones again.
TEST(FullTextIndexSearch, LocationBlocksOfAnySizeOneAfterAnother) {
    // 600 topics with 100 locations each make a block larger than 64 KiB, as asserted below.
    FtsWord big;
    big.word = "big";
    for (uint64_t topic = 0; topic < 600; ++topic)
        big.topics.push_back(FtsOccurrence{topic, std::vector<uint64_t>(100, 1000 + topic)});
    const FtsIndex built =
        BuildFtsIndex({big, Word("small", {3, 5}), Word("tiny", {599})}, Topics(600));
    ASSERT_GT(EntryOf(built, "big").blockLength, 64u * 1024);
    CIndexUnderTest index(built);
    std::set<uint64_t> first;
    for (uint64_t i = 0; i < 200; ++i)
        first.insert(i);
    // Two rounds of small, big, tiny ensure that reading the large block and then smaller ones
    // gives the same results each time; "big" is limited to topics 0 to 199.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(index.Search("small"), 1);
        EXPECT_EQ(index.Results(), Expected({3, 5}));
        EXPECT_EQ(index.Search("big"), 1);
        EXPECT_EQ(index.Results(), Expected(first));
        EXPECT_EQ(index.Search("tiny"), 1);
        EXPECT_EQ(index.Results(), Expected({599}));
    }
}

TEST(FullTextIndexSearch, AnIndexWithoutWords) {
    // No words: Open succeeds but the search reports an error.
    CIndexUnderTest index(BuildFtsIndex({}, Topics(1)));
    ASSERT_TRUE(index->Open());
    EXPECT_EQ(index.Search("any"), -1); // root offset 0: no leaf
}

// ---------------------------------------------------------------- Malformed indexes

void PutU32(QByteArray& bytes, qsizetype at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Low byte first; anything above 0xFFFF is dropped.
void PutU16(QByteArray& bytes, qsizetype at, uint32_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

// name also names the generated test through CaseName; damage changes a built index in place
// before the reader is made.
struct DamageCase {
    const char* name;
    std::function<void(FtsIndex&)> damage;
    const char* word;
    bool similar;
    int code; // expected result of Search
};

class FullTextIndexMalformed : public testing::TestWithParam<DamageCase> {};

// 60 words "aa100" to "aa159", each with topics i % 9 and 9, in 80-byte nodes, giving the depth 3
// the test asserts.
FtsIndex DamageBase() {
    std::vector<FtsWord> words;
    for (int i = 0; i < 60; ++i)
        words.push_back(Word("aa" + QByteArray::number(100 + i), {uint64_t(i % 9), 9}));
    FtsIndexOptions options;
    options.nodeLength = 80;
    return BuildFtsIndex(words, Topics(10), options);
}

// Every damaged index must end with the listed code, and no out-of-memory call may be counted by
// the services.
TEST_P(FullTextIndexMalformed, EndsWithTheSearchErrorAndStaysInsideItsBuffers) {
    FtsIndex built = DamageBase();
    ASSERT_EQ(built.depth, 3);
    GetParam().damage(built);
    CTestServices services;
    CIndexUnderTest index(built);
    EXPECT_EQ(index.Search(GetParam().word, GetParam().similar), GetParam().code);
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullTextIndexMalformed,
    testing::Values(
        DamageCase{"DepthZero", [](FtsIndex& x) { PutU16(x.main, 0x18, 0); }, "aa120", false, -1},
        DamageCase{"DepthHuge", [](FtsIndex& x) { PutU16(x.main, 0x18, 65535); }, "aa120", false,
                   -1},
        DamageCase{"RootZero", [](FtsIndex& x) { PutU32(x.main, 0x14, 0); }, "aa120", false, -1},
        DamageCase{"RootPastTheEnd",
                   [](FtsIndex& x) { PutU32(x.main, 0x14, uint32_t(x.main.size())); }, "aa120",
                   false, -1},
        DamageCase{"NodeLengthZero", [](FtsIndex& x) { PutU32(x.main, 0x2E, 0); }, "aa120", false,
                   -1},
        DamageCase{"NodeLengthHuge", [](FtsIndex& x) { PutU32(x.main, 0x2E, 0xFFFFFFF0u); },
                   "aa120", false, -1},
        DamageCase{"IndexEntryLengthZero",
                   [](FtsIndex& x) { x.main[qsizetype(x.rootOffset) + 2] = 0; }, "aa120", false,
                   -1},
        DamageCase{"LeafEntryLengthZero",
                   [](FtsIndex& x) { x.main[EntryOf(x, "aa120").entryOffset] = 0; }, "aa120", false,
                   -1},
        DamageCase{"LeafEntryLengthPastTheNode",
                   [](FtsIndex& x) { x.main[EntryOf(x, "aa120").entryOffset] = char(250); },
                   "aa120", false, -1},
        DamageCase{"SharedPrefixLongerThanThePreviousWord",
                   [](FtsIndex& x) { x.main[EntryOf(x, "aa120").entryOffset + 1] = char(40); },
                   "aa120", false, -1},
        DamageCase{"IndexFreeCountLargerThanTheNode",
                   [](FtsIndex& x) { PutU16(x.main, x.rootOffset, 0xFFFF); }, "aa120", false, -1},
        DamageCase{"LeafFreeCountLargerThanTheNode",
                   [](FtsIndex& x) { PutU16(x.main, EntryOf(x, "aa120").leaf + 6, 81); }, "aa120",
                   false, -1},
        DamageCase{"LeafFreeCountZeroRunsEntriesOffTheNode",
                   [](FtsIndex& x) { PutU16(x.main, EntryOf(x, "aa120").leaf + 6, 0); }, "aa1",
                   true, -1},
        DamageCase{"ChildPointsAtItsOwnNode",
                   [](FtsIndex& x) {
                       // every child offset of the root points back at the root
                       const uint32_t root = x.rootOffset;
                       // Entries run from root + 2 up to the node end minus the free count in the
                       // node's first two bytes; each has a length byte, the word bytes, a
                       // four-byte child offset and two more bytes, so it takes length + 7.
                       qsizetype at = root + 2;
                       const qsizetype end =
                           root + 80 - (uchar(x.main[root]) | (uchar(x.main[root + 1]) << 8));
                       while (at < end) {
                           const int length = uchar(x.main[at]);
                           PutU32(x.main, at + length + 1, root);
                           at += length + 7;
                       }
                   },
                   "aa120", false, -1},
        DamageCase{"ChildPastTheEnd",
                   [](FtsIndex& x) {
                       const uint32_t root = x.rootOffset;
                       // Replaces only the first entry's child offset, just past its word bytes.
                       PutU32(x.main, root + 2 + uchar(x.main[root + 2]) + 1, 0x7FFFFFFF);
                   },
                   "aa100", false, -1},
        DamageCase{"CutInsideTheLeaf",
                   [](FtsIndex& x) {
                       // the main object ends in the middle of the last leaf
                       const uint32_t leaf = x.leafOffsets.back();
                       // Keeps 20 bytes of the last leaf, then appends a copy of the 80-byte node
                       // at indexLevels.front().front() and makes it the root in the header too,
                       // so the lookup still leads into the cut leaf.
                       x.main.truncate(leaf + 20);
                       x.main.append(x.main.mid(x.indexLevels.front().front(), 80));
                       x.rootOffset = uint32_t(x.main.size() - 80);
                       PutU32(x.main, 0x14, x.rootOffset);
                   },
                   "aa159", false, -1},
        DamageCase{"NextLeafLoop",
                   [](FtsIndex& x) { PutU32(x.main, x.leafOffsets.back(), x.leafOffsets[0]); },
                   "aa", true, -1},
        DamageCase{"NextLeafPointsAtItself",
                   [](FtsIndex& x) {
                       const uint32_t leaf = EntryOf(x, "aa100").leaf;
                       PutU32(x.main, leaf, leaf);
                   },
                   "aa1", true, -1},
        DamageCase{
            "NextLeafPastTheEnd",
            [](FtsIndex& x) { PutU32(x.main, x.leafOffsets[0], uint32_t(x.main.size() + 100)); },
            "aa", true, -1}),
    CaseName());

// "bad" sits between "bacon" and "badge"; each case damages only its block or topic list.
TEST(FullTextIndexMalformedBlocks, ABadBlockEndsTheCollectionOfThatWordOnly) {
    struct Case {
        const char* name;
        std::function<void(FtsWord&)> damage;
        std::set<uint64_t> wholeWord; // topics kept by a whole-word search for "bad"
    };
    const Case cases[] = {
        {"BlockLengthPastTheObject", [](FtsWord& w) { w.storedBlockLength = 0x7FFFFFFF; }, {}},
        {"BlockOffsetPastTheObject", [](FtsWord& w) { w.storedBlockOffset = 0x7FFFFFF0; }, {}},
        {"BlockLengthZero", [](FtsWord& w) { w.storedBlockLength = 0; }, {}},
        {"MoreRecordsThanTheBlockHolds",
         [](FtsWord& w) { w.storedTopicCount = 0xFFFFFFFF; },
         {2, 3}},
        {"TopicPastTheTopicTable",
         [](FtsWord& w) {
             // Appended after topics 2 and 3, which are collected before the bad record stops the
             // word.
             w.topics.push_back(FtsOccurrence{1000000, {}});
         },
         {2, 3}},
        {"TopicNumberOverflows",
         [](FtsWord& w) {
             // A topic number large enough to overflow when scaled.
             w.topics.push_back(FtsOccurrence{~uint64_t(0) / 8, {}});
         },
         {2, 3}},
    };
    // The whole-word search returns 0 even when topics were kept before the damage.
    for (const Case& c : cases) {
        FtsWord bad = Word("bad", {2, 3});
        c.damage(bad);
        CIndexUnderTest index(
            BuildFtsIndex({Word("bacon", {1}), bad, Word("badge", {4})}, Topics(6)));
        EXPECT_EQ(index.Search("bad"), 0) << c.name;
        EXPECT_EQ(index.Results(), Expected(c.wholeWord)) << c.name;
        // Similar mode goes on with the next word.
        std::set<uint64_t> similar = c.wholeWord;
        similar.insert(4);
        EXPECT_EQ(index.Search("bad", true), 1) << c.name;
        EXPECT_EQ(index.Results(), Expected(similar)) << c.name;
    }
}

TEST(FullTextIndexMalformedBlocks, AUrlRecordPastItsTableEndsTheWord) {
    FtsIndex built = BuildFtsIndex({Word("word", {0, 1, 2})}, Topics(3));
    // Topic records are 16 bytes apart, so topic 1's field starts at 16 + 8; topic 0 is collected
    // first, then the word ends.
    PutU32(built.topics, 1 * 16 + 8, 0x10000); // topic 1's URL table offset
    CIndexUnderTest index(built);
    EXPECT_EQ(index.Search("word"), 0);
    EXPECT_EQ(index.Results(), Expected({0}));
}

TEST(FullTextIndexMalformedBlocks, RootBytesThatMakeEveryCodeTooWide) {
    FtsIndex built = BuildFtsIndex({Word("word", {0, 1, 2})}, Topics(3));
    // With this byte set to 200 no record decodes, so nothing is collected and the code is 0.
    built.main[0x1F] = char(200);
    CIndexUnderTest index(built);
    EXPECT_EQ(index.Search("word"), 0);
    EXPECT_TRUE(index.Results().isEmpty());
}

// Random damage anywhere in the index objects: every search ends, and the sanitizers watch the
// reads.
TEST(FullTextIndexMalformedBlocks, RandomDamageNeverCrashesOrHangs) {
    const FtsIndex base = DamageBase();
    // A fixed seed makes every round reproducible.
    std::mt19937 random(20240611);
    CTestServices services;
    for (int round = 0; round < 400; ++round) {
        FtsIndex built = base;
        // Every fourth round damages the topics object, the rest the main object.
        const EIndexObject object = round % 4 == 3 ? EIndexObject::Topics : EIndexObject::Main;
        QByteArray& bytes = built.Object(object);
        // Each round changes between one and five bytes at random positions.
        for (int flips = 1 + round % 5; flips > 0; --flips)
            bytes[random() % bytes.size()] = char(random());
        CIndexUnderTest index(built);
        for (const char* word : {"aa1", "aa130", "aa159", "ab"}) {
            // Even rounds search in similar mode, odd rounds whole-word.
            const int code = index.Search(word, round % 2 == 0);
            EXPECT_GE(code, -2);
            EXPECT_LE(code, 1);
            EXPECT_LE(index.Results().size(), kMaxSearchResults);
        }
    }
}

} // namespace
