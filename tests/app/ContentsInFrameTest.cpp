#include "app/AppFixture.h"
#include "app/SearchDlg.h"
#include "book/ContentsModel.h"
#include "support/ChmcmdBook.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace {

// Welcome, a heading without a topic with two pages under it, and a last page.
const QByteArray kContents =
    "<UL>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Welcome\">"
    "<param name=\"Local\" value=\"index.htm\"></OBJECT>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Fruit\"></OBJECT>"
    "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Apples\">"
    "<param name=\"Local\" value=\"fruit/apples.htm\"></OBJECT>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Pears\">"
    "<param name=\"Local\" value=\"fruit/pears.htm\"></OBJECT></UL>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Later\"></OBJECT>"
    "</UL>";

class ContentsInFrame : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_bRealContentsView = true;
        m_book.title = "Orchard";
        m_book.defaultTopic = "index.htm";
        m_book.contents = kContents;
        m_book.files["index.htm"] = "<html><body>welcome</body></html>";
        m_book.files["fruit/apples.htm"] = "<html><body>apples</body></html>";
        m_book.files["fruit/pears.htm"] = "<html><body>pears</body></html>";
        m_path = m_book.Build();
        ASSERT_FALSE(m_path.isEmpty()) << m_book.Output().toStdString();
        ASSERT_TRUE(Start({m_path}));
        ASSERT_NE(m_tree, nullptr);
        m_tree->ShowItems();
        m_tree->expandAll();
    }
    QModelIndex IndexOfPath(const QByteArray& path) {
        return m_tree->Model().IndexOf(m_tree->FindItemByPath(path));
    }
    void Tap(const QModelIndex& index) {
        const QPoint at = m_tree->visualRect(index).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, m_tree->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_tree->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_tree->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_tree->viewport(), &release);
    }

    CChmcmdBook m_book;
    QString m_path;
};

} // namespace

TEST_F(ContentsInFrame, TheBookFillsTheTreeAndTheCommandsWalkIt) {
    CMainFrame& frame = *Frame();
    EXPECT_EQ(m_tree->Model().Count(), 5);
    EXPECT_FALSE(m_tree->IsLoading());
    EXPECT_TRUE(frame.m_bContentsReady);
    ASSERT_EQ(m_topic->m_strTopicPath, "/index.htm");

    // Next skips the heading; the last item has no topic, so next wraps to the first.
    const char* const forward[] = {"/fruit/apples.htm", "/fruit/pears.htm", "/index.htm",
                                   "/fruit/apples.htm"};
    ASSERT_TRUE(frame.SwitchToView(kContentsViewId));
    for (const char* expected : forward) {
        EXPECT_TRUE(frame.OnCommand(kCmdNextTopic));
        EXPECT_EQ(m_topic->m_strTopicPath, expected);
        EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    }
    // Previous: back over the heading, then from the first to the last item with a topic.
    const char* const backward[] = {"/index.htm", "/fruit/pears.htm", "/fruit/apples.htm"};
    for (const char* expected : backward) {
        EXPECT_TRUE(frame.OnCommand(kCmdPreviousTopic));
        EXPECT_EQ(m_topic->m_strTopicPath, expected);
    }
    // None of it moved the view radio mark.
    EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
}

TEST_F(ContentsInFrame, AfterBackNextContinuesFromTheTopicBackShowed) {
    CMainFrame& frame = *Frame();
    frame.OnCommand(kCmdNextTopic); // apples
    frame.OnCommand(kCmdNextTopic); // pears
    ASSERT_EQ(m_topic->m_strTopicPath, "/fruit/pears.htm");
    EXPECT_TRUE(frame.OnCommand(kCmdBack));
    EXPECT_EQ(m_topic->m_strTopicPath, "/fruit/apples.htm");
    EXPECT_TRUE(m_tree->IsPositionStale());
    EXPECT_TRUE(frame.OnCommand(kCmdNextTopic));
    EXPECT_EQ(m_topic->m_strTopicPath, "/fruit/pears.htm");
    EXPECT_FALSE(m_tree->IsPositionStale());
}

TEST_F(ContentsInFrame, TapShowsTheTopicAndTappingTheSelectedItemShowsItAgain) {
    CMainFrame& frame = *Frame();
    ASSERT_TRUE(frame.SwitchToView(kContentsViewId));
    const QModelIndex pears = IndexOfPath("/fruit/pears.htm");
    ASSERT_TRUE(pears.isValid());
    const int before = m_control.Count(kHtmlNavigate);
    Tap(pears);
    EXPECT_EQ(m_topic->m_strTopicPath, "/fruit/pears.htm");
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), before + 1);

    // Back to the tree with the switch: the selection is already on pears and nothing reloads.
    frame.ToggleContentsView();
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), before + 1);
    // Tapping the selected item shows it again.
    Tap(pears);
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(m_control.Count(kHtmlNavigate), before + 2);
}

TEST_F(ContentsInFrame, SwitchingToTheTreeSelectsTheItemOfTheTopicOnShow) {
    CMainFrame& frame = *Frame();
    m_topic->ShowTopic("/fruit/apples.htm");
    const int before = m_control.Count(kHtmlNavigate);
    EXPECT_TRUE(frame.OnCommand(kCmdToggleContents));
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    EXPECT_EQ(m_tree->currentIndex(), IndexOfPath("/fruit/apples.htm"));
    EXPECT_EQ(m_control.Count(kHtmlNavigate), before);
    EXPECT_FALSE(m_tree->IsSuppressSelOpen());
    // A topic without an item leaves the selection as it was.
    frame.ToggleContentsView();
    m_topic->m_strTopicPath = "/not-in-the-contents.htm";
    frame.ToggleContentsView();
    EXPECT_EQ(m_tree->currentIndex(), IndexOfPath("/fruit/apples.htm"));
    EXPECT_FALSE(m_tree->IsSuppressSelOpen());
}

TEST_F(ContentsInFrame, ClosingTheBookEmptiesTheTree) {
    Frame()->close();
    EXPECT_EQ(m_tree->Model().Count(), 0);
    EXPECT_TRUE(m_tree->IsLoading());
}

// The large real book from end to end in the program's own window: open, the first contents entry
// tapped in the tree, a search result from the search dialog, Back (twice). At each step: the view on
// show, the caption, the topic, the page the control shows, and the history buttons.
TEST_F(AppFixture, LclFromOpenToBack) {
    const QString lcl = QStringLiteral(QUILLON_LCL_CHM);
    if (!QFileInfo::exists(lcl))
        GTEST_SKIP() << "lcl.chm is not installed";
    m_bRealViews = true;
    ASSERT_TRUE(Start({lcl}));
    ASSERT_NE(m_html, nullptr);
    CMainFrame& frame = *Frame();
    ASSERT_TRUE(frame.m_bBookOpen);
    CChmBook& book = *Doc()->m_book;
    const QString title = book.m_title;
    EXPECT_EQ(title, "\"(LCL) Lazarus Component Library\"");
    QAction* back = frame.ToolbarButton(kCmdBack);
    QAction* forward = frame.ToolbarButton(kCmdForward);
    const QString tempFolder = QFileInfo(m_app->m_tempFolder).canonicalFilePath();

    // The page in the control is the topic's: a page file in the temp folder whose title is the
    // one the book holds for that topic. The toolbar follows by itself, on its idle update.
    auto expectShown = [&](const char* step, const QString& topic, bool canBack, bool canForward) {
        SCOPED_TRACE(step);
        EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
        EXPECT_EQ(frame.windowTitle(), title);
        EXPECT_EQ(m_topic->m_strTopicPath, topic);
        EXPECT_EQ(QFileInfo(m_html->PagePath()).absolutePath(), tempFolder);
        const QString pageTitle = BookTitleOf(book, topic);
        EXPECT_FALSE(pageTitle.isEmpty());
        EXPECT_EQ(m_html->documentTitle(), pageTitle);
        EXPECT_FALSE(m_html->toPlainText().trimmed().isEmpty());
        // The checks below say what went wrong when this runs out.
        static_cast<void>(QTest::qWaitFor([&] {
            return back->isEnabled() == canBack && forward->isEnabled() == canForward;
        }));
        EXPECT_TRUE(back->isVisible());
        EXPECT_TRUE(forward->isVisible());
        EXPECT_EQ(back->isEnabled(), canBack);
        EXPECT_EQ(forward->isEnabled(), canForward);
        EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
        EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join("|").toStdString();
    };

    const QString defaultTopic = "/" + book.GetDefaultTopic();
    expectShown("open", defaultTopic, false, false);

    // The first contents entry with a topic, tapped in the tree.
    ASSERT_TRUE(frame.OnCommand(kCmdToggleContents));
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    EXPECT_EQ(frame.windowTitle(), title);
    m_tree->ShowItems();
    ASSERT_GT(m_tree->Model().Count(), 3000);
    QModelIndex first = m_tree->Model().index(0, 0);
    while (first.isValid() && !m_tree->Model().HasPath(CContentsModel::HandleOf(first)))
        first = m_tree->Model().index(0, 0, first);
    ASSERT_TRUE(first.isValid());
    const QString firstTopic =
        QString::fromUtf8(m_tree->Model().Path(CContentsModel::HandleOf(first)));
    EXPECT_EQ(firstTopic, "/actnlist/taction.html");
    m_tree->scrollTo(first);
    QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_tree->visualRect(first).center());
    expectShown("first contents entry", firstTopic, true, false);
    EXPECT_EQ(m_html->documentTitle(), first.data().toString());

    // A search result, chosen in the search dialog as a user does.
    QString chosen;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CSearchDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "the search dialog is not up";
            return;
        }
        QTest::keyClicks(dialog->Control(kIdcWord), "tbutton");
        QTest::mouseClick(dialog->Control(kIdcListTopics), Qt::LeftButton);
        // The first result whose page has a title of its own, so the page shown can be told.
        for (int row = 0; row < dialog->m_listTopics->count(); ++row) {
            const QString url = dialog->m_listTopics->item(row)->data(Qt::UserRole).toString();
            if (!BookTitleOf(book, "/" + url).isEmpty()) {
                dialog->m_listTopics->setCurrentRow(row);
                chosen = url;
                QTest::mouseClick(dialog->Control(kIdcDisplay), Qt::LeftButton);
                break;
            }
        }
        if (dialog->isVisible())
            dialog->reject();
    });
    ASSERT_TRUE(frame.OnCommand(kCmdSearchButton));
    EXPECT_EQ(frame.m_strLastSearchWord, "tbutton");
    const QString result = m_topic->m_strTopicPath;
    EXPECT_NE(result, firstTopic);
    ASSERT_FALSE(chosen.isEmpty());
    const QString wanted = chosen.startsWith('/') ? chosen : "/" + chosen;
    EXPECT_EQ(result.compare(wanted, Qt::CaseInsensitive), 0)
        << result.toStdString() << " " << chosen.toStdString();
    expectShown("search result", result, true, false);

    // Back shows the first entry again, with the search result ahead; once more, the default
    // topic, the start of the history.
    EXPECT_TRUE(frame.OnCommand(kCmdBack));
    expectShown("Back", firstTopic, true, true);
    EXPECT_TRUE(frame.OnCommand(kCmdBack));
    expectShown("Back again", defaultTopic, false, true);
}
