/*
 * Table-driven tests of how the book view turns a link target into something shown, judged against
 * whatever topic is already on show. The cases cover relative paths, "../" steps, anchors, "%XX"
 * escapes, other archives, pictures and web addresses. Most tests follow the same pattern. They
 * may first show a topic to fix m_strTopicPath, then snapshot the page file, history and navigate
 * count. Next they call ShowTopic, ShowContentsItem or LoadInlineImage, and compare against the
 * snapshots to tell what changed. ShowTopic returns 1 in every case here except the unreadable
 * entry, which returns 0 and raises a message box.
 */
#include "BookViewTest.h"
#include "support/CaseNames.h"

namespace {

// The three outcomes a row can expect: no change, an HTML page written and navigated to, or a
// picture written and shown through a separate image page.
enum class EShown { Nothing, Page, Image };

struct LinkRow {
    const char* name;
    // Also decides the folder a relative target is resolved against.
    const char* onShow; // topic shown first ("/" for none)
    // Passed to ShowTopic exactly as written, escapes and anchor included.
    const char* target;
    EShown shown;
    const char* topicPath; // m_strTopicPath afterwards
    QByteArray content;    // marker in the page, or the picture's bytes
    // Expected fragment of the navigated URL and of the new history item; "" means the URL carries
    // no "#".
    const char* anchor;
};

class ShowTopicTest : public BookViewTest, public ::testing::WithParamInterface<LinkRow> {};

TEST_P(ShowTopicTest, ResolvesFindsAndShows) {
    const LinkRow& row = GetParam();
    if (QString(row.onShow) != "/") {
        ASSERT_EQ(m_view->ShowTopic(row.onShow), 1);
    }
    // Snapshots are taken after the setup show, so only the target's own effects are measured.
    const QString pageBefore = m_view->m_strPageFile;
    const qsizetype historyBefore = m_view->m_history.size();
    const int navigationsBefore = m_control.Count(kHtmlNavigate);

    EXPECT_EQ(m_view->ShowTopic(row.target), 1);

    // The resolved path keeps the folder of the current topic; againstFolder shows that this
    // folder comes back upper-cased ("/html/a.htm" + "index.htm" gives "/HTML/index.htm") while
    // the file name keeps its case.
    EXPECT_EQ(m_view->m_strTopicPath, QString(row.topicPath));
    switch (row.shown) {
    // A target that resolves to nothing leaves the previous page, its file and the history as they
    // were.
    case EShown::Nothing:
        EXPECT_EQ(m_control.Count(kHtmlNavigate), navigationsBefore);
        EXPECT_EQ(m_view->m_strPageFile, pageBefore);
        EXPECT_EQ(m_view->m_history.size(), historyBefore);
        break;
    // A page adds exactly one history item, holding the resolved path, the anchor and the entry
    // now current.
    case EShown::Page: {
        EXPECT_TRUE(m_view->m_strImagePageFile.isEmpty());
        EXPECT_TRUE(m_view->m_strPageFile.endsWith(".html"));
        EXPECT_TRUE(Shown().contains(row.content)) << Shown().constData();
        const QString anchor = row.anchor;
        EXPECT_EQ(LastUrl(), "file://" + m_view->m_strPageFile +
                                 (anchor.isEmpty() ? QString() : "#" + anchor));
        ASSERT_EQ(m_view->m_history.size(), historyBefore + 1);
        const HistoryItem& item = m_view->m_history.back();
        EXPECT_EQ(item.strPath, QString(row.topicPath));
        EXPECT_EQ(item.strAnchor, anchor);
        EXPECT_EQ(item.pEntry, m_view->m_pCurrentEntry);
        // The new item sits at index historyBefore, the end of the history, so showing a page
        // moves the history cursor to it.
        EXPECT_EQ(m_view->CurrentHistoryIndex(), int(historyBefore));
        break;
    }
    // The page file holds the picture's raw bytes, while the control navigates to the image page
    // instead; pictures add no history item.
    case EShown::Image:
        EXPECT_EQ(ReadWholeFile(m_view->m_strPageFile), row.content);
        EXPECT_EQ(LastUrl(), "file://" + m_view->m_strImagePageFile);
        EXPECT_EQ(m_view->m_history.size(), historyBefore);
        break;
    }
    // No row in this table reaches the browser or raises a message box.
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// escapesInOrder decodes "%20" and "%2E" in the path and turns "&amp;lt;" into "&lt;" in the
// anchor. capitalJpgIsAPage shows that an upper-case ".JPG" is written as a page even though its
// bytes are a picture's. missing and escapedSlashStays find no entry and keep the earlier topic
// path.
INSTANTIATE_TEST_SUITE_P(
    Links, ShowTopicTest,
    ::testing::Values(
        LinkRow{"againstRoot", "/", "index.htm", EShown::Page, "/index.htm", "root", ""},
        LinkRow{"againstFolder", "/html/a.htm", "index.htm", EShown::Page, "/HTML/index.htm",
                "html-index", ""},
        LinkRow{"parentOfFolder", "/html/a.htm", "../b.htm", EShown::Page, "/b.htm", "b", ""},
        LinkRow{"absoluteUnchanged", "/html/a.htm", "/b.htm", EShown::Page, "/b.htm", "b", ""},
        LinkRow{"baseNameFallbackTakesFirst", "/", "/html/only.htm", EShown::Page, "/html/only.htm",
                "aa-only", ""},
        LinkRow{"otherArchive", "/", "other.chm::/topic.htm", EShown::Page,
                "/other.chm::/topic.htm", "sub-topic", ""},
        LinkRow{"pageAndAnchor", "/", "b.htm#sec2", EShown::Page, "/b.htm", "b", "sec2"},
        LinkRow{"escapedSpace", "/", "my%20page.htm", EShown::Page, "/my page.htm", "my-page", ""},
        LinkRow{"escapesInOrder", "/", "my%20page%2Ehtm#a&amp;lt;", EShown::Page, "/my page.htm",
                "my-page", "a&lt;"},
        LinkRow{"escapedSlashStays", "/html/a.htm", "my%2fpage.htm", EShown::Nothing, "/html/a.htm",
                "", ""},
        LinkRow{"missing", "/b.htm", "missing.htm", EShown::Nothing, "/b.htm", "", ""},
        LinkRow{"picture", "/", "pics/x.jpg", EShown::Image, "/pics/x.jpg", "JPEGBYTES", ""},
        LinkRow{"pictureFromFolder", "/html/a.htm", "../pics/map.gif", EShown::Image,
                "/pics/map.gif", "GIF89a", ""},
        LinkRow{"capitalJpgIsAPage", "/", "X.JPG", EShown::Page, "/X.JPG", "JPEGBYTES", ""}),
    CaseName());

// The page count stays the same because no new page file is written. The jump still records a
// history item for the same entry, with the anchor.
TEST_F(BookViewTest, AnchorAloneJumpsWithinThePageOnShow) {
    ASSERT_EQ(m_view->ShowTopic("html/a.htm"), 1);
    const QString page = m_view->m_strPageFile;
    const int count = m_view->m_nPageCount;
    EXPECT_EQ(m_view->ShowTopic("#sec2"), 1);
    EXPECT_EQ(LastUrl(), "file://" + page + "#sec2");
    EXPECT_EQ(m_view->m_nPageCount, count);
    ASSERT_EQ(m_view->m_history.size(), 2u);
    const HistoryItem& item = m_view->m_history.back();
    EXPECT_EQ(item.pEntry, Entry("/html/a.htm"));
    EXPECT_EQ(item.strPath, "/html/a.htm");
    EXPECT_EQ(item.strAnchor, "sec2");
    // A lone "#" has an empty anchor and is still a jump to the page's top.
    EXPECT_EQ(m_view->ShowTopic("#"), 1);
    EXPECT_EQ(LastUrl(), "file://" + page + "#");
}

// Both the empty-history case and the picture case return 1, so the caller sees no failure.
TEST_F(BookViewTest, AnchorAloneWithNoPageOnShowDoesNothing) {
    EXPECT_EQ(m_view->ShowTopic("#sec2"), 1);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
    EXPECT_TRUE(m_view->m_history.empty());
    // Nor while a picture is on show: there is no page to jump in.
    ASSERT_EQ(m_view->ShowTopic("pics/x.jpg"), 1);
    // Counted after the picture show, which itself leaves the history empty.
    const int navigations = m_control.Count(kHtmlNavigate);
    EXPECT_EQ(m_view->ShowTopic("#sec2"), 1);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), navigations);
    EXPECT_TRUE(m_view->m_history.empty());
}

// The topic path keeps its initial "/" since nothing resolved.
TEST_F(BookViewTest, EmptyTargetShowsNothing) {
    EXPECT_EQ(m_view->ShowTopic(""), 1);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
    EXPECT_EQ(m_view->m_strTopicPath, "/");
}

// The fullSize link shows the picture with Fit to Window turned off and m_bRestoreFit set. The
// next show turns Fit back on, clears the flag and deletes the image page. m_nToggles reaching 2
// counts the one toggle off and the one toggle back on.
TEST_F(BookViewTest, FullSizePictureSwitchesFitToWindowOffUntilTheNextShow) {
    ASSERT_TRUE(m_frame.m_bFitToWindow);
    EXPECT_EQ(m_view->ShowTopic("javascript:fullSize('pics/map.gif')"), 1);
    EXPECT_FALSE(m_frame.m_bFitToWindow);
    EXPECT_TRUE(m_view->m_bRestoreFit);
    EXPECT_EQ(m_view->m_strTopicPath, "/pics/map.gif");
    EXPECT_EQ(ReadWholeFile(m_view->m_strPageFile), "GIF89a");
    const QString imagePage = m_view->m_strImagePageFile;
    ASSERT_TRUE(QFile::exists(imagePage));

    EXPECT_EQ(m_view->ShowTopic("index.htm"), 1);
    EXPECT_TRUE(m_frame.m_bFitToWindow);
    EXPECT_FALSE(m_view->m_bRestoreFit);
    EXPECT_EQ(m_frame.m_nToggles, 2);
    EXPECT_FALSE(QFile::exists(imagePage));
    EXPECT_TRUE(m_view->m_strImagePageFile.isEmpty());

    // Fit to Window already off: the picture leaves it so, and the next show does not touch it.
    m_frame.m_bFitToWindow = false;
    EXPECT_EQ(m_view->ShowTopic("javascript:fullSize('pics/map.gif')"), 1);
    EXPECT_EQ(m_view->ShowTopic("index.htm"), 1);
    EXPECT_FALSE(m_frame.m_bFitToWindow);
    // The count stays at 2, so neither show toggled the frame when Fit was already off.
    EXPECT_EQ(m_frame.m_nToggles, 2);
}

// Fit to Window is turned off even though the picture is absent from the book. It is restored even
// when the next target also finds nothing.
TEST_F(BookViewTest, FullSizeThenUnknownTargetStillRestoresAtTheNextShow) {
    EXPECT_EQ(m_view->ShowTopic("javascript:fullSize('nothing.gif')"), 1);
    EXPECT_FALSE(m_frame.m_bFitToWindow);
    EXPECT_EQ(m_view->ShowTopic("missing.htm"), 1);
    EXPECT_TRUE(m_frame.m_bFitToWindow);
}

struct WebRow {
    const char* name;
    const char* target;
    // Compared against QUrl::toEncoded of what was handed on.
    const char* opened; // as encoded for the browser; "" when the browser must not be asked
};

class WebLinkTest : public BookViewTest, public ::testing::WithParamInterface<WebRow> {};

// b.htm is shown first so there is a topic and one history item to stay unchanged. Clearing the
// control's record makes any navigation caused by the target visible.
TEST_P(WebLinkTest, OnlyAbsoluteWebAddressesReachTheBrowser) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    m_control.Clear();
    EXPECT_EQ(m_view->ShowTopic(GetParam().target), 1);
    const QString opened = GetParam().opened;
    if (opened.isEmpty()) {
        EXPECT_TRUE(m_opened.isEmpty());
    } else {
        ASSERT_EQ(m_opened.size(), 1);
        EXPECT_EQ(QString::fromLatin1(m_opened[0].toEncoded()), opened);
    }
    // Nothing in the book matches these, so nothing else changes either way.
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
    EXPECT_EQ(m_view->m_strTopicPath, "/b.htm");
    EXPECT_EQ(m_view->m_history.size(), 1u);
}

// Schemes and hosts are compared without case and lower-cased on the way out. A web address buried
// in a file URL's anchor, a path's query or a store URL is not one. Neither is a leading space, a
// missing or empty host, a space in the host, "ftp" or a scheme without "//".
INSTANTIATE_TEST_SUITE_P(
    Links, WebLinkTest,
    ::testing::Values(
        WebRow{"http", "http://example.com/a.html", "http://example.com/a.html"},
        WebRow{"https", "https://example.com/", "https://example.com/"},
        WebRow{"fullSizeWebPicture", "javascript:fullSize('http://example.com/p.gif')",
               "http://example.com/p.gif"},
        WebRow{"fileUrlWithWebAnchor", "file:///usr/bin/xterm#http://example.com", ""},
        WebRow{"pathWithWebQuery", "/usr/bin/xterm?http://example.com", ""},
        WebRow{"storeUrlWithWebPath", "mk:@MSITStore:x.chm::/http://example.com/z.htm", ""},
        WebRow{"leadingSpace", " http://example.com/", ""}, WebRow{"noHost", "http://", ""},
        WebRow{"ftp", "ftp://example.com/z.htm", ""},
        // Spelled carelessly, still web addresses, handed on properly encoded.
        WebRow{"space", "http://example.com/a b/index.htm", "http://example.com/a%20b/index.htm"},
        WebRow{"bar", "http://example.com/find?q=a|b&x=index.htm",
               "http://example.com/find?q=a%7Cb&x=index.htm"},
        WebRow{"upperCaseSchemeAndBraces", "HTTPS://Example.COM/{x}^y",
               "https://example.com/%7Bx%7D%5Ey"},
        WebRow{"strayPercent", "http://example.com/100%/a%20b", "http://example.com/100%25/a%20b"},
        WebRow{"nonAscii", "http://example.com/caf\u00e9", "http://example.com/caf%C3%A9"},
        WebRow{"emptyHost", "http:///none.htm", ""}, WebRow{"spaceInHost", "http://exa mple.com/", ""},
        WebRow{"noSlashes", "http:index.htm", ""}),
    CaseName());

struct ContentsItemRow {
    const char* name;
    const char* path;   // "/" followed by the sitemap's Local value
    const char* opened; // encoded, or "" when it is a path of the book
    const char* marker; // the page shown, or "" when none
};

class ContentsItemTest : public BookViewTest,
                         public ::testing::WithParamInterface<ContentsItemRow> {};

// A full-size picture is shown first so that every row can check that the image page is removed
// and Fit to Window restored.
TEST_P(ContentsItemTest, WebAddressesGoToTheBrowserAndPathsToTheView) {
    const ContentsItemRow& row = GetParam();
    ASSERT_EQ(m_view->ShowTopic("javascript:fullSize('pics/map.gif')"), 1);
    const QString imagePage = m_view->m_strImagePageFile;
    ASSERT_FALSE(m_frame.m_bFitToWindow);
    m_control.Clear();

    EXPECT_EQ(m_view->ShowContentsItem(row.path), 1);
    // Either way, as for any link: the image page goes and Fit to Window comes back.
    EXPECT_FALSE(QFile::exists(imagePage));
    EXPECT_TRUE(m_frame.m_bFitToWindow);
    if (*row.opened) {
        ASSERT_EQ(m_opened.size(), 1);
        EXPECT_EQ(QString::fromLatin1(m_opened[0].toEncoded()), row.opened);
        EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
        // Going to the browser leaves the view on the picture, whose show added no history.
        EXPECT_EQ(m_view->m_strTopicPath, "/pics/map.gif");
        EXPECT_TRUE(m_view->m_history.empty());
    } else {
        EXPECT_TRUE(m_opened.isEmpty());
    }
    if (*row.marker) {
        EXPECT_TRUE(Shown().contains(row.marker)) << Shown().constData();
        // The history was empty before, so the shown page is its only item.
        EXPECT_EQ(HistoryPaths(), QStringList{row.path});
    } else {
        EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
    }
}

// webInsidePath neither opens the browser nor shows a page.
INSTANTIATE_TEST_SUITE_P(
    Contents, ContentsItemTest,
    ::testing::Values(ContentsItemRow{"web", "/http://example.com/home page.htm",
                                      "http://example.com/home%20page.htm", ""},
                      ContentsItemRow{"secureWeb", "/HTTPS://example.com/", "https://example.com/",
                                      ""},
                      ContentsItemRow{"bookPath", "/html/a.htm", "", "html-a"},
                      // Not web addresses: looked up in the book (here the file name finds /b.htm).
                      ContentsItemRow{"noHost", "/http:///b.htm", "", "<title>b<"},
                      ContentsItemRow{"webInsidePath", "/sub/http://example.com/", "", ""}),
    CaseName());

TEST_F(BookViewTest, ContainsWebAddressButIsABookPath) {
    // Anything that is not itself a web address is looked up in the book, like any link.
    EXPECT_EQ(m_view->ShowTopic("redirect?to=http://example.com/topic.htm"), 1);
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(Shown().contains("sub-topic"));
}

// ShowTopic reports the failure by returning 0 and showing one box naming the resolved path,
// without calling the out-of-memory handler. The earlier page file still exists and stays current,
// and the topic path and history are unchanged.
TEST_F(BookViewTest, UnreadableEntryShowsTheMessageAndChangesNothingElse) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    const QString page = m_view->m_strPageFile;
    const int navigations = m_control.Count(kHtmlNavigate);

    EXPECT_EQ(m_view->ShowTopic("broken.htm"), 0);
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Error while loading : /broken.htm"});
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), navigations);
    EXPECT_EQ(m_view->m_strPageFile, page);
    EXPECT_TRUE(QFile::exists(page));
    EXPECT_EQ(m_view->m_strTopicPath, "/b.htm");
    EXPECT_EQ(HistoryPaths(), QStringList{"/b.htm"});
}

// The head strings are set so the written page can be compared byte for byte with Page("b").
// ReloadTopic writes the topic to a new file name and navigates without the "#sec" anchor. It adds
// no history item and leaves m_bNoHistory false afterwards.
TEST_F(BookViewTest, ReloadWritesTheTopicAgainWithoutHistoryOrAnchor) {
    m_view->m_nHeadCase = 1;
    m_view->m_pszHeadOpen = "<head>";
    m_view->m_pszHeadClose = "</head>";
    ASSERT_EQ(m_view->ShowTopic("b.htm#sec"), 1);
    const QString first = m_view->m_strPageFile;
    m_view->ReloadTopic();
    EXPECT_NE(m_view->m_strPageFile, first);
    EXPECT_EQ(LastUrl(), "file://" + m_view->m_strPageFile);
    EXPECT_EQ(m_view->m_history.size(), 1u);
    EXPECT_FALSE(m_view->m_bNoHistory);
    EXPECT_EQ(Shown(), Page("b"));
}

struct InlineRow {
    const char* name;
    const char* onShow;
    const char* reference;
    QByteArray bytes; // empty: not found
};

class InlineImageTest : public BookViewTest, public ::testing::WithParamInterface<InlineRow> {};

// LoadInlineImage fills the buffer's data and size with the entry's bytes. When it fails, even on
// the unreadable entry, it raises no message box, unlike ShowTopic.
TEST_P(InlineImageTest, FindsAndReadsThePictureBytesExactly) {
    const InlineRow& row = GetParam();
    if (QString(row.onShow) != "/") {
        ASSERT_EQ(m_view->ShowTopic(row.onShow), 1);
    }
    ReadBuffer out;
    const bool found = m_view->LoadInlineImage(row.reference, out);
    EXPECT_EQ(found, !row.bytes.isEmpty());
    if (found) {
        EXPECT_EQ(QByteArray(out.data.get(), out.size), row.bytes);
    }
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
}

// byFileName finds x.jpg from "images/x.jpg" although no images folder is used, by falling back to
// the file name. A web address and an empty reference find nothing.
INSTANTIATE_TEST_SUITE_P(
    Links, InlineImageTest,
    ::testing::Values(InlineRow{"absolute", "/", "/pics/x.jpg", "JPEGBYTES"},
                      InlineRow{"againstRoot", "/", "pics/map.gif", "GIF89a"},
                      InlineRow{"againstFolder", "/html/a.htm", "../pics/map.gif", "GIF89a"},
                      InlineRow{"byFileName", "/html/a.htm", "images/x.jpg", "JPEGBYTES"},
                      InlineRow{"empty", "/", "", ""},
                      InlineRow{"web", "/", "http://example.com/pics/x.jpg", ""},
                      // Tried again with escapes decoded once nothing matched as written.
                      InlineRow{"escapeDecodedAfterAMiss", "/", "my%20page.htm",
                                "<html><head><title>my-page</title></head><body>my-page</body>"
                                "</html>"},
                      InlineRow{"unreadable", "/", "broken.htm", ""},
                      InlineRow{"missing", "/", "pics/none.gif", ""}),
    CaseName());

} // namespace
