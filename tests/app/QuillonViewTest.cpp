#include "app/QuillonView.h"
#include "app/QuillonDoc.h"
#include "display/FrameServices.h"
#include "display/HtmlControl.h"
#include "display/HtmlView.h"
#include "platform/ScopedInstall.h"
#include "support/ChmWriter.h"
#include "support/QtPrinters.h"
#include "support/TestServices.h"
#include "support/widgets/RecordingHtmlControl.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A frame that records the views it was asked to show.
class CSwitchRecordingFrame final : public IFrameServices {
public:
    bool IsFitToWindow() const override { return true; }
    void ToggleFitToWindow() override {}
    bool SwitchToView(int id) override {
        m_switches << id;
        return true;
    }
    QList<int> m_switches;

private:
    CScopedInstall<SetFrameServices> m_install{this};
};

QByteArray Item(const QByteArray& name, const QByteArray& local = {},
                const QByteArray& imageNumber = {}) {
    QByteArray item = "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" + name + "\">";
    if (!local.isNull())
        item += "<param name=\"Local\" value=\"" + local + "\">";
    if (!imageNumber.isNull())
        item += "<param name=\"ImageNumber\" value=\"" + imageNumber + "\">";
    return item + "</OBJECT>\n";
}

// Contents order (handle: text, path):
//  1 Top (heading)            2 Intro /intro.htm        3 Part A (heading, closed book)
//  4   A1 /a1.htm             5   A2 /A2.htm            6   Sub (heading, ImageNumber 1)
//  7     Deep /sub/deep.htm   8 Coloured (heading, ImageNumber 5: picture 4)
//  9   C1 /c1.htm             10 Web http://example.com/page   11 Last /last.htm
// 12 End (heading)
const QByteArray kContents = "<HTML><BODY><UL>\n" + Item("Top") + Item("Intro", "intro.htm") +
                             Item("Part A") + "<UL>\n" + Item("A1", "a1.htm") +
                             Item("A2", "A2.htm") + Item("Sub", {}, "1") + "<UL>\n" +
                             Item("Deep", "sub/deep.htm") + "</UL>\n</UL>\n" +
                             Item("Coloured", {}, "5") + "<UL>\n" + Item("C1", "c1.htm") +
                             "</UL>\n" + Item("Web", "http://example.com/page") +
                             Item("Last", "last.htm") + Item("End") + "</UL></BODY></HTML>\n";

class QuillonViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        ASSERT_TRUE(m_bookDir.isValid());
        m_topic = std::make_unique<CHtmlVIew>(&m_control, &m_doc);
        m_topic->SetUrlOpener([this](const QUrl& url) { m_opened << url; });
        m_topic->m_strTopicPath = "/";
        m_view = std::make_unique<CQuillonView>();
        m_view->SetTopicView(m_topic.get());
        m_view->SetDocument(&m_doc);
        m_view->OnInitialUpdate();
        m_view->resize(400, 600);
        m_view->show();
    }
    void TearDown() override {
        // The book removes its items from the view, so it goes first.
        m_doc.m_book.reset();
        m_view.reset();
        m_topic.reset();
    }

    // Opens a book with these contents and the pages they name, as the document does.
    void OpenBook(const QByteArray& contents = kContents) {
        CChmWriter writer;
        for (const char* page : {"/intro.htm", "/a1.htm", "/a2.htm", "/sub/deep.htm", "/c1.htm",
                                 "/last.htm"})
            writer.AddFile(page, QByteArray("<html><body>") + page + "</body></html>");
        writer.AddFile("/toc.hhc", contents);
        const QString path = m_bookDir.filePath("book.chm");
        ASSERT_TRUE(writer.WriteTo(path));
        m_view->m_bLoading = true;
        m_doc.m_book = std::make_unique<CChmBook>(m_view->Tree(), m_view->ItemListSlot());
        ASSERT_TRUE(m_doc.m_book->Open(path));
        m_view->m_bLoading = false;
        m_view->ClearCurrentItem();
        // The items reach the tree at the next turn of the event loop.
        QApplication::processEvents();
    }

    QModelIndex IndexOf(TocItemHandle item) { return m_view->Model().IndexOf(item); }
    QString TextOf(TocItemHandle item) { return m_view->Model().Text(item); }
    int PictureOf(TocItemHandle item) { return m_view->Model().Picture(item); }

    void Click(const QModelIndex& index, int dx = 0) {
        m_view->scrollTo(index);
        const QRect rect = m_view->visualRect(index);
        const QPointF at(rect.left() + 4 + dx, rect.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, at, m_view->viewport()->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, m_view->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &release);
    }

    int Navigations() const { return m_control.Count(kHtmlNavigate); }
    std::string Shown() const { return m_topic->m_strTopicPath.toStdString(); }
    // The selected item (0 for none); the current index alone may be set by focus.
    TocItemHandle Selected() const {
        const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
        return selected.size() == 1 ? CContentsModel::HandleOf(selected[0]) : 0;
    }

    // Selects the item as the frame does, without showing its topic.
    void SelectQuietly(const QByteArray& path) {
        m_view->m_bSuppressSelOpen = true;
        m_view->SelectItemByPath(path);
    }

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CSwitchRecordingFrame m_frame;
    CRecordingHtmlControl m_control;
    CQuillonDoc m_doc;
    QTemporaryDir m_bookDir;
    std::unique_ptr<CHtmlVIew> m_topic;
    std::unique_ptr<CQuillonView> m_view;
    QList<QUrl> m_opened;
};

} // namespace

TEST_F(QuillonViewTest, ItemsArriveWithTextsPathsAndPictures) {
    OpenBook();
    ASSERT_TRUE(m_view->m_pItemList);
    ASSERT_EQ(m_view->m_pItemList->size(), 12u);
    const QAbstractItemModel* model = m_view->model();
    QStringList roots;
    for (int row = 0; row < model->rowCount(); ++row)
        roots << model->index(row, 0).data().toString();
    EXPECT_EQ(roots, (QStringList{"Top", "Intro", "Part A", "Coloured", "Web", "Last", "End"}));
    const QModelIndex partA = IndexOf(3);
    ASSERT_EQ(model->rowCount(partA), 3);
    EXPECT_EQ(model->index(2, 0, partA).data().toString(), "Sub");
    EXPECT_EQ(model->index(0, 0, model->index(2, 0, partA)).data().toString(), "Deep");

    EXPECT_EQ(m_view->Model().Path(5), "/A2.htm");
    EXPECT_TRUE(m_view->Model().Path(3).isNull());
    EXPECT_EQ(m_view->Model().Path(10), "/http://example.com/page");
    // Outermost items keep 0, nested ones show a page unless the sitemap says otherwise.
    EXPECT_EQ(PictureOf(2), 0);
    EXPECT_EQ(PictureOf(4), 10);
    EXPECT_EQ(PictureOf(6), 0);
    EXPECT_EQ(PictureOf(8), 4);
    // Every picture of the strip exists, and nothing outside it.
    for (int i = 0; i < TocPictures::kCount; ++i)
        EXPECT_FALSE(m_view->PictureIcon(i).isNull()) << i;
    EXPECT_TRUE(m_view->PictureIcon(-1).isNull());
    EXPECT_TRUE(m_view->PictureIcon(TocPictures::kCount).isNull());
    // Nothing was opened while the book loaded, nor when the tree takes the focus.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(m_view.get(), &focus);
    EXPECT_EQ(Navigations(), 0);
    EXPECT_TRUE(m_frame.m_switches.isEmpty());
}

TEST_F(QuillonViewTest, ExpandingAndCollapsingSwapsOnlyTheBookPictures) {
    OpenBook();
    struct Case {
        const char* name;
        TocItemHandle item;
        int collapsed;
        int expanded;
    };
    for (const Case& c : {Case{"closed book", 3, 0, 1}, Case{"nested closed book", 6, 0, 1},
                          Case{"other picture", 8, 4, 4}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureOf(c.item), c.collapsed);
        m_view->expand(IndexOf(c.item));
        EXPECT_EQ(PictureOf(c.item), c.expanded);
        EXPECT_EQ(IndexOf(c.item).data(CContentsModel::PictureRole).toInt(), c.expanded);
        m_view->collapse(IndexOf(c.item));
        EXPECT_EQ(PictureOf(c.item), c.collapsed);
    }
    // An open book set by the sitemap closes on collapse too.
    m_view->SetItemPicture(8, 1);
    m_view->expand(IndexOf(8));
    m_view->collapse(IndexOf(8));
    EXPECT_EQ(PictureOf(8), 0);
}

TEST_F(QuillonViewTest, TapShowsTheTopicAndTappingTheSelectedItemShowsItAgain) {
    OpenBook();
    Click(IndexOf(2));
    EXPECT_EQ(Selected(), 2u);
    EXPECT_EQ(Shown(), "/intro.htm");
    EXPECT_EQ(Navigations(), 1);
    EXPECT_EQ(m_frame.m_switches, QList<int>{kTopicViewId});
    EXPECT_EQ(m_view->CurrentItem(), 2u);

    // Back in the tree, the same item tapped again shows its topic again.
    m_topic->m_strTopicPath = "/elsewhere.htm";
    Click(IndexOf(2));
    EXPECT_EQ(Shown(), "/intro.htm");
    EXPECT_EQ(Navigations(), 2);
    EXPECT_EQ(m_frame.m_switches, (QList<int>{kTopicViewId, kTopicViewId}));

    // Enter on the selected item does what a tap does.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &enter);
    EXPECT_EQ(Navigations(), 3);
}

// The keyboard walks the tree without leaving it: a selection moved by a key opens nothing (else
// the first key would switch to the topic view and the next would scroll the page); Enter opens
// the item reached.
TEST_F(QuillonViewTest, KeysMoveThroughTheTreeAndEnterOpens) {
    OpenBook();
    Click(IndexOf(2));
    ASSERT_EQ(Navigations(), 1);
    m_frame.m_switches.clear();
    const struct {
        Qt::Key key;
        TocItemHandle selected;
    } steps[] = {
        {Qt::Key_Down, 3},  // Part A, a heading
        {Qt::Key_Right, 3}, // opens the chapter
        {Qt::Key_Down, 4},  // A1, a topic
        {Qt::Key_Down, 5},  // A2
        {Qt::Key_End, 12},  // End
        {Qt::Key_Up, 11},   // Last, a topic
        {Qt::Key_Up, 10},   // Web, a web address
        {Qt::Key_Home, 1},  // Top
        {Qt::Key_PageDown, 12},
    };
    for (const auto& step : steps) {
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QApplication::sendEvent(m_view.get(), &press);
        EXPECT_EQ(Selected(), step.selected) << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(Navigations(), 1) << QKeySequence(step.key).toString().toStdString();
    }
    EXPECT_TRUE(m_frame.m_switches.isEmpty());
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(Shown(), "/intro.htm");
    // The item of the topic on show is still the one previous and next start from.
    EXPECT_EQ(m_view->CurrentItem(), 2u);

    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &up);
    ASSERT_EQ(Selected(), 11u);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_view.get(), &enter);
    EXPECT_EQ(Navigations(), 2);
    EXPECT_EQ(Shown(), "/last.htm");
    EXPECT_EQ(m_frame.m_switches, QList<int>{kTopicViewId});
    EXPECT_EQ(m_view->CurrentItem(), 11u);
}

TEST_F(QuillonViewTest, TheExpandButtonOfTheSelectedItemOnlyExpands) {
    OpenBook();
    Click(IndexOf(3)); // a heading: selected, nothing shown
    EXPECT_EQ(Selected(), 3u);
    EXPECT_EQ(m_view->CurrentItem(), 3u);
    EXPECT_EQ(Navigations(), 0);
    EXPECT_TRUE(m_frame.m_switches.isEmpty());

    Click(IndexOf(4));
    ASSERT_EQ(Navigations(), 1);
    // Left of the item, on its branch, a click is not a tap on the item.
    Click(IndexOf(4), -m_view->indentation() / 2 - 4);
    EXPECT_EQ(Navigations(), 1);
}

TEST_F(QuillonViewTest, SelectionChangesWhileLoadingOrSuppressedOpenNothing) {
    OpenBook();
    m_view->m_bLoading = true;
    m_view->setCurrentIndex(IndexOf(2));
    EXPECT_EQ(Navigations(), 0);
    m_view->m_bLoading = false;

    SelectQuietly("/A1.HTM");
    EXPECT_EQ(Selected(), 4u);
    EXPECT_EQ(m_view->CurrentItem(), 4u);
    EXPECT_EQ(Navigations(), 0);
    EXPECT_FALSE(m_view->m_bSuppressSelOpen);

    // The item already selected: no selection change, and the suppression does not linger to
    // swallow the user's next selection.
    SelectQuietly("/a1.htm");
    EXPECT_FALSE(m_view->m_bSuppressSelOpen);
    m_view->setCurrentIndex(IndexOf(11));
    EXPECT_EQ(Shown(), "/last.htm");

    // No item with that path: nothing changes.
    SelectQuietly("/missing.htm");
    EXPECT_EQ(Selected(), 11u);
    EXPECT_EQ(m_view->CurrentItem(), 11u);
    EXPECT_FALSE(m_view->m_bSuppressSelOpen);

    // The frame may ask the view to skip one opening.
    m_view->m_bIgnoreNextSel = true;
    m_view->setCurrentIndex(IndexOf(2));
    EXPECT_EQ(Shown(), "/last.htm");
    EXPECT_FALSE(m_view->m_bIgnoreNextSel);
    m_view->setCurrentIndex(IndexOf(4));
    EXPECT_EQ(Shown(), "/a1.htm");
}

TEST_F(QuillonViewTest, NextAndPreviousSkipHeadingsAndWrap) {
    OpenBook();
    struct Case {
        const char* from;
        bool next;
        const char* shown;
        TocItemHandle selected;
    };
    for (const Case& c : {Case{"/intro.htm", true, "/a1.htm", 4},
                          Case{"/a1.htm", false, "/intro.htm", 2},     // over the Part A heading
                          Case{"/A2.htm", true, "/sub/deep.htm", 7},   // over the Sub heading
                          Case{"/sub/deep.htm", true, "/c1.htm", 9},   // over Coloured
                          Case{"/c1.htm", false, "/sub/deep.htm", 7},
                          Case{"/last.htm", true, "/intro.htm", 2},    // wraps over End and Top
                          Case{"/intro.htm", false, "/last.htm", 11}}) // wraps the other way
    {
        SCOPED_TRACE(std::string(c.from) + (c.next ? " next" : " previous"));
        SelectQuietly(c.from);
        const int before = Navigations();
        m_frame.m_switches.clear();
        c.next ? m_view->ShowNextTopic() : m_view->ShowPreviousTopic();
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(Navigations(), before + 1);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(m_view->CurrentItem(), c.selected);
        EXPECT_EQ(m_frame.m_switches, QList<int>{kTopicViewId});
    }
}

TEST_F(QuillonViewTest, StepsGoOnFromTheStepBeforeNotFromTheSelection) {
    OpenBook();
    SelectQuietly("/intro.htm");
    m_view->ShowNextTopic();
    m_view->ShowNextTopic();
    m_view->ShowNextTopic();
    m_view->ShowNextTopic();
    EXPECT_EQ(Shown(), "/c1.htm");
    m_view->ShowPreviousTopic();
    EXPECT_EQ(Shown(), "/sub/deep.htm");
}

TEST_F(QuillonViewTest, AWebAddressItemGoesToTheBrowser) {
    OpenBook();
    Click(IndexOf(10));
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_EQ(m_opened[0], QUrl("http://example.com/page"));
    EXPECT_EQ(Navigations(), 0);
    EXPECT_TRUE(m_frame.m_switches.isEmpty()); // the reader stays where it is
    EXPECT_EQ(m_view->CurrentItem(), 10u);

    // Next from the item before reaches it the same way.
    SelectQuietly("/c1.htm");
    m_view->ShowNextTopic();
    EXPECT_EQ(m_opened.size(), 2);
    EXPECT_EQ(Selected(), 10u);
}

// A Local that only mentions an address is a path of the book.
TEST_F(QuillonViewTest, APathThatOnlyMentionsAnAddressStaysInTheBook) {
    OpenBook("<UL>" + Item("Odd", "pages/http://x.htm") + Item("NoHost", "http://") + "</UL>");
    Click(IndexOf(1));
    Click(IndexOf(2));
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(m_frame.m_switches, (QList<int>{kTopicViewId, kTopicViewId}));
}

TEST_F(QuillonViewTest, FindItemByPathTakesTheFirstMatchIgnoringCase) {
    EXPECT_EQ(m_view->FindItemByPath("/intro.htm"), 0u); // no book
    OpenBook("<UL>" + Item("One", "Same.htm") + Item("Two", "same.htm") + Item("Three", "x.htm") +
             "</UL>");
    struct Case {
        QByteArray path;
        TocItemHandle item;
    };
    for (const Case& c : {Case{"/same.htm", 1}, Case{"/SAME.HTM", 1}, Case{"/x.htm", 3},
                          Case{"/same.ht", 0}, Case{"same.htm", 0}, Case{"", 0}}) {
        EXPECT_EQ(m_view->FindItemByPath(c.path), c.item) << c.path.constData();
    }
}

TEST_F(QuillonViewTest, SyncToTopicViewFindsTheItemOfTheTopicOnShow) {
    OpenBook();
    m_topic->m_strTopicPath = "/SUB/Deep.htm";
    m_view->SyncToTopicView();
    EXPECT_EQ(m_view->CurrentItem(), 7u);
    m_topic->m_strTopicPath = "/not-in-contents.htm";
    m_view->SyncToTopicView();
    EXPECT_EQ(m_view->CurrentItem(), 0u);
    EXPECT_EQ(m_view->m_posCurrentItem, kNoPosition);
}

// With no current item, a step starts from the topic on show; with none in the tree, nothing.
TEST_F(QuillonViewTest, StepWithoutCurrentItemStartsFromTheTopicOnShow) {
    OpenBook();
    m_topic->ShowTopic("/not-in-contents.htm");
    m_view->ShowNextTopic();
    EXPECT_EQ(Navigations(), 0);
    EXPECT_EQ(Selected(), 0u);

    m_topic->ShowTopic("/a1.htm");
    const int before = Navigations();
    m_view->ShowNextTopic();
    EXPECT_EQ(Shown(), "/A2.htm");
    EXPECT_EQ(Navigations(), before + 1);
}

// After Back (the frame marks the position stale), next goes on from the topic Back showed.
TEST_F(QuillonViewTest, AfterBackNextContinuesFromTheTopicOnShow) {
    OpenBook();
    Click(IndexOf(4)); // A1
    m_topic->ShowTopic("/sub/deep.htm");
    m_topic->ShowTopic("/last.htm");
    m_topic->GoBack();
    ASSERT_EQ(Shown(), "/sub/deep.htm");
    m_view->m_bPositionStale = true;
    m_view->ShowNextTopic();
    EXPECT_FALSE(m_view->m_bPositionStale);
    // From Deep, not from A1 (which would give A2).
    EXPECT_EQ(Shown(), "/c1.htm");
    EXPECT_EQ(Selected(), 9u);
}

TEST_F(QuillonViewTest, OnlyHeadingsMeansNoStep) {
    OpenBook("<UL>" + Item("H1") + Item("H2") + "</UL>");
    Click(IndexOf(1));
    m_view->ShowNextTopic();
    m_view->ShowPreviousTopic();
    EXPECT_EQ(Navigations(), 0);
    EXPECT_EQ(Selected(), 1u);
}

TEST_F(QuillonViewTest, ClosingTheBookRemovesEveryItemAndTheCurrentOne) {
    OpenBook();
    Click(IndexOf(4));
    ASSERT_EQ(m_view->CurrentItem(), 4u);
    m_doc.m_book.reset();
    EXPECT_EQ(m_view->Model().Count(), 0);
    EXPECT_EQ(m_view->model()->rowCount(), 0);
    EXPECT_EQ(m_view->m_pItemList, nullptr);
    EXPECT_EQ(m_view->m_posCurrentItem, kNoPosition);
    const int before = Navigations();
    m_view->ShowNextTopic();
    m_view->ShowPreviousTopic();
    EXPECT_EQ(m_view->FindItemByPath("/a1.htm"), 0u);
    EXPECT_EQ(Navigations(), before);

    // A second book fills the tree afresh.
    OpenBook("<UL>" + Item("Only", "last.htm") + "</UL>");
    EXPECT_EQ(m_view->model()->rowCount(), 1);
    Click(IndexOf(1));
    EXPECT_EQ(Shown(), "/last.htm");
}
