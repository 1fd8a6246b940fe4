/*
 * Tests for CEntryIndex, which is built over a deque of ChmEntry and then looked up by whole path
 * or by base name. Case is ignored for ASCII letters only, and a lookup returns the first entry in
 * list order with that key, or null. The lookups return pointers into the deque given to Build, so
 * each test keeps its list alive while it looks things up. A parameterised suite covers edge cases
 * on a small list, a seeded random list is checked against std::map, and the last tests cover the
 * built state, Clear, rebuilding and an empty list.
 */
#include "book/EntryIndex.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <deque>
#include <map>

namespace {

// Length defaults to 1. The zero-length cases pass 0, and the cases below expect those entries to
// be missing from base-name lookup unless the key is their whole path.
ChmEntry Entry(const QByteArray& path, uint32_t length = 1) {
    ChmEntry entry;
    entry.path = path;
    entry.length = length;
    return entry;
}

// Folds only 'A' to 'Z' and leaves every other byte alone, which matches what the NonAscii cases
// expect of the index.
QByteArray AsciiLower(QByteArray text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// The path of what was found, "(none)" for nothing.
QByteArray PathOf(const ChmEntry* entry) {
    // Turning null into text lets EXPECT_EQ compare and print a readable path either way.
    return entry ? entry->path : QByteArray("(none)");
}

// byBaseName picks FindBaseName over FindPath. expected is the found entry's path or "(none)".
struct LookupCase {
    const char* name;
    QByteArray key;
    bool byBaseName;
    QByteArray expected;
};

// Prints just the case name, so a failure names the case instead of dumping its bytes.
void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

// Long enough that LongKeyDiffersLate only differs after 300 equal bytes.
const QByteArray kLong(300, 'x');

// Order matters: "/b/Same.HTM" comes before "/a/same.htm", so base name "same.htm" finds the /b
// entry.
std::deque<ChmEntry> SmallList() {
    return {
        Entry("/Same.htm/", 0),
        Entry("/zero.htm", 0),
        Entry("/b/Same.HTM"),
        Entry("/a/same.htm"),
        Entry("/NoSlash.htm"),
        Entry("plain.htm"),
        Entry("/caf\xC3\x89.htm"), // "É" in UTF-8: its bytes have no ASCII case
        Entry("/" + kLong + "A.htm"),
        Entry("/" + kLong + "a.htm"), // the same key as the one before: never found
        Entry("/" + kLong + "b.htm"),
        Entry("/trailing/"),
    };
}

class EntryIndexLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(EntryIndexLookup, FindsTheFirstEntryWithTheKey) {
    const std::deque<ChmEntry> entries = SmallList();
    CEntryIndex index;
    index.Build(entries);
    const LookupCase& c = GetParam();
    const ChmEntry* found = c.byBaseName ? index.FindBaseName(c.key) : index.FindPath(c.key);
    EXPECT_EQ(PathOf(found), c.expected);
}

// The name generator uses each case's name, so names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Keys, EntryIndexLookup,
    testing::Values(
        LookupCase{"PathOtherCase", "/A/SAME.HTM", false, "/a/same.htm"},
        LookupCase{"PathExact", "/b/Same.HTM", false, "/b/Same.HTM"},
        LookupCase{"BaseNameIsNoPath", "same.htm", false, "(none)"},
        LookupCase{"PathPrefix", "/a/same.ht", false, "(none)"},
        LookupCase{"PathLonger", "/a/same.htmx", false, "(none)"},
        LookupCase{"BaseNameFirstInList", "SAME.htm", true, "/b/Same.HTM"},
        LookupCase{"BaseNameWithoutSlash", "plain.HTM", true, "plain.htm"},
        LookupCase{"BaseNameOfZeroLength", "zero.htm", true, "(none)"},
        LookupCase{"ZeroLengthByWholePath", "/ZERO.htm", true, "/zero.htm"},
        LookupCase{"FolderByPath", "/same.htm/", false, "/Same.htm/"},
        LookupCase{"EmptyBaseNameOfFile", "", true, "/trailing/"},
        LookupCase{"EmptyPath", "", false, "(none)"},
        LookupCase{"NonAsciiExact", "/caf\xC3\x89.htm", false, "/caf\xC3\x89.htm"},
        LookupCase{"NonAsciiNotFolded", "/caf\xC3\xA9.htm", false, "(none)"},
        LookupCase{"NonAsciiAsciiFolded", "/CAF\xC3\x89.HTM", false, "/caf\xC3\x89.htm"},
        LookupCase{"LongKeyFirstOfTwo", "/" + kLong + "a.HTM", false, "/" + kLong + "A.htm"},
        LookupCase{"LongKeyDiffersLate", "/" + kLong + "B.htm", false, "/" + kLong + "b.htm"},
        LookupCase{"LongKeyAbsent", "/" + kLong + "c.htm", false, "(none)"},
        LookupCase{"LongKeyUpperCase", "/" + QByteArray(300, 'X') + "B.HTM", false,
                   "/" + kLong + "b.htm"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// Many entries, many of them the same key in another case: every path and base name finds what a
// plain ordered map of the folded keys says is first, and keys nobody has find nothing.
TEST(EntryIndexTest, AgreesWithAMapOnManyEntries) {
    // A fixed seed makes every run build the same list.
    QRandomGenerator random(20261216);
    // '/' gives paths shared base names. sizeof minus 1 leaves out the terminating null.
    const char letters[] = "abcXYZ/._";
    std::deque<ChmEntry> entries;
    for (int i = 0; i < 6000; ++i) {
        QByteArray path("/");
        // Path bodies are 1 to 12 characters long.
        const int length = 1 + int(random.bounded(12));
        for (int k = 0; k < length; ++k)
            path += letters[random.bounded(int(sizeof letters - 1))];
        // About a quarter are upper-cased, so the same key turns up in another case.
        if (random.bounded(4) == 0)
            path = path.toUpper();
        // About one in five entries has zero length.
        entries.push_back(Entry(path, random.bounded(5) == 0 ? 0 : 1));
    }
    std::map<QByteArray, const ChmEntry*> byPath;
    std::map<QByteArray, const ChmEntry*> byBaseName;
    for (const ChmEntry& entry : entries) {
        // emplace never replaces an existing key, so each map value is the first entry in list
        // order.
        byPath.emplace(AsciiLower(entry.path), &entry); // keeps the first
        // Keys come from the index's own BaseNameKey, so this checks lookup rather than how keys
        // are made.
        byBaseName.emplace(AsciiLower(CEntryIndex::BaseNameKey(entry).toByteArray()), &entry);
    }
    // Without duplicate keys the first-wins rule would go untested.
    ASSERT_LT(byPath.size(), entries.size()); // some keys were met more than once

    CEntryIndex index;
    index.Build(entries);
    for (const auto& [key, first] : byPath) {
        EXPECT_EQ(index.FindPath(key), first) << key.constData();
        EXPECT_EQ(index.FindPath(key.toUpper()), first) << key.constData();
    }
    for (const auto& [key, first] : byBaseName)
        EXPECT_EQ(index.FindBaseName(key), first) << key.constData();
    for (int i = 0; i < 2000; ++i) {
        // '?' is never in letters, so keys such as "/17?" match no entry.
        const QByteArray absent = "/" + QByteArray::number(i) + "?";
        EXPECT_EQ(index.FindPath(absent), nullptr);
        EXPECT_EQ(index.FindBaseName(absent), nullptr);
    }
}

TEST(EntryIndexTest, FindsNothingUntilBuiltAndAfterClear) {
    const std::deque<ChmEntry> entries = SmallList();
    CEntryIndex index;
    EXPECT_FALSE(index.IsBuilt());
    EXPECT_EQ(index.FindPath("/a/same.htm"), nullptr);
    EXPECT_EQ(index.FindBaseName("plain.htm"), nullptr);

    index.Build(entries);
    EXPECT_TRUE(index.IsBuilt());
    EXPECT_NE(index.FindPath("/a/same.htm"), nullptr);

    index.Clear();
    EXPECT_FALSE(index.IsBuilt());
    EXPECT_EQ(index.FindPath("/a/same.htm"), nullptr);
    EXPECT_EQ(index.FindBaseName("plain.htm"), nullptr);
}

TEST(EntryIndexTest, RebuiltOnAnotherListFindsOnlyItsEntries) {
    const std::deque<ChmEntry> first = SmallList();
    const std::deque<ChmEntry> second = {Entry("/other.htm"), Entry("/a/SAME.htm")};
    CEntryIndex index;
    index.Build(first);
    // The second Build must drop every entry from the first list.
    index.Build(second);
    EXPECT_EQ(index.FindPath("/a/same.htm"), &second[1]);
    EXPECT_EQ(index.FindPath("/NoSlash.htm"), nullptr);
    EXPECT_EQ(index.FindBaseName("other.htm"), &second[0]);
}

TEST(EntryIndexTest, EmptyListFindsNothing) {
    const std::deque<ChmEntry> none;
    CEntryIndex index;
    index.Build(none);
    // An empty list still counts as built.
    EXPECT_TRUE(index.IsBuilt());
    EXPECT_EQ(index.FindPath(""), nullptr);
    EXPECT_EQ(index.FindBaseName("x"), nullptr);
}

} // namespace
