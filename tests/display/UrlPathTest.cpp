/*
 * Tests how paths are folded and split. NormalisePath folds parent references and drops a dot that
 * sits just before a separator. CUrlPath splits the folded path at a chosen separator into an
 * upper-cased directory and file name, and asks the file system whether the whole path is a
 * folder. CountSegments and GetSegment index the pieces between separators. Folding is checked
 * against a fixed table and against inputs long enough that rescanning after each fold would take
 * too long. It is also checked against every short text, compared with a slow version of the same
 * rules that searches again from the start.
 */
#include "display/UrlPath.h"

#include "platform/ErrorCodes.h"
#include "support/ForwardingFileSystem.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

namespace {

// Answers the status query from a table, so the outcome does not depend on the machine's disk;
// every other operation goes to the real layer. Records the paths it was asked about.
class CAttributeTable final : public CForwardingFileSystem {
public:
    // A path missing from the table returns kFileOtherError, so the dot rule decides. A hit fills
    // in only isDirectory. Every call, hit or miss, is appended to m_queried in order.
    EFileError GetAttributes(const QString& path, Attributes& attributes) override {
        m_queried.append(path);
        const auto it = m_entries.constFind(path);
        if (it == m_entries.constEnd())
            return kFileOtherError;
        attributes.isDirectory = it.value();
        return kFileOk;
    }

    void Add(const QString& path, bool isDirectory) { m_entries.insert(path, isDirectory); }
    const QStringList& Queried() const { return m_queried; }

private:
    // Keys are matched exactly and QString comparison is case-sensitive. The split queries the
    // upper-cased path, so entries must be added upper-case to be found.
    QHash<QString, bool> m_entries;
    QStringList m_queried;
};

// One row: the input, what NormalisePath must return, and the directory and file name CUrlPath
// must give with "/" as the separator.
struct PathCase {
    QString input;
    QString normalised;
    QString directory;
    QString fileName;
};

} // namespace

// The query fails for every path here, which is the usual case for archive paths.
TEST(UrlPath, SplitsArchivePathsWhenNothingIsOnDisk) {
    CAttributeTable fs;
    // The rows show these rules. The directory is upper-cased and gains a leading separator when
    // the input is relative, so "html/page.htm" gives "/HTML/". A trailing separator, or a last
    // segment with no dot, makes the whole path a directory with file name "*.*". Input with no
    // separator and no dot ("readme") is kept as it is, with an empty directory. The split works
    // on the folded path, so "/a/b/../c.htm" lands in "/A/".
    const PathCase cases[] = {
        {"/html/page.htm", "/html/page.htm", "/HTML/", "PAGE.HTM"},
        {"html/page.htm", "html/page.htm", "/HTML/", "PAGE.HTM"},
        {"page.htm", "page.htm", "/", "PAGE.HTM"},
        {"/page.htm", "/page.htm", "/", "PAGE.HTM"},
        {"readme", "readme", "", "readme"},
        {"/html/sub/", "/html/sub/", "/HTML/SUB/", "*.*"},
        {"/html/sub", "/html/sub", "/HTML/SUB", "*.*"},
        {"/html/page.htm?x=1", "/html/page.htm?x=1", "/HTML/", "PAGE.HTM?X=1"},
        {"/a//b.htm", "/a//b.htm", "/A/", "B.HTM"},
        {"//a/b.htm", "//a/b.htm", "//A/", "B.HTM"},
        {"/a/b/../c.htm", "/a/c.htm", "/A/", "C.HTM"},
        {"/a/b/../../c.htm", "/c.htm", "/", "C.HTM"},
        {"a/../c.htm", "a/c.htm", "/A/", "C.HTM"},
        {"/a/./b.htm", "/a/b.htm", "/A/", "B.HTM"},
        {"../x.htm", ".x.htm", "/", ".X.HTM"},
        {"/A/B.C.D", "/A/B.C.D", "/A/", "B.C.D"},
        {"C:/dir/f.txt", "C:/dir/f.txt", "C:/DIR/", "F.TXT"},
        {"C:", "C:", "C:", "*.*"},
        {"./", "", "", "*.*"},
        {"  ", "  ", "", "*.*"},
        {"", "", "", ""},
        // Beyond the basic table.
        {"/html/*.htm", "/html/*.htm", "/HTML/", "*.HTM"},
        {"html/page?.htm", "html/page?.htm", "/HTML/", "PAGE?.HTM"},
        {"page.htm?a=/b", "page.htm?a=/b", "PAGE.HTM?A=/B", "*.*"},
        {"/A/B./C", "/A/BC", "/A/BC", "*.*"},
        {"/a/b/c/../../../../d.htm", "/d.htm", "/", "D.HTM"},
        {"/a/b/..", "/a/b/..", "/A/B/", ".."},
        {"/a/b/../", "/a/", "/A/", "*.*"},
        {"  /a/b.htm  ", "  /a/b.htm  ", "/A/", "B.HTM"},
        {"/", "/", "/", "*.*"},
        {"//", "//", "/", "*.*"},
        // Only a to z are upper-cased: "é" stays, "ß" does not become "SS".
        {QStringLiteral(u"/café/b.htm"), QStringLiteral(u"/café/b.htm"), QStringLiteral(u"/CAFé/"),
         "B.HTM"},
        {QStringLiteral(u"/straße/maß.htm"), QStringLiteral(u"/straße/maß.htm"),
         QStringLiteral(u"/STRAßE/"), QStringLiteral(u"MAß.HTM")},
        {QStringLiteral(u"/глава/стр.htm"), QStringLiteral(u"/глава/стр.htm"),
         QStringLiteral(u"/глава/"), QStringLiteral(u"стр.HTM")},
        {QStringLiteral(u"/κεφάλαιο/σελίδα.htm"), QStringLiteral(u"/κεφάλαιο/σελίδα.htm"),
         QStringLiteral(u"/κεφάλαιο/"), QStringLiteral(u"σελίδα.HTM")},
        {QStringLiteral(u"/ǆ/ﬁ.htm"), QStringLiteral(u"/ǆ/ﬁ.htm"), QStringLiteral(u"/ǆ/"),
         QStringLiteral(u"ﬁ.HTM")},
        {QStringLiteral(u"/中文/简.html"), QStringLiteral(u"/中文/简.html"),
         QStringLiteral(u"/中文/"), QStringLiteral(u"简.HTML")},
    };
    for (const PathCase& c : cases) {
        // Labels every failure inside the loop with the row's input.
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(NormalisePath(c.input), c.normalised);
        CUrlPath path(c.input, u'/');
        EXPECT_EQ(path.GetDirectory(), c.directory);
        EXPECT_EQ(path.GetFileName(), c.fileName);
    }
}

// The name ends at the first dot and the extension keeps everything from that dot, so "B.C.D"
// gives "B" and ".C.D". A drive prefix becomes the root, upper-cased like the rest ("c:" gives
// "C:").
TEST(UrlPath, NameAndExtensionSplitAtTheFirstDot) {
    CAttributeTable fs;
    CUrlPath path(QStringLiteral("/A/B.C.D"), u'/');
    EXPECT_EQ(path.GetName(), QStringLiteral("B"));
    EXPECT_EQ(path.GetExtension(), QStringLiteral(".C.D"));
    EXPECT_EQ(path.GetRoot(), QString());

    CUrlPath drive(QStringLiteral("c:/dir/f.txt"), u'/');
    EXPECT_EQ(drive.GetRoot(), QStringLiteral("C:"));
    EXPECT_EQ(drive.GetName(), QStringLiteral("F"));
    EXPECT_EQ(drive.GetExtension(), QStringLiteral(".TXT"));
}

// An answer from the table beats the dot rule for that path. "sub.d" is a folder despite its dot,
// and "readme" is a file although it has none.
TEST(UrlPath, FileSystemAnswerOverridesTheDotRuleForThatPath) {
    CAttributeTable fs;
    fs.Add(QStringLiteral("/HTML/SUB.D"), true);
    fs.Add(QStringLiteral("/HTML/README"), false);

    CUrlPath dottedFolder(QStringLiteral("/html/sub.d"), u'/');
    EXPECT_EQ(dottedFolder.GetDirectory(), QStringLiteral("/HTML/SUB.D"));
    EXPECT_EQ(dottedFolder.GetFileName(), QStringLiteral("*.*"));

    CUrlPath plainFile(QStringLiteral("/html/readme"), u'/');
    EXPECT_EQ(plainFile.GetDirectory(), QStringLiteral("/HTML/"));
    EXPECT_EQ(plainFile.GetFileName(), QStringLiteral("README"));

    // The query is made on the whole upper-cased path, after folding.
    EXPECT_EQ(fs.Queried(),
              (QStringList{QStringLiteral("/HTML/SUB.D"), QStringLiteral("/HTML/README")}));
}

// A path with "?" or "*", a path with no separator and a blank path are all split without a query.
// The table claims the query path is a directory, yet the file name still comes from the text.
TEST(UrlPath, WildcardOrQuerySkipsTheFileSystem) {
    CAttributeTable fs;
    fs.Add(QStringLiteral("/HTML/PAGE.HTM?X=1"), true);
    CUrlPath query(QStringLiteral("/html/page.htm?x=1"), u'/');
    CUrlPath wildcard(QStringLiteral("/html/*"), u'/');
    CUrlPath bare(QStringLiteral("readme"), u'/');
    CUrlPath blank(QStringLiteral("   "), u'/');
    EXPECT_TRUE(fs.Queried().isEmpty()) << fs.Queried().join(u',').toStdString();
    EXPECT_EQ(query.GetFileName(), QStringLiteral("PAGE.HTM?X=1"));
    EXPECT_EQ(wildcard.GetDirectory(), QStringLiteral("/HTML/"));
    EXPECT_EQ(wildcard.GetFileName(), QStringLiteral("*"));
}

// The separator is a parameter. With a backslash, splitting and upper-casing behave as they do
// with "/".
TEST(UrlPath, AnySeparatorCharacterSplits) {
    CAttributeTable fs;
    CUrlPath path(QStringLiteral("\\html\\page.htm"), u'\\');
    EXPECT_EQ(path.GetDirectory(), QStringLiteral("\\HTML\\"));
    EXPECT_EQ(path.GetFileName(), QStringLiteral("PAGE.HTM"));
    // Folding knows only "/": a backslash path keeps its parent references.
    EXPECT_EQ(NormalisePath(QStringLiteral("\\a\\..\\b")), QStringLiteral("\\a\\..\\b"));
}

// Worked example: "/a/.../b" contains no "/../", so only the dot-before-separator rule acts. It
// turns ".../" into "..", giving "/a/..b". A final "/.." with no separator after it is never
// folded.
TEST(UrlPath, NormaliseFoldsParentsLeftToRight) {
    const struct {
        const char* input;
        const char* output;
    } cases[] = {
        {"/../C", "/C"},
        {"A/../C", "A/C"},
        {"/../../x", "/x"},
        {"../../x", ".x"},
        {"/a/../../b", "/b"},
        {"x/a/../../b", "x/b"},
        {"/a/b/c/../d/../../e", "/a/e"},
        {"/a/.../b", "/a/..b"},
        {"/a/..../b", "/a/...b"},
        {"/a/./../b", "/a/b"},
        {"/a/../", "/"},
        {"/..", "/.."},
        {"...//", "../"},
        {".//", "/"},
        {"././", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalisePath(QString::fromLatin1(c.input)), QString::fromLatin1(c.output))
            << c.input;
}

// CountSegments is the number of separators plus one, so "" gives 1 and "/a//b" gives 4.
// GetSegment returns the text between separators, which is empty for adjacent ones. It returns an
// empty string for a negative index or for one past the last segment: "/a//bc/" has five segments,
// so indices 5 and 6 give "".
TEST(UrlPath, SegmentsCountAndIndex) {
    EXPECT_EQ(CountSegments(QString(), u'/'), 1);
    EXPECT_EQ(CountSegments(QStringLiteral("/"), u'/'), 2);
    EXPECT_EQ(CountSegments(QStringLiteral("/a//b"), u'/'), 4);
    EXPECT_EQ(CountSegments(QStringLiteral("abc"), u'/'), 1);

    const QString text = QStringLiteral("/a//bc/");
    const QStringList expected{"", "a", "", "bc", "", "", ""};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(GetSegment(text, u'/', i), expected[i]) << i;
    EXPECT_EQ(GetSegment(text, u'/', -1), QString());
    EXPECT_EQ(GetSegment(QString(), u'/', 0), QString());
    EXPECT_EQ(GetSegment(QStringLiteral("abc"), u'/', 0), QStringLiteral("abc"));
}

TEST(UrlPath, HostileLengthsEndAndStayLinear) {
    CAttributeTable fs;
    // A long run of parent references folds down to the root without rescanning the whole text
    // for every fold.
    QString deep;
    // 100000 "/seg" segments followed by 100000 "/.." fold pair by pair back to the root, leaving
    // "/end.htm".
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("/seg");
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("/..");
    deep += QStringLiteral("/end.htm");
    EXPECT_EQ(NormalisePath(deep), QStringLiteral("/end.htm"));
    CUrlPath folded(deep, u'/');
    EXPECT_EQ(folded.GetDirectory(), QStringLiteral("/"));
    EXPECT_EQ(folded.GetFileName(), QStringLiteral("END.HTM"));

    // More parents than segments: the extra ones lose their dots one by one.
    QString up = QStringLiteral("/a");
    for (int i = 0; i < 50000; ++i)
        up += QStringLiteral("/..");
    up += QStringLiteral("/b.htm");
    EXPECT_EQ(NormalisePath(up), QStringLiteral("/b.htm"));

    QString many;
    for (int i = 0; i < 200000; ++i)
        many += QStringLiteral("d/");
    many += QStringLiteral("f.htm");
    CUrlPath wide(many, u'/');
    EXPECT_EQ(wide.GetFileName(), QStringLiteral("F.HTM"));
    // Worked example: the directory is the input minus "f.htm" (5 characters) plus the "/" added
    // to a relative path, hence size - 5 + 1.
    EXPECT_EQ(wide.GetDirectory().size(), many.size() - 5 + 1);
    EXPECT_EQ(CountSegments(many, u'/'), 200001);

    // A dot is dropped only when a separator follows it, so 300000 bare dots come back unchanged,
    // while "./" repeated folds to nothing.
    QString dots(300000, u'.');
    EXPECT_EQ(NormalisePath(dots), dots);
    QString dotSlash;
    for (int i = 0; i < 100000; ++i)
        dotSlash += QStringLiteral("./");
    EXPECT_EQ(NormalisePath(dotSlash), QString());
}

namespace {

// The folding rules done the slow, literal way: search again from the start after every fold.
QString NormaliseLiterally(QString s) {
    for (;;) {
        const qsizetype a = s.indexOf(QStringLiteral("/../"));
        if (a < 0)
            break;
        // Walks back from the found "/../" to the separator before the segment it follows. That
        // separator, the segment and the two dots are then removed, so "/a/b/../c" loses "/b/.."
        // and becomes "/a/c".
        qsizetype i = a - 1;
        while (i >= 0 && s[i] != u'/')
            --i;
        // With no earlier separator there is no segment to consume, so only "/.." goes: "a/../c"
        // becomes "a/c" and "/../C" becomes "/C".
        if (i >= 0)
            s.remove(i, a + 3 - i);
        else
            s.remove(a, 3);
    }
    QString out;
    // Second pass: a dot directly before a separator is dropped together with that separator, so
    // "../x.htm" becomes ".x.htm".
    for (qsizetype k = 0; k < s.size(); ++k) {
        if (s[k] == u'.' && k + 1 < s.size() && s[k + 1] == u'/')
            ++k;
        else
            out.append(s[k]);
    }
    return out;
}

} // namespace

// Every text of up to eight characters over "/", "." and "a" folds as the literal rules say.
TEST(UrlPath, NormaliseAgreesWithTheLiteralRulesOnEveryShortText) {
    // Each code is read in base 3, lowest digit first, to pick one character per position. The
    // 3^length codes cover every text of that length.
    const QChar alphabet[] = {u'/', u'.', u'a'};
    int checked = 0;
    for (int length = 0; length <= 8; ++length) {
        int total = 1;
        for (int k = 0; k < length; ++k)
            total *= 3;
        for (int code = 0; code < total; ++code) {
            QString text;
            for (int k = 0, c = code; k < length; ++k, c /= 3)
                text.append(alphabet[c % 3]);
            const QString expected = NormaliseLiterally(text);
            // ASSERT stops at the first mismatch instead of logging thousands of failures that
            // follow from it.
            ASSERT_EQ(NormalisePath(text), expected) << text.toStdString();
            ++checked;
        }
    }
    // 1 + 3 + 9 + ... + 6561 = (3^9 - 1) / 2 = 9841, so every length from 0 to 8 was fully
    // enumerated.
    EXPECT_EQ(checked, 9841);
}
