// The contents sitemap parser, run straight on sitemap texts.
#include "book/ArrivingText.h"
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "support/CaseNames.h"
#include "support/FailingContentsTree.h"
#include "support/TestServices.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Sitemap builders.
std::string Param(const std::string& name, const std::string& value) {
    return "<param name=\"" + name + "\" value=\"" + value + "\">\n";
}
// objectEnd lets a case close the object in another letter case.
std::string Item(const std::string& params, const char* objectEnd = "</OBJECT>") {
    return "\t<LI> <OBJECT type=\"text/sitemap\">\n" + params + "\t\t" + objectEnd + "\n";
}
// A Local param is added only when local is not empty.
std::string Named(const std::string& name, const std::string& local = {}) {
    return Item(Param("Name", name) + (local.empty() ? "" : Param("Local", local)));
}
const std::string kHeader = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML>\n<HEAD>\n"
                            "</HEAD><BODY>\n";
const std::string kFooter = "</BODY></HTML>\n";

// The text exactly as ReadEntry hands it over: a heap buffer of its bytes and one zero, so the
// address sanitizer reports any read behind the zero.
std::unique_ptr<char[]> ExactCopy(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

// services is declared first, so it is installed before the book exists and removed after it. The
// book writes the handles of the items it adds into slot, in order.
class ContentsParserTest : public ::testing::Test {
protected:
    bool Parse(const std::string& text) { return Parse(book, text); }
    // Each parse gets a fresh exact copy of the text, so a read past the zero cannot land on
    // leftover bytes.
    static bool Parse(CChmBook& on, const std::string& text) {
        const auto copy = ExactCopy(text);
        return on.ParseContents(copy.get());
    }

    // One line per item in item-list order: depth|picture|text|path ("-" for no path).
    std::string Dump() const { return Dump(tree, *slot); }
    // Stops with "<bad handle>" at the first handle the tree does not know, so a stray handle in
    // the list shows up in the expected text.
    static std::string Dump(const CMemoryContentsTree& tree, const TocItemList& list) {
        std::string out;
        for (const TocItemHandle handle : list) {
            const CMemoryContentsTree::Item* item = tree.GetItem(handle);
            if (!item)
                return out + "<bad handle>";
            out += std::to_string(item->depth) + "|" + std::to_string(item->picture) + "|" +
                   item->text.toStdString() + "|" +
                   (item->path.isNull() ? std::string("-") : item->path.toStdString()) + "\n";
        }
        return out;
    }

    // A book over a tree and item list of its own, beside the fixture's.
    struct SeparateBook {
        CMemoryContentsTree tree;
        std::unique_ptr<TocItemList> slot = std::make_unique<TocItemList>();
        CChmBook book{tree, slot};
        std::string Dump() const { return ContentsParserTest::Dump(tree, *slot); }
    };

    CTestServices services;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> slot = std::make_unique<TocItemList>();
    CChmBook book{tree, slot};
};

struct SitemapCase {
    const char* name;
    std::string text;
    bool ok;
    std::string items; // Dump() of the result
};

// Names a case by its name in test output instead of printing its whole text.
void PrintTo(const SitemapCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLong600(600, 'x');

// Each case is parsed once as one whole text and, in ArrivingSitemapTable, again at every slice
// size; both runs must return ok and produce items as given. Items at nested levels without their
// own ImageNumber show picture 10.
const SitemapCase kCases[] = {
    {"PlainList", "<UL>" + Named("A", "a.html") + Named("B") + "</UL>", true,
     "0|0|A|/a.html\n0|0|B|-\n"},
    {"WholeFileWithHeaderObject",
     kHeader + "<OBJECT type=\"text/site properties\">\n" + Param("ImageType", "Folder") +
         "</OBJECT>\n<UL>\n" + Named("Intro", "intro.html") + "</UL>\n" + kFooter,
     true, "0|0|Intro|/intro.html\n"},
    {"NestedListsAndPictures",
     "<UL>" + Named("A") + "<UL>" + Named("B") +
         Item(Param("Name", "C") + Param("ImageNumber", "3")) + "<ul>" + Named("D") + "</ul>" +
         "</UL>" + Named("E") + "</UL>",
     true, "0|0|A|-\n1|10|B|-\n1|2|C|-\n2|10|D|-\n0|0|E|-\n"},
    {"MixedCaseNestedListIsRead",
     "<UL>" + Named("A") + "<uL>" + Named("B") + "</Ul>" + Named("C") + "</UL>", true,
     "0|0|A|-\n1|10|B|-\n0|0|C|-\n"},
    {"LowerCaseListAndItemTags",
     "<ul>\n<li> <object type=\"text/sitemap\">" + Param("Name", "A") + "</object>\n" +
         "<Li><object>" + Param("Name", "B") + "</object><lI><object>" + Param("Name", "C") +
         "</object></ul>",
     true, "0|0|A|-\n0|0|B|-\n0|0|C|-\n"},
    {"UpperCaseListPreferredOverEarlierLowerCase",
     "<ul>" + Named("A") + "</ul><UL>" + Named("B") + "</UL>", true, "0|0|B|-\n"},
    {"OnlyFirstListAndNothingBehindItsEnd",
     "junk " + Named("Before") + "<UL>" + Named("A") + "</UL><UL>" + Named("B") + "</UL>", true,
     "0|0|A|-\n"},
    {"NoListAtAll", Named("A"), false, ""},
    {"OnlyMixedCaseListStart", "<Ul>" + Named("A") + "</Ul>", false, ""},
    {"CapitalObjectEndInHeaderDecidesForEveryItem",
     "<OBJECT type=\"text/site properties\"></OBJECT><UL>" + Item(Param("Name", "A"), "</object>") +
         "</UL>",
     false, ""},
    {"LowerCaseObjectEndWhenNoCapitalAnywhere",
     "<UL>" + Item(Param("Name", "A"), "</object>") + "</UL>", true, "0|0|A|-\n"},
    {"ItemTagWithAttributesIsNotAnItem",
     "<UL><LI class=\"x\"><OBJECT>" + Param("Name", "A") + "</OBJECT>" + Named("B") + "</UL>", true,
     "0|0|B|-\n"},
    {"ParamInCapitalsIsNotAParam",
     "<UL><LI><OBJECT><PARAM NAME=\"Name\" VALUE=\"A\"></OBJECT>" +
         Item("<param Name=\"Name\" value=\"A\">") + Named("B") + "</UL>",
     true, "0|0|B|-\n"},
    {"NestedListTagWithAttributesEndsEnclosingLevelAtItsEndTag",
     "<UL>" + Named("A") + "<UL class=\"x\">" + Named("B") + "</UL>" + Named("C") + "</UL>", true,
     "0|0|A|-\n0|0|B|-\n"},
    {"EntitiesDecodedOnceInOrder",
     "<UL>" + Named("a &lt;b&gt; &amp; c") + Named("&amp;lt;") + Named("&amp;amp;&quot;&#65;") +
         "</UL>",
     true, "0|0|a <b> & c|-\n0|0|&lt;|-\n0|0|&amp;&quot;&#65;|-\n"},
    {"LocalBytesUnchanged", "<UL>" + Named("A", "sub/a%20b.html#x&amp;y") + "</UL>", true,
     "0|0|A|/sub/a%20b.html#x&amp;y\n"},
    {"MergeIsReadAsLocal",
     "<UL>" + Item(Param("Name", "A") + Param("Merge", "x.chm::/t.hhc")) + "</UL>", true,
     "0|0|A|/x.chm::/t.hhc\n"},
    {"XConditionIsReadAsImageNumber",
     "<UL>" + Item(Param("Name", "A") + Param("X-Condition", "5")) + "</UL>", true, "0|4|A|-\n"},
    {"UrlCommentAndEmptyNamesSkipped",
     "<UL>" +
         Item(Param("Name", "A") + Param("URL", "u.html") + Param("Comment", "c") + Param("", "z") +
              Param("Local", "a.html")) +
         "</UL>",
     true, "0|0|A|/a.html\n"},
    {"TwoNamesTwoSiblingsLocalOnSecond",
     "<UL>" + Item(Param("Name", "A") + Param("Name", "B") + Param("Local", "b.html")) + "</UL>",
     true, "0|0|A|-\n0|0|B|/b.html\n"},
    {"SecondLocalReplacesFirst",
     "<UL>" + Item(Param("Name", "A") + Param("Local", "1.html") + Param("Local", "2.html")) +
         "</UL>",
     true, "0|0|A|/2.html\n"},
    {"ImageNumbers",
     "<UL>" + Item(Param("Name", "n1") + Param("ImageNumber", "1")) +
         Item(Param("Name", "n2") + Param("ImageNumber", "2")) +
         Item(Param("Name", "n3") + Param("ImageNumber", "3")) +
         Item(Param("Name", "n11") + Param("ImageNumber", "11")) +
         Item(Param("Name", "n0") + Param("ImageNumber", "0")) +
         Item(Param("Name", "word") + Param("ImageNumber", "abc")) +
         Item(Param("Name", "empty") + Param("ImageNumber", "")) +
         Item(Param("Name", "blanks") + Param("ImageNumber", " \t-4")) +
         Item(Param("Name", "plus") + Param("ImageNumber", "+7x")) +
         Item(Param("Name", "huge") + Param("ImageNumber", "99999999999999999999999")) +
         Item(Param("Name", "hugeneg") + Param("ImageNumber", "-99999999999999999999999")) +
         "</UL>",
     true,
     "0|0|n1|-\n0|0|n2|-\n0|2|n3|-\n0|10|n11|-\n0|-1|n0|-\n0|-1|word|-\n0|-1|empty|-\n"
     "0|-5|blanks|-\n0|6|plus|-\n0|2147483646|huge|-\n0|-2147483648|hugeneg|-\n"},
    {"NestedItemWithImageNumberKeepsIt",
     "<UL>" + Named("A") + "<UL>" + Item(Param("Name", "B") + Param("ImageNumber", "1")) +
         "</UL></UL>",
     true, "0|0|A|-\n1|0|B|-\n"},
    {"XhtmlStyleEmptyTag",
     "<UL><LI><OBJECT><param name=\"Name\" value=\"A\" /><param name=\"Local\" value=\"a.html\"/>"
     "</OBJECT></UL>",
     true, "0|0|A\" |/a.html\"\n"},
    {"TwoBlanksShiftTheValue", "<UL><LI><OBJECT><param name=\"Name\"  value=\"A\"></OBJECT></UL>",
     true, "0|0|\"A|-\n"},
    {"ObjectWithoutNameAppliesToLastItem",
     "<UL>" + Named("A", "a.html") + Item(Param("Local", "b.html") + Param("ImageNumber", "5")) +
         "</UL>",
     true, "0|4|A|/b.html\n"},
    {"NestedObjectWithoutNameGivesLastItemPicture10",
     "<UL>" + Named("A") + "<UL>" + Item(Param("Name", "B") + Param("ImageNumber", "3")) +
         Item(Param("Local", "b.html")) + "</UL></UL>",
     true, "0|0|A|-\n1|10|B|/b.html\n"},
    {"ItemWithoutObjectEndFailsKeepingEarlierItems",
     "<UL>" + Named("A") + "<LI><OBJECT>" + Param("Name", "B") + "</UL>", false, "0|0|A|-\n"},
    {"NonAsciiNameInWindows1252", "<UL>" + Named("\xe9t\xe9 \x80") + "</UL>", true,
     "0|0|\xc3\xa9t\xc3\xa9 \xe2\x82\xac|-\n"},
    {"EmptyName", "<UL>" + Named("") + "</UL>", true, "0|0||-\n"},
    {"EmptyList", "<UL></UL>" + Named("A"), true, ""},

    // Over-long values are cut at the 512-byte working buffer.
    {"LongNameCutTo511", "<UL>" + Named(kLong600) + "</UL>", true,
     "0|0|" + std::string(511, 'x') + "|-\n"},
    {"Name511Unchanged", "<UL>" + Named(std::string(511, 'y')) + "</UL>", true,
     "0|0|" + std::string(511, 'y') + "|-\n"},
    {"LongLocalCutTo510", "<UL>" + Named("A", kLong600) + "</UL>", true,
     "0|0|A|/" + std::string(510, 'x') + "\n"},
    {"Local510Unchanged", "<UL>" + Named("A", std::string(510, 'z')) + "</UL>", true,
     "0|0|A|/" + std::string(510, 'z') + "\n"},
    {"LongImageNumberCutTo511",
     "<UL>" + Item(Param("Name", "A") + Param("ImageNumber", std::string(510, ' ') + "35")) +
         "</UL>",
     true, "0|2|A|-\n"},

    // No item yet at a level: Local and ImageNumber are ignored, a nested list's items go under the
    // level's parent. An ImageNumber still counts as met for the item's object.
    {"LocalBeforeAnyItemIgnored",
     "<UL>" + Item(Param("Local", "x.html") + Param("ImageNumber", "4")) + Named("A") + "</UL>",
     true, "0|0|A|-\n"},
    {"NestedListBeforeAnyItemUsesLevelParent",
     "<UL><UL>" + Named("B") + "</UL>" + Named("C") + "</UL>", true, "0|10|B|-\n0|0|C|-\n"},
    {"NestedLevelBeforeAnyItemUsesItsParent",
     "<UL>" + Named("A") + "<UL><UL>" + Named("B") + "</UL></UL></UL>", true,
     "0|0|A|-\n1|10|B|-\n"},
    {"ImageNumberBeforeFirstNameAtNestedLevel",
     "<UL>" + Named("A") + "<UL>" + Item(Param("ImageNumber", "4") + Param("Name", "B")) +
         "</UL></UL>",
     true, "0|0|A|-\n1|0|B|-\n"},

    // An unclosed list ends the parse there: its items are added once, nothing after is re-read.
    {"UnclosedNestedList", "<UL>" + Named("A") + "<UL>" + Named("B") + Named("C"), true,
     "0|0|A|-\n1|10|B|-\n1|10|C|-\n"},
    {"UnclosedNestedListsThreeDeep",
     "<UL>" + Named("A") + "<UL>" + Named("B") + "<UL>" + Named("C") + "</UL>" + Named("D") +
         "<UL>" + Named("E"),
     true, "0|0|A|-\n1|10|B|-\n2|10|C|-\n1|10|D|-\n2|10|E|-\n"},
    {"UnclosedOutermostList", "<UL>" + Named("A") + Named("B"), true, "0|0|A|-\n0|0|B|-\n"},

    // Values near the end of the text: nothing is read behind the terminating zero.
    {"ValueStartsPastTheEnd", "<UL>" + Named("A") + "<LI><param name=\"</OBJECT>xy\"abc", true,
     "0|-1|A|-\n"},
    {"ValueStartsAtTheEnd", "<UL>" + Named("A") + "<LI><param name=\"</OBJECT>xy\"12345678", true,
     "0|-1|A|-\n"},
    {"ValueRunsToTheEnd", "<UL>" + Named("A") + "<LI><param name=\"</OBJECT>xy\" value=\"7", true,
     "0|6|A|-\n"},
    {"NameValueRunsToTheEnd", "<UL><LI><param name=\"Name\"</OBJECT>AB", true, "0|0|>AB|-\n"},
    {"NameValueIsTheLastByte", "<UL><LI><param name=\"Name\"</OBJECT>", true, "0|0|>|-\n"},
    {"ParamNameWithoutClosingQuote",
     "<UL>" + Named("A") + "<LI><OBJECT><param name=\"Name</OBJECT>", true, "0|0|A|-\n"},
    {"TextEndsInsideTags", "<UL>" + Named("A") + "<", true, "0|0|A|-\n"},
    {"TextEndsInsideEndTag", "<UL>" + Named("A") + "</U", true, "0|0|A|-\n"},
    {"TextEndsInsideItemTag", "<UL>" + Named("A") + "<L", true, "0|0|A|-\n"},
};

class SitemapTable : public ContentsParserTest,
                     public ::testing::WithParamInterface<SitemapCase> {};

TEST_P(SitemapTable, ParsesAsExpected) {
    const SitemapCase& c = GetParam();
    EXPECT_EQ(Parse(c.text), c.ok);
    EXPECT_EQ(Dump(), c.items);
    // None of the table's texts may reach the out-of-memory path.
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
}

// CaseName builds each test's name from the case's name.
INSTANTIATE_TEST_SUITE_P(Cases, SitemapTable, ::testing::ValuesIn(kCases), CaseName());

// A tree whose AddItem throws, as the toolkit's allocations do when memory runs out.
class CThrowingTree final : public IContentsTree {
public:
    // Every AddItem throws, so a parse is left on its first item.
    TocItemHandle AddItem(const QString&, TocItemHandle) override { throw std::bad_alloc(); }
    void SetItemPath(TocItemHandle, QByteArray) override {}
    void SetItemPicture(TocItemHandle, int) override {}
    void RemoveAllItems() override {}
};

// A parse left by an exception leaves the book without its text: a list parsed on its own
// afterwards ends where its own text ends.
TEST_F(ContentsParserTest, ParseLeftByAnExceptionKeepsNoText) {
    CThrowingTree throwing;
    auto throwingSlot = std::make_unique<TocItemList>();
    CChmBook parser(throwing, throwingSlot);
    EXPECT_THROW(Parse(parser, "<UL>" + Named("A") + "</UL>"), std::bad_alloc);

    // Points the same parser at the fixture's tree and list. Any text still held from the aborted
    // parse would make ParseList read on into it.
    parser.RebindContents(tree, slot);
    const std::string source = Named("B") + "</UL> tail";
    const auto text = ExactCopy(source);
    const char* cursor = text.get();
    // Level 0 with the root as parent: B gets depth 0 and picture 0, and the cursor stops on the
    // closing tag.
    ASSERT_TRUE(parser.ParseList(cursor, kTocRoot, 0));
    EXPECT_EQ(std::string(cursor), "</UL> tail");
    EXPECT_EQ(Dump(), "0|0|B|-\n");
}

// Parses text while another thread writes it into the parser's buffer, slice bytes at a time.
// The writer stops after stopAfter bytes, as a failed read does: a zero where it stopped. The
// bytes not written yet are zeros, so a look beyond what has arrived would end the text early and
// change the result (and the thread sanitizer reports it as a race).
bool ParseArriving(CChmBook& book, const std::string& text, size_t slice,
                   size_t stopAfter = std::string::npos) {
    // make_unique for an array zero-fills it, so every byte the writer has not reached yet reads
    // as the end of the text.
    auto buffer = std::make_unique<char[]>(text.size() + 1);
    char* const data = buffer.get();
    CArrivingText arriving;
    std::thread writer([&text, data, slice, stopAfter, &arriving] {
        const size_t length = std::min(text.size(), stopAfter);
        size_t done = 0;
        // Stopped lets the writer give up once the parser no longer waits for bytes.
        while (done < length && !arriving.Stopped()) {
            const size_t count = std::min(slice, length - done);
            std::memcpy(data + done, text.data() + done, count);
            done += count;
            // Makes the first done bytes known to the parser only after they are in the buffer.
            arriving.Arrived(done);
            // Let the parser catch up, so that it often waits at the end of what has arrived.
            std::this_thread::yield();
        }
        // With stopAfter the zero lands where the writer stopped; without it, it lands at the end
        // of the text.
        data[done] = 0;
        arriving.Ended();
    });
    const bool ok = book.ParseContents(data, arriving);
    // The buffer is freed when the function returns, so the writer must be finished before then.
    writer.join();
    return ok;
}

struct ArrivingCase {
    const char* name;
    size_t slice;
};
void PrintTo(const ArrivingCase& c, std::ostream* os) {
    *os << c.name;
}
const ArrivingCase kSlices[] = {
    {"byByte", 1}, {"by3Bytes", 3}, {"by64Bytes", 64}, {"allAtOnce", size_t(1) << 20}};

class ArrivingSitemapTable
    : public ContentsParserTest,
      public ::testing::WithParamInterface<std::tuple<SitemapCase, ArrivingCase>> {};

// Every sitemap gives what it gives whole, however its bytes arrive.
TEST_P(ArrivingSitemapTable, ParsesAsWhole) {
    const auto& [c, slices] = GetParam();
    EXPECT_EQ(ParseArriving(book, c.text, slices.slice), c.ok);
    EXPECT_EQ(Dump(), c.items);
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrivingSitemapTable,
    ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kSlices)),
    [](const ::testing::TestParamInfo<std::tuple<SitemapCase, ArrivingCase>>& info) {
        return TestName(std::get<0>(info.param).name) + "_" +
               TestName(std::get<1>(info.param).name);
    });

// A text whose writer stops early reads as the text up to where it stopped.
TEST_F(ContentsParserTest, ArrivingTextThatStopsEndsThere) {
    const std::string head = "<UL>" + Named("A", "a.html") + "<UL>" + Named("B");
    const std::string text = head + Named("C") + "</UL>" + Named("D") + "</UL>";
    for (const size_t slice : {size_t(1), size_t(7), size_t(4096)}) {
        SeparateBook whole;
        // The expected result is the parse of the head alone, including whether it succeeds.
        const bool wholeOk = Parse(whole.book, head);

        SeparateBook cut;
        // The writer stops after head.size() bytes, just after item B's object.
        EXPECT_EQ(ParseArriving(cut.book, text, slice, head.size()), wholeOk) << slice;
        EXPECT_EQ(cut.Dump(), "0|0|A|/a.html\n1|10|B|-\n") << slice;
        EXPECT_EQ(cut.Dump(), whole.Dump()) << slice;
    }
}

// The object end's form is decided over the whole text: a capital one far behind the items
// decides for every item, even when it arrives long after them.
TEST_F(ContentsParserTest, ArrivingObjectEndFormWaitsForTheWholeText) {
    std::string lower = "<UL>";
    // 200 outer items, each followed by a nested list with one item: 400 items, all closed by a
    // lower-case object end.
    for (int i = 0; i < 200; ++i)
        lower += Item(Param("Name", "n" + std::to_string(i)), "</object>") + "<UL>" +
                 Item(Param("Name", "c" + std::to_string(i)), "</object>") + "</UL>";
    lower += "</UL>";
    // The only capital object end comes after the last list.
    const std::string capitalBehind = lower + "<OBJECT></OBJECT>";
    std::vector<std::string> dumps;
    for (const std::string& text : {lower, capitalBehind}) {
        SeparateBook whole;
        const bool wholeOk = Parse(whole.book, text);
        SeparateBook arriving;
        EXPECT_EQ(ParseArriving(arriving.book, text, 64), wholeOk);
        EXPECT_EQ(arriving.Dump(), whole.Dump());
        EXPECT_EQ(whole.slot->size(), 400u);
        dumps.push_back(whole.Dump());
    }
    // Without the capital every item is read with its own end and the nested ones go a level
    // down; with it, the first item's object runs to the very end and holds every name.
    EXPECT_NE(dumps[0], dumps[1]);
}

// Values and names that run up to and past slice ends, at every offset: each arriving parse
// equals the whole one.
TEST_F(ContentsParserTest, ArrivingLongValuesAtEverySliceOffset) {
    std::string text = "<UL>";
    for (int i = 0; i < 40; ++i) {
        // Name lengths reach 599 and Local lengths 699, so many values pass the 512-byte working
        // buffer; i = 0 gives an empty name. A list opens after each i with i % 7 == 3 and closes
        // after each with i % 7 == 6; the one opened at i = 38 ends with the final "</UL>".
        text += Item(Param("Name", std::string(size_t(i * 17 % 600), char('a' + i % 26))) +
                     Param("Local", std::string(size_t(i * 31 % 700), 'p') + ".html") +
                     Param("ImageNumber", std::to_string(i)));
        if (i % 7 == 3)
            text += "<UL>";
        if (i % 7 == 6)
            text += "</UL>";
    }
    text += "</UL>";
    ASSERT_TRUE(Parse(text));
    const std::string expected = Dump();
    ASSERT_EQ(slot->size(), 40u);
    // Slices of 511 and 534 bytes put slice ends near the working buffer's size at shifting
    // offsets.
    for (const size_t slice : {size_t(1), size_t(2), size_t(13), size_t(511), size_t(534)}) {
        SeparateBook arriving;
        ASSERT_TRUE(ParseArriving(arriving.book, text, slice)) << slice;
        EXPECT_EQ(arriving.Dump(), expected) << slice;
    }
}

// Hostile nesting arriving in slices still ends without running the stack out.
TEST_F(ContentsParserTest, ArrivingHostileNestingEnds) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<UL>";
    // The parse fails before adding anything, however the 200000 list starts arrive.
    EXPECT_FALSE(ParseArriving(book, text, 4096));
    EXPECT_TRUE(slot->empty());
}

TEST_F(ContentsParserTest, ObjectEndFormIsChosenPerText) {
    // A capital object end anywhere makes lower-case ends no end at all, so A's object never
    // closes and the parse fails.
    ASSERT_FALSE(Parse("<OBJECT></OBJECT><UL>" + Item(Param("Name", "A"), "</object>") + "</UL>"));
    EXPECT_TRUE(book.m_upperCaseObjectEnd);
    // The next text has no capital end and reads lower-case ends again, so the choice does not
    // carry over from the earlier parse.
    ASSERT_TRUE(Parse("<UL>" + Item(Param("Name", "B"), "</object>") + "</UL>"));
    EXPECT_FALSE(book.m_upperCaseObjectEnd);
    EXPECT_EQ(Dump(), "0|0|B|-\n");
}

TEST_F(ContentsParserTest, ItemListFollowsTreeInPreorder) {
    ASSERT_TRUE(Parse("<UL>" + Named("A") + "<UL>" + Named("A1") + "<UL>" + Named("A1a") + "</UL>" +
                      Named("A2") + "</UL>" + Named("B") + "<UL>" + Named("B1") + "</UL></UL>"));
    ASSERT_EQ(tree.Count(), 6);
    // Walk the tree depth first and compare with the list.
    TocItemList preorder;
    // Seeded in reverse so the first child is popped first. Each popped item pushes its own
    // children the same way, which gives depth-first preorder.
    std::vector<TocItemHandle> stack(tree.Children(kTocRoot).rbegin(),
                                     tree.Children(kTocRoot).rend());
    while (!stack.empty()) {
        const TocItemHandle h = stack.back();
        stack.pop_back();
        preorder.push_back(h);
        stack.insert(stack.end(), tree.Children(h).rbegin(), tree.Children(h).rend());
    }
    EXPECT_EQ(*slot, preorder);
    EXPECT_EQ(tree.GetItem(tree.Children(kTocRoot)[1])->text, "B");
    const TocItemHandle a1 = tree.Children(tree.Children(kTocRoot)[0])[0];
    EXPECT_EQ(tree.GetItem(a1)->text, "A1");
    EXPECT_EQ(tree.Depth(a1), 1);
    EXPECT_EQ(tree.GetItem(tree.Children(a1)[0])->text, "A1a");
}

TEST_F(ContentsParserTest, FailedAddItemEndsParseWithOutOfMemory) {
    // The failing tree passes the first two adds through to tree and fails the third.
    CFailingContentsTree failing(tree, 2);
    CChmBook failingBook(failing, slot);
    EXPECT_FALSE(Parse(failingBook, "<UL>" + Named("A") + "<UL>" + Named("B") + Named("C") +
                                        "</UL>" + Named("D") + "</UL>"));
    // The failed add reports out of memory exactly once and ends the parse.
    EXPECT_EQ(services.OutOfMemoryCalls(), 1);
    // The items added before stay; no null handle enters the list.
    EXPECT_EQ(Dump(), "0|0|A|-\n1|10|B|-\n");
}

std::string Nested(int lists) {
    // Each list holds one item and opens the next list, so item i is at depth i.
    std::string text;
    for (int i = 0; i < lists; ++i)
        text += "<UL>" + Named("L" + std::to_string(i));
    for (int i = 0; i < lists; ++i)
        text += "</UL>";
    return text;
}

TEST_F(ContentsParserTest, NestingUpTo256ListsIsRead) {
    ASSERT_TRUE(Parse(Nested(256)));
    ASSERT_EQ(slot->size(), 256u);
    // 256 lists put the deepest item at depth 255.
    EXPECT_EQ(tree.Depth(slot->back()), 255);
    EXPECT_EQ(tree.GetItem(slot->back())->text, "L255");
}

TEST_F(ContentsParserTest, DeeperNestingFailsTheParse) {
    // The 257th list fails the parse, but it counts as too deep, not as out of memory. The 256
    // items before it stay.
    EXPECT_FALSE(Parse(Nested(257)));
    EXPECT_EQ(slot->size(), 256u);
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
}

TEST_F(ContentsParserTest, HostileNestingEndsWithoutRunningTheStackOut) {
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "<UL>";
    // Start tags with no items between them still stop at the depth limit, leaving nothing added.
    EXPECT_FALSE(Parse(text));
    EXPECT_TRUE(slot->empty());
}

TEST_F(ContentsParserTest, ParseListLeavesCursorOnItsEndTag) {
    const auto text =
        ExactCopy(Named("A") + "<UL>" + Named("B") + "</UL>" + Named("C") + "</uL> tail <LI>");
    const char* cursor = text.get();
    // Starts after a list start, at level 0. The parse stops on a closing tag in mixed case and
    // leaves the cursor there for the caller.
    ASSERT_TRUE(book.ParseList(cursor, kTocRoot, 0));
    EXPECT_EQ(std::string(cursor), "</uL> tail <LI>");
    EXPECT_EQ(Dump(), "0|0|A|-\n1|10|B|-\n0|0|C|-\n");
}

TEST_F(ContentsParserTest, ParseListAtTheEndLeavesCursorOnTheZero) {
    const std::string source = Named("A");
    const auto text = ExactCopy(source);
    const char* cursor = text.get();
    // Level 1 gives A picture 10 while depth follows the root parent, 0. With no end tag the
    // cursor stops on the terminating zero.
    ASSERT_TRUE(book.ParseList(cursor, kTocRoot, 1));
    EXPECT_EQ(cursor, text.get() + source.size());
    EXPECT_EQ(Dump(), "0|10|A|-\n");
}

TEST_F(ContentsParserTest, CreatesItemListWhenSlotIsEmpty) {
    // With no list in the slot, the parse creates one.
    slot.reset();
    ASSERT_TRUE(Parse("<UL>" + Named("A") + "</UL>"));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->size(), 1u);
}

TEST_F(ContentsParserTest, EmbeddedZeroEndsTheText) {
    // ExactCopy copies the zero as well, and the parser takes it as the end. B is never read, and
    // the unclosed list still parses.
    const std::string text = "<UL>" + Named("A") + std::string(1, '\0') + Named("B") + "</UL>";
    ASSERT_TRUE(Parse(text));
    EXPECT_EQ(Dump(), "0|0|A|-\n");
}

} // namespace

namespace {

// The large real book's contents, read through the book and parsed again on their own.
TEST_F(ContentsParserTest, RealBookContents) {
    if (!QFile::exists(QUILLON_LCL_CHM))
        GTEST_SKIP() << "lazarus-doc is not installed";
    ASSERT_TRUE(book.Open(QUILLON_LCL_CHM));
    ASSERT_TRUE(book.m_hasContents);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->size(), 3193u);
    EXPECT_EQ(tree.Count(), 3193);

    ReadBuffer buffer;
    // Reads the contents entry as the book read it; the same bytes are then parsed by a separate
    // book.
    ASSERT_TRUE(book.ReadEntry(book.m_contentsEntry, buffer, true));
    CMemoryContentsTree again;
    std::unique_ptr<TocItemList> againSlot = std::make_unique<TocItemList>();
    CChmBook parser(again, againSlot);
    ASSERT_TRUE(parser.ParseContents(buffer.data.get()));
    // A second parse of the same text must give the same items in the same order, at the same
    // depth.
    ASSERT_EQ(againSlot->size(), slot->size());
    int withPath = 0;
    for (size_t i = 0; i < slot->size(); ++i) {
        const CMemoryContentsTree::Item* a = tree.GetItem((*slot)[i]);
        const CMemoryContentsTree::Item* b = again.GetItem((*againSlot)[i]);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->text, b->text);
        EXPECT_EQ(a->path, b->path);
        EXPECT_EQ(tree.Depth((*slot)[i]), again.Depth((*againSlot)[i]));
        withPath += a->path.startsWith('/') ? 1 : 0;
    }
    // The 4 outer headings and 205 unit headings have no page; every class item has one.
    EXPECT_EQ(withPath, 3193 - 4 - 205);
    EXPECT_EQ(tree.Children(kTocRoot).size(), 4u);
    EXPECT_EQ(tree.GetItem(slot->front())->text, "Classes and Objects, by Unit");
    // In preorder, item 2 is the first class under the first unit. At a nested level without an
    // ImageNumber it carries picture 10.
    EXPECT_EQ(tree.GetItem((*slot)[2])->path, "/actnlist/taction.html");
    EXPECT_EQ(tree.GetItem((*slot)[2])->picture, 10);
}

} // namespace
