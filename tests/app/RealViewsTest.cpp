// The program's own views in the real frame: the contents tree, the topic view on the real HTML
// viewer control, the real open and search dialogs, and keys pressed as a user presses them.

#include "app/AppFixture.h"
#include "app/SearchDlg.h"
#include "book/ContentsModel.h"
#include "display/ControlFixtures.h"
#include "support/ChmcmdBook.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

const QColor kMarked(0xc0, 0x10, 0x70);

// Welcome, a heading without a topic with two pages under it.
const QByteArray kContents =
    "<UL>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Welcome\">"
    "<param name=\"Local\" value=\"index.htm\"></OBJECT>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Fruit\"></OBJECT>"
    "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Apples\">"
    "<param name=\"Local\" value=\"fruit/apples.htm\"></OBJECT>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Pears\">"
    "<param name=\"Local\" value=\"fruit/pears.htm\"></OBJECT></UL>"
    "</UL>";

QByteArray Page(const QByteArray& title, const QByteArray& sheet, const QByteArray& body) {
    return "<html><head><title>" + title + "</title><link rel=\"stylesheet\" href=\"" + sheet +
           "\" type=\"text/css\"></head><body><table><tr><td class=\"mark\">" + body +
           "</td></tr></table></body></html>";
}

void Tap(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Runs action once the next modal dialog of type Dialog is up, from inside its event loop. A
// dialog the action leaves open is rejected, so a failing test cannot hang.
template <typename Dialog>
void WhenModal(std::function<void(Dialog&)> action) {
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog of the expected type";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        action(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

class RealViews : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_bRealViews = true;
        m_book.title = "Orchard";
        m_book.defaultTopic = "index.htm";
        m_book.fullTextSearch = true;
        m_book.contents = kContents;
        m_book.files["index.htm"] = Page("Welcome", "style.css", "Welcome to the orchard.");
        m_book.files["fruit/apples.htm"] =
            Page("Apples", "../style.css", "Apples grow in the orchard.");
        m_book.files["fruit/pears.htm"] = Page("Pears", "../style.css", "Pears ripen late.");
        m_book.files["style.css"] = "td.mark { background-color: #c01070; padding: 20px }";
        m_path = m_book.Build();
        ASSERT_FALSE(m_path.isEmpty()) << m_book.Output().toStdString();
    }
    void StartWithBook() {
        ASSERT_TRUE(Start({m_path}));
        ASSERT_NE(m_tree, nullptr);
        ASSERT_NE(m_html, nullptr);
        Frame()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    }
    QModelIndex IndexOfPath(const QByteArray& path) {
        m_tree->ShowItems();
        return m_tree->Model().IndexOf(m_tree->FindItemByPath(path));
    }
    int MarkedPixels() { return CountPixels(m_html->viewport()->grab().toImage(), kMarked, 12); }

    CChmcmdBook m_book;
    QString m_path;
};

} // namespace

TEST_F(RealViews, TheOpenDialogOffersChmFilesAndOpensTheChosenBook) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    struct Seen {
        QStringList filters;
        QString suffix;
        QString frameCaption;
        bool existingFilesOnly = false;
        bool opens = false;
    };
    auto look = [&frame](QFileDialog& dialog, Seen& seen) {
        seen.filters = dialog.nameFilters();
        seen.suffix = dialog.defaultSuffix();
        seen.frameCaption = frame.windowTitle();
        seen.existingFilesOnly = dialog.fileMode() == QFileDialog::ExistingFile;
        seen.opens = dialog.acceptMode() == QFileDialog::AcceptOpen;
    };

    // Cancel: the caption comes back and no book opens.
    Seen cancelled;
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
        look(dialog, cancelled);
        dialog.reject();
    });
    EXPECT_TRUE(frame.OnCommand(kCmdFileOpen));
    EXPECT_EQ(cancelled.filters, QStringList{"CHM files (*.chm)"});
    EXPECT_EQ(cancelled.suffix, "chm");
    EXPECT_EQ(cancelled.frameCaption, "Open");
    EXPECT_TRUE(cancelled.existingFilesOnly);
    EXPECT_TRUE(cancelled.opens);
    EXPECT_EQ(frame.windowTitle(), "Quillon");
    EXPECT_FALSE(frame.m_bBookOpen);
    EXPECT_EQ(frame.m_nActiveViewId, kSplashViewId);

    // A book chosen in the dialog opens, with its default topic in the control.
    Seen chosen;
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
        look(dialog, chosen);
        dialog.selectFile(m_path);
        // As the dialog's Open button does (QFileDialog keeps its own accept() protected).
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_TRUE(frame.OnCommand(kCmdFileOpen));
    EXPECT_EQ(chosen.frameCaption, "Open");
    EXPECT_TRUE(frame.m_bBookOpen);
    EXPECT_EQ(frame.windowTitle(), "Orchard");
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(m_html->documentTitle(), "Welcome");
    EXPECT_EQ(m_app->RecentFiles()->Files(), QStringList{m_path});
    EXPECT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join("|").toStdString();
}

// Each key as the desktop binds it, pressed while the page has the focus and while the tree has
// it: the command runs through its rules as from the menu or the toolbar.
TEST_F(RealViews, KeysReachTheirCommandsFromThePageAndFromTheTree) {
    StartWithBook();
    CMainFrame& frame = *Frame();
    int openDialogs = 0;
    int searches = 0;
    frame.SetOpenFileDialog([&](QWidget*) {
        ++openDialogs;
        return QString();
    });
    frame.SetSearchDialogRunner([&](CSearchDlg&) { ++searches; });
    auto bindings = [](QKeySequence::StandardKey key) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        if (keys.isEmpty() && key == QKeySequence::Quit)
            keys.append(QKeySequence(Qt::CTRL | Qt::Key_Q)); // what the frame binds then
        return keys;
    };
    enum EFocus { kPage, kTree };
    auto prepare = [&](EFocus focus) {
        // Apples on show, the welcome page before it.
        if (frame.m_nActiveViewId != kTopicViewId)
            frame.SwitchToView(kTopicViewId);
        m_topic->ShowTopic("/index.htm");
        m_topic->ShowTopic("/fruit/apples.htm");
        ASSERT_EQ(m_topic->m_strTopicPath, "/fruit/apples.htm");
        if (focus == kTree) {
            ASSERT_TRUE(frame.OnCommand(kCmdToggleContents));
            m_tree->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), m_tree);
        } else {
            m_html->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), m_html);
        }
    };
    auto press = [](const QKeySequence& key) {
        QTest::keySequence(QApplication::focusWidget(), key);
    };

    for (EFocus focus : {kPage, kTree}) {
        SCOPED_TRACE(focus == kPage ? "focus on the page" : "focus in the tree");
        for (const QKeySequence& key : bindings(QKeySequence::Back)) {
            SCOPED_TRACE(key.toString().toStdString());
            prepare(focus);
            press(key);
            EXPECT_EQ(m_topic->m_strTopicPath, "/index.htm");
            EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
        }
        for (const QKeySequence& key : bindings(QKeySequence::Forward)) {
            SCOPED_TRACE(key.toString().toStdString());
            prepare(focus);
            m_topic->GoBack();
            press(key);
            EXPECT_EQ(m_topic->m_strTopicPath, "/fruit/apples.htm");
        }
        for (const QKeySequence& key : bindings(QKeySequence::Find)) {
            SCOPED_TRACE(key.toString().toStdString());
            prepare(focus);
            const int before = searches;
            press(key);
            EXPECT_EQ(searches, before + 1);
        }
        prepare(focus);
        const int before = openDialogs;
        press(QKeySequence(Qt::CTRL | Qt::Key_O));
        EXPECT_EQ(openDialogs, before + 1);
    }
    ASSERT_FALSE(bindings(QKeySequence::Quit).isEmpty());
    press(bindings(QKeySequence::Quit).first());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(Doc()->m_book, nullptr);
}

TEST_F(RealViews, EnableCssOffAndOnChangesWhatThePageShows) {
    StartWithBook();
    CMainFrame& frame = *Frame();
    ASSERT_EQ(m_html->documentTitle(), "Welcome");
    const int history = int(m_topic->m_history.size());
    EXPECT_GT(MarkedPixels(), 1000);

    EXPECT_TRUE(frame.OnCommand(kCmdEnableCss));
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Disabling the CSS may result in better readability"});
    EXPECT_EQ(m_html->documentTitle(), "Welcome");
    EXPECT_EQ(MarkedPixels(), 0);
    EXPECT_EQ(int(m_topic->m_history.size()), history);

    // Another topic while CSS is off has no style either.
    ASSERT_TRUE(frame.OnCommand(kCmdToggleContents));
    Tap(m_tree, IndexOfPath("/fruit/pears.htm"));
    ASSERT_EQ(m_html->documentTitle(), "Pears");
    EXPECT_EQ(MarkedPixels(), 0);

    m_boxes.Clear();
    EXPECT_TRUE(frame.OnCommand(kCmdEnableCss));
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
    EXPECT_EQ(m_html->documentTitle(), "Pears");
    EXPECT_GT(MarkedPixels(), 1000);
}

// The mark of "Table of contents" / "Text" moves only with those two commands: a tap in the tree,
// Back, Forward, previous and next, and a search result leave it where it is.
TEST_F(RealViews, TheViewMarkStaysWhileOtherCommandsSwitchViews) {
    StartWithBook();
    CMainFrame& frame = *Frame();
    ASSERT_TRUE(frame.OnCommand(kCmdContentsRadio));
    ASSERT_EQ(frame.m_nActiveViewId, kContentsViewId);
    ASSERT_EQ(frame.ContentsRadio(), kCmdContentsRadio);
    auto markStays = [&](const char* step) {
        frame.UpdateCommandUI();
        EXPECT_EQ(frame.ContentsRadio(), kCmdContentsRadio) << step;
        EXPECT_TRUE(frame.Action(kCmdContentsRadio)->isChecked()) << step;
        EXPECT_FALSE(frame.Action(kCmdTextRadio)->isChecked()) << step;
    };

    Tap(m_tree, IndexOfPath("/fruit/apples.htm"));
    EXPECT_EQ(m_html->documentTitle(), "Apples");
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    markStays("tap");
    ASSERT_TRUE(frame.OnCommand(kCmdBack));
    EXPECT_EQ(m_html->documentTitle(), "Welcome");
    markStays("Back");
    ASSERT_TRUE(frame.OnCommand(kCmdForward));
    EXPECT_EQ(m_html->documentTitle(), "Apples");
    markStays("Forward");
    ASSERT_TRUE(frame.OnCommand(kCmdNextTopic));
    EXPECT_EQ(m_html->documentTitle(), "Pears");
    markStays("next");
    ASSERT_TRUE(frame.OnCommand(kCmdPreviousTopic));
    EXPECT_EQ(m_html->documentTitle(), "Apples");
    markStays("previous");
    ASSERT_TRUE(frame.OnCommand(kCmdToggleContents));
    markStays("contents / topic switch");

    WhenModal<CSearchDlg>([](CSearchDlg& dialog) {
        static_cast<QLineEdit*>(dialog.Control(kIdcWord))->setText("ripen");
        QTest::mouseClick(dialog.Control(kIdcListTopics), Qt::LeftButton);
        ASSERT_EQ(dialog.m_listTopics->count(), 1);
        dialog.m_listTopics->setCurrentRow(0);
        QTest::mouseClick(dialog.Control(kIdcDisplay), Qt::LeftButton);
    });
    ASSERT_TRUE(frame.OnCommand(kCmdSearchButton));
    EXPECT_EQ(m_html->documentTitle(), "Pears");
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    markStays("search result");

    ASSERT_TRUE(frame.OnCommand(kCmdTextRadio));
    EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
}

// Each open puts the control itself back to Fit to Window, ClearType and medium text, and the
// menu's marks say the same as the control.
TEST_F(RealViews, EachOpenPutsTheControlBackToWhatTheMenuShows) {
    StartWithBook();
    CMainFrame& frame = *Frame();
    auto expectAgree = [&](const char* when, bool fit, bool clearType, int size) {
        SCOPED_TRACE(when);
        frame.UpdateCommandUI();
        EXPECT_EQ(m_html->IsFitToWindow(), fit);
        EXPECT_EQ(m_html->IsClearType(), clearType);
        EXPECT_EQ(m_html->TextSize(), size);
        EXPECT_EQ(frame.Action(kCmdFitToWindow)->isChecked(), fit);
        EXPECT_EQ(frame.Action(kCmdClearType)->isChecked(), clearType);
        for (int n = 0; n < 5; ++n)
            EXPECT_EQ(frame.Action(kCmdTextSmallest + n)->isChecked(), n == size) << n;
    };
    expectAgree("first open", true, true, 2);
    ASSERT_TRUE(frame.OnCommand(kCmdTextLargest));
    ASSERT_TRUE(frame.OnCommand(kCmdFitToWindow));
    ASSERT_TRUE(frame.OnCommand(kCmdClearType));
    expectAgree("changed", false, false, 4);
    ASSERT_TRUE(Open(m_path));
    expectAgree("opened again", true, true, 2);
    EXPECT_EQ(m_html->documentTitle(), "Welcome");
}

// The first page of a book is laid out once, at the width it is shown at: when the book opens
// with the window, and when it opens into a topic view hidden behind the contents tree of a
// window resized since the topic view was last on show.
TEST_F(RealViews, TheDefaultTopicIsLaidOutOnceAtTheWidthItIsShownAt) {
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "<p>line " + QByteArray::number(i) + "</p>";
    const struct {
        const char* name;
        QByteArray body;
        bool bar;
    } pages[] = {{"short page", "<p>Welcome to the orchard.</p>", false},
                 {"long page", lines, true}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        m_book.files["index.htm"] =
            "<html><head><title>Welcome</title></head><body>" + page.body + "</body></html>";
        const QString path = m_book.Build();
        ASSERT_FALSE(path.isEmpty()) << m_book.Output().toStdString();
        ASSERT_TRUE(Start({path}));
        QApplication::processEvents();
        EXPECT_EQ(m_html->PageLayoutWidths(), QList<qreal>{qreal(m_html->viewport()->width())});
        EXPECT_EQ(m_html->verticalScrollBar()->isVisible(), page.bar);

        CMainFrame& frame = *Frame();
        ASSERT_TRUE(frame.OnCommand(kCmdToggleContents));
        ASSERT_FALSE(m_html->isVisible());
        frame.resize(frame.width() - 150, frame.height() - 50);
        QApplication::processEvents();
        ASSERT_TRUE(Open(path));
        QApplication::processEvents();
        ASSERT_TRUE(m_html->isVisible());
        EXPECT_EQ(m_html->PageLayoutWidths(), QList<qreal>{qreal(m_html->viewport()->width())});
        EXPECT_EQ(m_html->verticalScrollBar()->isVisible(), page.bar);
        m_app.reset();
    }
}
