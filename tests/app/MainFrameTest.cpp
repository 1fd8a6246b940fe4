/*
 * Tests the main frame's view switching among its splash, contents and topic views, its display
 * settings (Fit to Window, ClearType, text size), and the menu actions and command states that
 * mirror those settings. A fixture builds a frame, places each view once and attaches a document.
 * Settings changes are observed as messages captured by a recording HTML control, so the tests can
 * check both the frame's fields and which messages were sent, in which order. Two tests write a
 * small CHM file to a temporary directory and open it as the document's book to exercise the
 * caption and the full-size picture path.
 */
#include "app/MainFrame.h"

#include "app/QuillonDoc.h"
#include "book/MemoryContentsTree.h"
#include "display/HtmlView.h"
#include "support/ChmWriter.h"
#include "support/TestServices.h"
#include "support/widgets/FakeContentsView.h"
#include "support/widgets/RecordingHtmlControl.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A frame with stand-in splash and contents views and a topic view on a recording control. The
// frame owns the views; the control and the document outlive it.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp skips the test body, so no test runs against services that
        // failed to start.
        ASSERT_TRUE(m_services.IsValid());
        m_frame = std::make_unique<CMainFrame>();
        m_splash = new QWidget;
        m_contents = new CFakeContentsView;
        // The topic view talks to the recording control, so every message the frame causes through
        // it lands in m_control.
        m_topic = new CHtmlVIew(&m_control, &m_doc);
        // Each placement is asserted, since a refused view would leave the frame holding a
        // different pointer than the fixture's.
        ASSERT_TRUE(m_frame->SetSplashView(m_splash));
        ASSERT_TRUE(m_frame->SetContentsView(m_contents));
        ASSERT_TRUE(m_frame->SetTopicView(m_topic));
        m_frame->SetDocument(&m_doc);
    }
    // Destroys the frame, and the views it owns, while the control and document still exist;
    // destruction also clears g_pMainFrame, as the first test checks.
    void TearDown() override { m_frame.reset(); }

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CRecordingHtmlControl m_control;
    CQuillonDoc m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    // These point at views the frame owns after placement; they must not be deleted here.
    QWidget* m_splash = nullptr;
    CFakeContentsView* m_contents = nullptr;
    CHtmlVIew* m_topic = nullptr;
};

} // namespace

// Defaults are a closed book, Fit to Window and ClearType on, text size index 2 (the middle of
// 0..4), and active id 0 meaning no view on show. Placing views sends nothing to the control.
TEST_F(MainFrameTest, StartsWithTheDefaultsAndIsTheFrameInForce) {
    EXPECT_FALSE(m_frame->m_bBookOpen);
    EXPECT_TRUE(m_frame->m_bFitToWindow);
    EXPECT_EQ(m_frame->m_nTextSize, 2);
    EXPECT_EQ(m_frame->m_nActiveViewId, 0);
    EXPECT_TRUE(m_frame->m_bClearType);
    EXPECT_EQ(m_frame->m_pSplashView, m_splash);
    EXPECT_EQ(m_frame->m_pContentsView, m_contents);
    EXPECT_EQ(m_frame->m_pTopicView, m_topic);
    EXPECT_EQ(m_frame->ViewOnShow(), nullptr);
    EXPECT_EQ(g_pMainFrame, m_frame.get());
    EXPECT_EQ(FrameServices(), m_frame.get());
    EXPECT_TRUE(m_control.Messages().isEmpty());

    // The frame stops being the registered frame once it is destroyed.
    m_frame.reset();
    EXPECT_EQ(g_pMainFrame, nullptr);
    EXPECT_EQ(FrameServices(), nullptr);
}

// Without the fixture, all three view pointers are null.
TEST(MainFrame, MembersStartEmptyBeforeTheViewsArePlaced) {
    CMainFrame frame;
    EXPECT_EQ(frame.m_pSplashView, nullptr);
    EXPECT_EQ(frame.m_pContentsView, nullptr);
    EXPECT_EQ(frame.m_pTopicView, nullptr);
    // No view to show, and the settings still change without a control to tell.
    EXPECT_FALSE(frame.SwitchToView(kTopicViewId));
    EXPECT_EQ(frame.m_nActiveViewId, 0);
    frame.ToggleFitToWindow();
    frame.SetTextSize(kCmdTextLargest);
    EXPECT_FALSE(frame.m_bFitToWindow);
    EXPECT_EQ(frame.m_nTextSize, 4);
    // A view is placed once.
    auto* splash = new QWidget;
    EXPECT_TRUE(frame.SetSplashView(splash));
    QWidget other;
    // A second placement is refused and the first pointer kept; other lives on the stack, so a
    // refused placement must not take ownership of it.
    EXPECT_FALSE(frame.SetSplashView(&other));
    EXPECT_EQ(frame.m_pSplashView, splash);
}

// The size index is the command id minus kCmdTextSmallest, so Largest gives 4 and Small gives 1. A
// message goes out only when the index changes, and ids outside the five size ids change nothing.
// Example: at 2, Largest sends 4; a second Largest sends nothing.
TEST_F(MainFrameTest, TextSizeSendsOnlyChanges) {
    const struct {
        int id;
        int sizeAfter;
        bool sends;
    } steps[] = {
        {kCmdTextMedium, 2, false}, // already in force
        {kCmdTextLargest, 4, true},      {kCmdTextLargest, 4, false}, {kCmdTextSmallest, 0, true},
        {kCmdTextSmall, 1, true},        {kCmdFitToWindow, 1, false}, // not a text size id
        {kCmdTextLargest + 1, 1, false}, {kCmdTextMedium, 2, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        // Clearing per step makes each step check only the messages it caused.
        m_control.Clear();
        m_frame->SetTextSize(step.id);
        EXPECT_EQ(m_frame->m_nTextSize, step.sizeAfter);
        if (step.sends) {
            // A change sends exactly one kHtmlTextSize message with wParam 0 and the new index as
            // its value.
            ASSERT_EQ(m_control.Numbers(), QList<int>{kHtmlTextSize});
            EXPECT_EQ(m_control.Messages()[0].wParam, 0);
            EXPECT_EQ(m_control.Messages()[0].value, step.sizeAfter);
        } else {
            EXPECT_TRUE(m_control.Messages().isEmpty());
        }
        // The radio mark sits on exactly the size in force.
        for (int id = kCmdTextSmallest; id <= kCmdTextLargest; ++id) {
            // Both the command state and the QAction must carry the radio mark.
            EXPECT_EQ(m_frame->State(id).checked, id - kCmdTextSmallest == step.sizeAfter) << id;
            EXPECT_EQ(m_frame->Action(id)->isChecked(), id - kCmdTextSmallest == step.sizeAfter)
                << id;
        }
    }
    // The Fit to Window id given as a text size toggled nothing.
    EXPECT_TRUE(m_frame->m_bFitToWindow);
}

// From the defaults (fit on, ClearType on), each toggle sends its new value, in call order.
TEST_F(MainFrameTest, TogglesSendTheNewStateInOrder) {
    m_frame->ToggleFitToWindow();
    m_frame->ToggleClearType();
    m_frame->ToggleClearType();
    m_frame->ToggleFitToWindow();
    m_frame->SetTextSize(kCmdTextLarge);
    ASSERT_EQ(m_control.Numbers(), (QList<int>{kHtmlFitToWindow, kHtmlClearType, kHtmlClearType,
                                               kHtmlFitToWindow, kHtmlTextSize}));
    // Fit off 0, ClearType off 0, ClearType on 1, fit on 1, then Large as index 3.
    const qintptr values[] = {0, 0, 1, 1, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_control.Messages()[i].value, values[i]) << i;
        EXPECT_EQ(m_control.Messages()[i].wParam, 0) << i;
    }
    EXPECT_TRUE(m_frame->m_bFitToWindow);
    EXPECT_TRUE(m_frame->m_bClearType);
}

// ClearType and Fit to Window are enabled only while a book is open, and their checks follow the
// flags whatever the book state. The five size commands are radios and stay enabled even with no
// book.
TEST_F(MainFrameTest, StateRulesPerCommand) {
    struct Case {
        bool bookOpen, fit, clearType;
    };
    const Case cases[] = {{false, true, true},
                          {true, true, true},
                          {true, false, true},
                          {true, true, false},
                          {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bookOpen << c.fit << c.clearType);
        m_frame->m_bBookOpen = c.bookOpen;
        m_frame->m_bFitToWindow = c.fit;
        m_frame->m_bClearType = c.clearType;
        // UpdateCommandUI is what pushes the fields into the QAction enabled and checked marks
        // checked below.
        m_frame->UpdateCommandUI();

        const CommandState clearType = m_frame->State(kCmdClearType);
        EXPECT_TRUE(clearType.handled);
        EXPECT_EQ(clearType.enabled, c.bookOpen);
        EXPECT_EQ(clearType.checked, c.clearType);
        EXPECT_FALSE(clearType.radio);

        const CommandState fit = m_frame->State(kCmdFitToWindow);
        EXPECT_EQ(fit.enabled, c.bookOpen);
        EXPECT_EQ(fit.checked, c.fit);
        EXPECT_FALSE(fit.radio);

        for (int id = kCmdTextSmallest; id <= kCmdTextLargest; ++id) {
            const CommandState size = m_frame->State(id);
            EXPECT_TRUE(size.enabled) << id;
            EXPECT_TRUE(size.radio) << id;
            EXPECT_EQ(m_frame->Action(id)->isEnabled(), true) << id;
        }
        EXPECT_EQ(m_frame->Action(kCmdClearType)->isEnabled(), c.bookOpen);
        EXPECT_EQ(m_frame->Action(kCmdClearType)->isChecked(), c.clearType);
        EXPECT_EQ(m_frame->Action(kCmdFitToWindow)->isEnabled(), c.bookOpen);
        EXPECT_EQ(m_frame->Action(kCmdFitToWindow)->isChecked(), c.fit);
    }
    // An id outside the frame's commands is reported unhandled and has no action.
    EXPECT_FALSE(m_frame->State(32778).handled);
    EXPECT_EQ(m_frame->Action(32778), nullptr);
}

TEST_F(MainFrameTest, ActionsCarryTheirIdsAndTextsAndRunTheirCommands) {
    const struct {
        int id;
        const char* text;
    } actions[] = {{kCmdClearType, "ClearType"},   {kCmdFitToWindow, "Fit to Window"},
                   {kCmdTextSmallest, "Smallest"}, {kCmdTextSmall, "Small"},
                   {kCmdTextMedium, "Medium"},     {kCmdTextLarge, "Large"},
                   {kCmdTextLargest, "Largest"}};
    for (const auto& a : actions) {
        QAction* action = m_frame->Action(a.id);
        ASSERT_NE(action, nullptr) << a.id;
        EXPECT_EQ(action->text(), QString::fromLatin1(a.text));
        // Each action stores its command id in data(), which is how a triggered action is tied
        // back to its command.
        EXPECT_EQ(action->data().toInt(), a.id);
    }

    // The book is marked open and the UI updated, so both toggles are enabled before they are
    // triggered.
    m_frame->m_bBookOpen = true;
    m_frame->UpdateCommandUI();
    m_frame->Action(kCmdFitToWindow)->trigger();
    m_frame->Action(kCmdTextSmall)->trigger();
    m_frame->Action(kCmdClearType)->trigger();
    // Triggering runs the same commands as direct calls: fit and ClearType turn off, and the radio
    // mark moves from Medium to Small.
    ASSERT_EQ(m_control.Numbers(), (QList<int>{kHtmlFitToWindow, kHtmlTextSize, kHtmlClearType}));
    EXPECT_FALSE(m_frame->Action(kCmdFitToWindow)->isChecked());
    EXPECT_FALSE(m_frame->Action(kCmdClearType)->isChecked());
    EXPECT_TRUE(m_frame->Action(kCmdTextSmall)->isChecked());
    EXPECT_FALSE(m_frame->Action(kCmdTextMedium)->isChecked());
}

// The view on show carries the first pane id (kSplashViewId) and the others keep their own ids;
// the splash view carries kSplashViewId throughout. Switching to the view already on show, or to
// an unknown id such as 12345 or 0, returns false and changes nothing. Only the view on show is
// visible, and no control messages are sent.
TEST_F(MainFrameTest, SwitchingMovesTheFirstPaneIdToTheViewOnShow) {
    struct Step {
        int id;
        bool result;
        int active;
        int splashPane, contentsPane, topicPane;
    };
    const Step steps[] = {
        {kSplashViewId, true, kSplashViewId, kSplashViewId, kContentsViewId, kTopicViewId},
        {kSplashViewId, false, kSplashViewId, kSplashViewId, kContentsViewId, kTopicViewId},
        {kTopicViewId, true, kTopicViewId, kSplashViewId, kContentsViewId, kSplashViewId},
        {kContentsViewId, true, kContentsViewId, kSplashViewId, kSplashViewId, kTopicViewId},
        {kContentsViewId, false, kContentsViewId, kSplashViewId, kSplashViewId, kTopicViewId},
        {12345, false, kContentsViewId, kSplashViewId, kSplashViewId, kTopicViewId},
        {0, false, kContentsViewId, kSplashViewId, kSplashViewId, kTopicViewId},
        {kTopicViewId, true, kTopicViewId, kSplashViewId, kContentsViewId, kSplashViewId},
    };
    QWidget* const views[] = {m_splash, m_contents, m_topic};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(m_frame->SwitchToView(s.id), s.result);
        EXPECT_EQ(m_frame->m_nActiveViewId, s.active);
        EXPECT_EQ(m_frame->PaneId(kSplashViewId), s.splashPane);
        EXPECT_EQ(m_frame->PaneId(kContentsViewId), s.contentsPane);
        EXPECT_EQ(m_frame->PaneId(kTopicViewId), s.topicPane);
        // Indexing by active minus kSplashViewId relies on the splash, contents and topic ids
        // being consecutive in that order.
        QWidget* const onShow = views[s.active - kSplashViewId];
        EXPECT_EQ(m_frame->ViewOnShow(), onShow);
        for (QWidget* v : views)
            EXPECT_EQ(v->isHidden(), v != onShow);
    }
    EXPECT_TRUE(m_control.Messages().isEmpty());
}

// While another view is on show it carries the first pane id, which is also the splash view's own
// id; switching to the splash view must still find the splash view.
TEST_F(MainFrameTest, SplashViewIsFoundWhileAnotherCarriesTheFirstPaneId) {
    ASSERT_TRUE(m_frame->SwitchToView(kContentsViewId));
    EXPECT_TRUE(m_frame->SwitchToView(kSplashViewId));
    EXPECT_EQ(m_frame->ViewOnShow(), m_splash);
    // Once the contents view leaves show it gets its own pane id back.
    EXPECT_EQ(m_frame->PaneId(kContentsViewId), kContentsViewId);
    EXPECT_TRUE(m_frame->SwitchToView(kContentsViewId));
    EXPECT_EQ(m_frame->ViewOnShow(), m_contents);
}

// The caption changes only on switching to the contents view while a book is both loaded and
// marked open; switching to the topic view leaves it alone.
TEST_F(MainFrameTest, ContentsViewTakesTheBookTitleAsCaption) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CChmWriter writer;
    // The #SYSTEM file carries the title entry that the opened book reports as its caption.
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Frame Book").Bytes());
    writer.AddFile("/a.htm", "<html>a</html>");
    const QString path = dir.filePath("book.chm");
    ASSERT_TRUE(writer.WriteTo(path));

    m_frame->setWindowTitle("before");
    ASSERT_TRUE(m_frame->SwitchToView(kTopicViewId));
    ASSERT_TRUE(m_frame->SwitchToView(kContentsViewId));
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("before")); // no book yet

    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    m_doc.m_book = std::make_unique<CChmBook>(tree, items);
    ASSERT_TRUE(m_doc.m_book->Open(path));
    ASSERT_TRUE(m_frame->SwitchToView(kTopicViewId));
    ASSERT_TRUE(m_frame->SwitchToView(kContentsViewId));
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("before")); // not marked open yet
    m_frame->m_bBookOpen = true;
    ASSERT_TRUE(m_frame->SwitchToView(kTopicViewId));
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("before"));
    ASSERT_TRUE(m_frame->SwitchToView(kContentsViewId));
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Frame Book"));
    // The frame is destroyed while the book still exists; TearDown then finds m_frame already
    // empty.
    m_frame.reset();
    m_doc.m_book.reset();
}

// A full-size picture switches Fit to Window off through the frame; the next topic switches it
// on again, and the menu check follows both.
TEST_F(MainFrameTest, FitToWindowCheckFollowsAFullSizePicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CChmWriter writer;
    writer.AddFile("/a.htm", "<html><body>a</body></html>");
    writer.AddFile("/b.htm", "<html><body>b</body></html>");
    writer.AddFile("/pictures/map.gif", "GIF89a");
    const QString path = dir.filePath("book.chm");
    ASSERT_TRUE(writer.WriteTo(path));
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    m_doc.m_book = std::make_unique<CChmBook>(tree, items);
    ASSERT_TRUE(m_doc.m_book->Open(path));
    m_frame->m_bBookOpen = true;
    // The topic path is set to the book root before a relative topic name is shown.
    m_topic->m_strTopicPath = "/";
    m_topic->ShowTopic("a.htm");
    m_frame->UpdateCommandUI();
    ASSERT_TRUE(m_frame->Action(kCmdFitToWindow)->isChecked());

    m_control.Clear();
    // A full-size picture link turns fit off, and the kHtmlFitToWindow message with value 0 goes
    // out before the navigation.
    m_topic->ShowTopic("javascript:fullSize('pictures/map.gif')");
    EXPECT_FALSE(m_frame->m_bFitToWindow);
    EXPECT_FALSE(m_frame->State(kCmdFitToWindow).checked);
    EXPECT_FALSE(m_frame->Action(kCmdFitToWindow)->isChecked());
    ASSERT_EQ(m_control.Numbers(), (QList<int>{kHtmlFitToWindow, kHtmlNavigate}));
    EXPECT_EQ(m_control.Messages()[0].value, 0);

    m_control.Clear();
    // The next ordinary topic turns fit back on, again sending value 1 before navigating.
    m_topic->ShowTopic("/b.htm");
    EXPECT_TRUE(m_frame->m_bFitToWindow);
    EXPECT_TRUE(m_frame->State(kCmdFitToWindow).checked);
    EXPECT_TRUE(m_frame->Action(kCmdFitToWindow)->isChecked());
    ASSERT_EQ(m_control.Numbers(), (QList<int>{kHtmlFitToWindow, kHtmlNavigate}));
    EXPECT_EQ(m_control.Messages()[0].value, 1);

    // With Fit to Window already off, a full-size picture leaves it alone and so does the next
    // topic.
    m_frame->ToggleFitToWindow();
    m_control.Clear();
    m_topic->ShowTopic("javascript:fullSize('pictures/map.gif')");
    m_topic->ShowTopic("/a.htm");
    EXPECT_FALSE(m_frame->m_bFitToWindow);
    // Neither the picture nor the following topic sent any Fit to Window message.
    EXPECT_EQ(m_control.Count(kHtmlFitToWindow), 0);
    m_frame.reset();
    m_doc.m_book.reset();
}
