// How the control reads a page file's bytes and prepares the text for the widget.

#include "display/HtmlPageText.h"
#include "platform/CodePage.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace {


// Copies the string's UTF-16 code units as they lie in memory, two bytes each, with no byte-order
// mark.
QByteArray Utf16Le(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// One decoding case: the raw page bytes, the name of the book's code page used when the page
// itself decides nothing, and a fragment the decoded text must contain.
struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QByteArray bookCodePage;
    QString text; // what must be in the decoded page
};

class DecodePageTest : public ::testing::TestWithParam<DecodeCase> {};

// Only containment is checked, so markup around the fragment never matters; on failure the whole
// decoded page is printed.
TEST_P(DecodePageTest, DecodesThePageText) {
    const CCodePage book(GetParam().bookCodePage);
    const QString text = DecodePage(GetParam().bytes, book);
    EXPECT_TRUE(text.contains(GetParam().text)) << text.toStdString();
}

// A byte-order mark wins even over a differing book page, a charset meta wins over the book page,
// and an unknown charset or no meta falls back to it. A meta after 20000 leading spaces is not
// seen, so its UTF-8 bytes are read in CP1252 as two characters, one per byte.
INSTANTIATE_TEST_SUITE_P(
    Charsets, DecodePageTest,
    ::testing::Values(
        DecodeCase{"MetaUtf8", "<meta charset=\"utf-8\"><p>caf\xc3\xa9</p>", "CP1252",
                   QStringLiteral("caf\u00e9")},
        DecodeCase{"HttpEquivShiftJis",
                   "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">"
                   "<p>\x93\xfa\x96\x7b</p>",
                   "CP1252", QStringLiteral("\u65e5\u672c")},
        DecodeCase{"MetaWindows1251",
                   "<meta http-equiv=content-type content='text/html; "
                   "charset=windows-1251'><p>\xcf\xf0\xe8</p>",
                   "CP1252", QStringLiteral("\u041f\u0440\u0438")},
        DecodeCase{"MetaGb2312ReadAsGbk", "<meta charset=gb2312><p>\xd6\xd0\x81\x40</p>", "CP1252",
                   QStringLiteral("\u4e2d\u4e02")},
        DecodeCase{"UnknownCharsetFallsToTheBook", "<meta charset=\"x-nothing\"><p>\xe9</p>",
                   "CP1252", QStringLiteral("\u00e9")},
        DecodeCase{"NoMetaBookCodePage", "<p>\xcf\xf0\xe8</p>", "CP1251",
                   QStringLiteral("\u041f\u0440\u0438")},
        DecodeCase{"TwoByteWithoutMark",
                   Utf16Le(QStringLiteral("<hmtl><img src=\"/t/\u4e2d.jpg\">")), "CP1252",
                   QStringLiteral("<img src=\"/t/\u4e2d.jpg\">")},
        DecodeCase{"Utf16LeMark", "\xff\xfe" + Utf16Le(QStringLiteral("<p>\u00e9</p>")), "CP1252",
                   QStringLiteral("<p>\u00e9</p>")},
        DecodeCase{"Utf8Mark", "\xef\xbb\xbf<p>\xc3\xa9</p>", "CP1251",
                   QStringLiteral("<p>\u00e9</p>")},
        DecodeCase{"MetaPastTheWindowIgnored",
                   QByteArray(20000, ' ') + "<meta charset=utf-8><p>\xc3\xa9</p>", "CP1252",
                   QStringLiteral("\u00c3\u00a9")}),
    CaseName());

// The name comes lower-cased from a charset attribute or from charset inside a content value, past
// spaces and quotes. Only meta tags are searched, a meta without a charset does not end the
// search, and a value or tag cut off by the end of input yields an empty string.
TEST(DeclaredCharset, ReadsEitherFormAndStopsAtTheTag) {
    EXPECT_EQ(DeclaredCharset("<meta charset=UTF-8>"), "utf-8");
    EXPECT_EQ(DeclaredCharset("<meta content=\"text/html;charset= 'big5'\" http-equiv=x>"), "big5");
    EXPECT_EQ(DeclaredCharset("<meta name=x><p>charset=utf-8</p>"), "");
    EXPECT_EQ(DeclaredCharset("<meta name=x><meta charset=koi8-r>"), "koi8-r");
    EXPECT_EQ(DeclaredCharset("<meta charset="), "");
    EXPECT_EQ(DeclaredCharset("<meta"), "");
}

// Only even-length two-byte text passes; the same text with one extra byte, all zero bytes and
// empty input fail.
TEST(LooksLikeUtf16Le, OnlyTwoByteText) {
    EXPECT_TRUE(LooksLikeUtf16Le(Utf16Le(QStringLiteral("<hmtl>"))));
    EXPECT_FALSE(LooksLikeUtf16Le("<html>"));
    EXPECT_FALSE(LooksLikeUtf16Le(Utf16Le(QStringLiteral("<hmtl>")) + "x"));
    EXPECT_FALSE(LooksLikeUtf16Le(QByteArray(8, '\0')));
    EXPECT_FALSE(LooksLikeUtf16Le(""));
}

// Only the five named references and decimal or hexadecimal numbers, with x or X, are replaced;
// unknown names, a bare ampersand, zero, a surrogate, a number past the Unicode range, a reference
// without its semicolon and percent escapes stay as written.
TEST(DecodeAttributeValue, ReplacesReferencesAndKeepsTheRest) {
    EXPECT_EQ(DecodeAttributeValue(u"a&amp;b&lt;&gt;&quot;&apos;"), QStringLiteral("a&b<>\"'"));
    EXPECT_EQ(DecodeAttributeValue(u"&#233;&#xE9;&#X4E2D;"), QStringLiteral("\u00e9\u00e9\u4e2d"));
    EXPECT_EQ(DecodeAttributeValue(u"&copy; & &#0; &#xD800; &#99999999; &amp"),
              QStringLiteral("&copy; & &#0; &#xD800; &#99999999; &amp"));
    EXPECT_EQ(DecodeAttributeValue(u"%20 plain"), QStringLiteral("%20 plain"));
}

// The loader knows only good.css; every other href yields an empty string.
PreparedPage Prepare(const QString& text) {
    return PreparePage(text, [](const QString& href) {
        return href == u"good.css" ? QStringLiteral("p { color: red }") : QString();
    });
}

// Each img src and a href, in any letter case, with spaces or a newline around the equals sign,
// quoted or not, becomes a double-quoted PictureName or LinkName, counted separately from zero in
// document order; tags without the attribute and all other attributes are left as they are.
TEST(PreparePage, PicturesAndLinksGetStandInNamesInOrder) {
    const PreparedPage page = Prepare(QStringLiteral(
        "<p><IMG SRC=\"a.gif\" alt='x'><a href=b.htm>b</a><img\nsrc = 'c d.png'/>"
        "<a name=n>n</a><img alt=nosrc><A HREF=\"#e\">e</A></p>"));
    EXPECT_EQ(page.pictures, (QStringList{"a.gif", "c d.png"}));
    EXPECT_EQ(page.links, (QStringList{"b.htm", "#e"}));
    EXPECT_EQ(page.html,
              QStringLiteral("<p><IMG SRC=\"%1\" alt='x'><a href=\"%2\">b</a><img\nsrc = \"%3\"/>"
                             "<a name=n>n</a><img alt=nosrc><A HREF=\"%4\">e</A></p>")
                  .arg(PictureName(0), LinkName(0), PictureName(1), LinkName(1)));
    // Besides reversing PictureName, PictureIndex gives -1 for a link name or an ordinary path, so
    // a link name is not taken for a picture.
    EXPECT_EQ(PictureIndex(PictureName(1)), 1);
    EXPECT_EQ(LinkIndex(LinkName(1)), 1);
    EXPECT_EQ(PictureIndex(LinkName(1)), -1);
    EXPECT_EQ(PictureIndex(QStringLiteral("a.gif")), -1);
}

// Nothing inside a comment, script, style or textarea is scanned, so only r.gif, outside all of
// them, is recorded.
TEST(PreparePage, CommentsScriptsAndStylesAreLeftAlone) {
    const QString text = QStringLiteral(
        "<!-- <img src=\"c.gif\"> --><script>var s = '<img src=\"s.gif\">';</script>"
        "<style>/* <a href=x> */</style><textarea><img src=t.gif></textarea><img src=\"r.gif\">");
    const PreparedPage page = Prepare(text);
    EXPECT_EQ(page.pictures, QStringList{"r.gif"});
    EXPECT_TRUE(page.links.isEmpty());
}

// Only a rel of exactly stylesheet, in any letter case, is inlined. Every such href is recorded
// even when the loader returns nothing, and that link then vanishes with no style element in its
// place.
TEST(PreparePage, StyleSheetLinksBecomeStyleElements) {
    const PreparedPage page = Prepare(QStringLiteral(
        "<head><link rel=\"stylesheet\" href=\"good.css\"><link REL=StyleSheet href=bad.css>"
        "<link rel=\"alternate stylesheet\" href=\"good.css\"><link rel=icon href=good.css>"
        "</head>"));
    EXPECT_EQ(page.styleSheets, (QStringList{"good.css", "bad.css"}));
    EXPECT_EQ(page.html, QStringLiteral(
                             "<head><style type=\"text/css\">p { color: red }</style>"
                             "<link rel=\"alternate stylesheet\" href=\"good.css\">"
                             "<link rel=icon href=good.css></head>"));
}

// The sheet's own closing tag is escaped as <\/style>, so the element ends only at the tag
// PreparePage adds, and the img inside the sheet is not recorded.
TEST(PreparePage, ASheetCannotCloseItsElement) {
    const PreparedPage page = PreparePage(QStringLiteral("<link rel=stylesheet href=x.css><p>"),
                                          [](const QString&) {
                                              return QStringLiteral("p{}</style><img src=a.gif>");
                                          });
    EXPECT_EQ(page.html,
              QStringLiteral("<style type=\"text/css\">p{}<\\/style><img src=a.gif></style><p>"));
    EXPECT_TRUE(page.pictures.isEmpty());
}

// An unfinished tag, comment or script, or a < that opens no tag, leaves the whole text unchanged,
// even after a complete tag such as <p>.
TEST(PreparePage, BrokenMarkupEndsTheScanWithTheRestAsItIs) {
    for (const QString& text :
         {QStringLiteral("<p>a<img src=\"never closed"), QStringLiteral("<p><img src="),
          QStringLiteral("<!-- open"), QStringLiteral("<script>x"), QStringLiteral("<"),
          QStringLiteral("a < b <3 <img"), QStringLiteral("</p")}) {
        const PreparedPage page = Prepare(text);
        EXPECT_EQ(page.html, text);
        EXPECT_TRUE(page.pictures.isEmpty());
    }
}

} // namespace

namespace {

QString Repeat(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Twenty tables nest in one another and one more stands after them; the nest keeps eight tables,
// so together with the last one nine of each tag survive.
TEST(PreparePage, TablesNestedTooDeepLoseTheirMarkupNotTheirText) {
    const QString text = Repeat(QStringLiteral("<table><tr><td>t"), 20) + QStringLiteral("x") +
                         Repeat(QStringLiteral("</td></tr></table>"), 20) +
                         QStringLiteral("<table><tr><td>after</td></tr></table>");
    const PreparedPage page = Prepare(text);
    EXPECT_EQ(page.html.count(QStringLiteral("<table>")), 9);
    EXPECT_EQ(page.html.count(QStringLiteral("</table>")), 9);
    EXPECT_EQ(page.html.count(QStringLiteral("<td>")), 9);
    // Twelve tables dropped, each with six tag names holding a "t".
    EXPECT_EQ(page.html.count(u't'), text.count(u't') - 12 * 6);
    // The innermost x meets the eighth table's </td> because the deeper closing tags are dropped
    // too, while the table after the nest keeps all its markup.
    EXPECT_TRUE(page.html.contains(QStringLiteral("tx</td>")));
    EXPECT_TRUE(page.html.endsWith(QStringLiteral("<table><tr><td>after</td></tr></table>")));
}

// Only 200 of the 5000 nested divs keep their tags; the deep text, and the bold text after the
// nest, stay.
TEST(PreparePage, ElementsNestedTooDeepAreLeftOut) {
    const QString text = Repeat(QStringLiteral("<div class=a>"), 5000) + QStringLiteral("deep") +
                         Repeat(QStringLiteral("</div>"), 5000) + QStringLiteral("<b>after</b>");
    const PreparedPage page = Prepare(text);
    EXPECT_EQ(page.html.count(QStringLiteral("<div class=a>")), 200);
    EXPECT_EQ(page.html.count(QStringLiteral("</div>")), 200);
    EXPECT_TRUE(page.html.endsWith(QStringLiteral("deep") + Repeat(QStringLiteral("</div>"), 200) +
                                   QStringLiteral("<b>after</b>")));
}

// 3000 unclosed paragraphs in list items would pass the 200 limit if they counted as nesting, yet
// the output equals the input.
TEST(PreparePage, ParagraphsAndItemsLeftOpenDoNotCountAsNesting) {
    const QString text = QStringLiteral("<ul>") + Repeat(QStringLiteral("<li><p>item"), 3000) +
                         QStringLiteral("</ul><i>end</i>");
    EXPECT_EQ(Prepare(text).html, text);
}

} // namespace
