/*
 * Drives the view's topic history through the BookViewTest fixture: AddHistory and ShowTopic
 * append items, GoBack and GoForward move a current index, and CanGoBack and CanGoForward follow
 * it. The cases show at most ten items, forward items cut when a new topic follows Back, items
 * shown again without being added and written anew to numbered page files, anchor jumps counted as
 * items but pictures not, and a failed read leaving the position unchanged.
 */
#include "BookViewTest.h"
#include "support/CaseNames.h"

namespace {

// One history scenario; expectedCurrent is the zero-based index of the item on show afterwards.
struct HistoryRow {
    const char* name;
    int shown;                 // topics shown in a row: /p1 ... /pN
    int backs;                 // Backs then
    bool followLink;           // then one more topic, /new
    QStringList expectedPaths; // the list afterwards
    int expectedCurrent;
};

class HistoryRulesTest : public BookViewTest, public ::testing::WithParamInterface<HistoryRow> {};

// Every path is added with the same entry, so only the paths tell the items apart.
TEST_P(HistoryRulesTest, KeepsTenAndDropsForwardItems) {
    const HistoryRow& row = GetParam();
    const ChmEntry* entry = Entry("/b.htm");
    ASSERT_NE(entry, nullptr);
    for (int i = 1; i <= row.shown; ++i)
        m_view->AddHistory(entry, QString(), QStringLiteral("/p%1").arg(i));
    for (int i = 0; i < row.backs; ++i) {
        ASSERT_TRUE(m_view->CanGoBack()) << "Back " << i + 1;
        m_view->GoBack();
    }
    if (row.followLink)
        m_view->AddHistory(entry, QString(), "/new");
    EXPECT_EQ(HistoryPaths(), row.expectedPaths);
    EXPECT_EQ(m_view->CurrentHistoryIndex(), row.expectedCurrent);
    // Forward is possible exactly when an item lies after the current one, Back when one lies
    // before.
    EXPECT_EQ(m_view->CanGoForward(), row.expectedCurrent < row.expectedPaths.size() - 1);
    EXPECT_EQ(m_view->CanGoBack(), row.expectedCurrent > 0);
}

QStringList Paths(int from, int to) {
    QStringList paths;
    for (int i = from; i <= to; ++i)
        paths.append(QStringLiteral("/p%1").arg(i));
    return paths;
}

// A full list drops its oldest item before cutting forward items, unless that item is on show: ten
// items with the fifth current give p2 to p5 and /new at index 4, nine give p1 to p5 and /new at
// index 5, and ten with the first current keep p1.
INSTANTIATE_TEST_SUITE_P(
    History, HistoryRulesTest,
    ::testing::Values(HistoryRow{"elevenInARow", 11, 0, false, Paths(2, 11), 9},
                      HistoryRow{"nineBacksReachTheSecond", 11, 9, false, Paths(2, 11), 0},
                      HistoryRow{"backThenNewDropsForward", 3, 1, true, Paths(1, 2) << "/new", 2},
                      HistoryRow{"tenWithFirstOnShow", 10, 9, true, Paths(1, 1) << "/new", 1},
                      HistoryRow{"tenWithFifthOnShow", 10, 5, true, Paths(2, 5) << "/new", 4},
                      HistoryRow{"nineWithFifthOnShowKeepsFirst", 9, 4, true, Paths(1, 5) << "/new",
                                 5},
                      HistoryRow{"tenWithLastOnShow", 10, 0, true, Paths(2, 10) << "/new", 9}),
    CaseName());

// With no items the index is -1, and Back and Forward do nothing and send no navigation.
TEST_F(BookViewTest, EmptyHistoryCannotMove) {
    EXPECT_FALSE(m_view->CanGoBack());
    EXPECT_FALSE(m_view->CanGoForward());
    EXPECT_EQ(m_view->CurrentHistoryIndex(), -1);
    m_view->GoBack();
    m_view->GoForward();
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
}

// The Back after three topics writes file4, and the anchor of c.htm#x, left out of the stored
// path, is put back on the URL.
TEST_F(BookViewTest, BackAndForwardShowTheItemsWrittenAnew) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("c.htm#x"), 1);
    ASSERT_EQ(m_view->ShowTopic("d.htm"), 1);
    EXPECT_EQ(HistoryPaths(), (QStringList{"/b.htm", "/c.htm", "/d.htm"}));

    m_view->GoBack();
    EXPECT_EQ(m_view->m_strTopicPath, "/c.htm");
    EXPECT_EQ(m_view->m_pCurrentEntry, Entry("/c.htm"));
    EXPECT_EQ(m_view->m_strPageFile, Temp("file4.html"));
    EXPECT_EQ(LastUrl(), "file://" + Temp("file4.html") + "#x");
    EXPECT_TRUE(Shown().contains("<body>c<"));
    EXPECT_TRUE(m_view->CanGoForward());

    m_view->GoForward();
    EXPECT_EQ(m_view->m_strTopicPath, "/d.htm");
    EXPECT_TRUE(Shown().contains("<body>d<"));
    EXPECT_FALSE(m_view->CanGoForward());
    // Showing history items never adds to it.
    EXPECT_EQ(m_view->m_history.size(), 3u);

    // A new topic after Back drops the forward items.
    m_view->GoBack();
    ASSERT_EQ(m_view->ShowTopic("index.htm"), 1);
    EXPECT_EQ(HistoryPaths(), (QStringList{"/b.htm", "/c.htm", "/index.htm"}));
    EXPECT_FALSE(m_view->CanGoForward());
}

// The jump to #two stays in the loaded page, so no file is written and the count stays 1, yet it
// is an item; Back writes the page again as file2 with #one, Forward as file3 with #two.
TEST_F(BookViewTest, AnchorJumpIsAnItemAndBackReturnsToTheEarlierAnchor) {
    ASSERT_EQ(m_view->ShowTopic("b.htm#one"), 1);
    ASSERT_EQ(m_view->ShowTopic("#two"), 1);
    EXPECT_EQ(m_view->m_nPageCount, 1);
    m_view->GoBack();
    EXPECT_EQ(m_view->m_nPageCount, 2);
    EXPECT_EQ(LastUrl(), "file://" + Temp("file2.html") + "#one");
    EXPECT_EQ(m_view->m_strTopicPath, "/b.htm");
    m_view->GoForward();
    EXPECT_EQ(LastUrl(), "file://" + Temp("file3.html") + "#two");
}

// The picture is no item, so the index stays 1; Back from it shows c.htm again at that index and
// deletes the picture's page file.
TEST_F(BookViewTest, BackDuringAPictureShowsThePageItCameFrom) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("c.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("pics/x.jpg"), 1);
    const QString imagePage = m_view->m_strImagePageFile;
    ASSERT_FALSE(imagePage.isEmpty());
    EXPECT_EQ(m_view->CurrentHistoryIndex(), 1);

    m_view->GoBack();
    EXPECT_EQ(m_view->CurrentHistoryIndex(), 1);
    EXPECT_EQ(m_view->m_strTopicPath, "/c.htm");
    EXPECT_TRUE(Shown().contains("<body>c<"));
    EXPECT_TRUE(m_view->m_strImagePageFile.isEmpty());
    EXPECT_FALSE(QFile::exists(imagePage));
    // The next Back leaves the picture behind for good.
    m_view->GoBack();
    EXPECT_EQ(m_view->m_strTopicPath, "/b.htm");
}

// The picture leaves the index at 0, so nothing lies before it.
TEST_F(BookViewTest, PictureFromTheFirstItemLeavesBackUnavailable) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("pics/map.gif"), 1);
    EXPECT_FALSE(m_view->CanGoBack());
}

// A full-size picture turns fit-to-window off; showing a history item turns it back on and clears
// m_bRestoreFit.
TEST_F(BookViewTest, HistoryShowRestoresFitToWindowAfterAFullSizePicture) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("c.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("javascript:fullSize('pics/map.gif')"), 1);
    EXPECT_FALSE(m_frame.m_bFitToWindow);
    m_view->GoBack();
    EXPECT_TRUE(m_frame.m_bFitToWindow);
    EXPECT_FALSE(m_view->m_bRestoreFit);
}

// The broken item goes first, so Back targets it; the failed read keeps index 1 and the page,
// sends no navigation and shows one error box instead of an out-of-memory report.
TEST_F(BookViewTest, UnreadableHistoryItemLeavesThePositionAndSaysSo) {
    m_view->AddHistory(Entry("/broken.htm"), QString(), "/broken.htm");
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    const int navigations = m_control.Count(kHtmlNavigate);
    m_view->GoBack();
    EXPECT_EQ(m_view->CurrentHistoryIndex(), 1);
    EXPECT_EQ(m_view->m_strTopicPath, "/b.htm");
    EXPECT_EQ(m_control.Count(kHtmlNavigate), navigations);
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Error while loading : /broken.htm"});
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
}

// After clearing, the next topic starts a list of one.
TEST_F(BookViewTest, ClearHistoryForgetsEverything) {
    ASSERT_EQ(m_view->ShowTopic("b.htm"), 1);
    ASSERT_EQ(m_view->ShowTopic("c.htm"), 1);
    m_view->ClearHistory();
    EXPECT_TRUE(m_view->m_history.empty());
    EXPECT_EQ(m_view->m_pCurrentEntry, nullptr);
    EXPECT_FALSE(m_view->CanGoBack());
    ASSERT_EQ(m_view->ShowTopic("index.htm"), 1);
    EXPECT_EQ(HistoryPaths(), QStringList{"/index.htm"});
}

} // namespace
