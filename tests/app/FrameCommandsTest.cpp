#include "app/SearchDlg.h"
#include "platform/MessageBox.h"
#include "platform/ScopedInstall.h"
#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/ForwardingFileSystem.h"
#include "support/widgets/TestPictures.h"
#include "app/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTest>
#include <QToolBar>

namespace {

// A file named like a book that is none; its path, or empty when it could not be written.
QString WriteNotABook(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("this is not a help book") <= 0)
        return QString();
    return path;
}

const int kAllCommands[] = {
    kCmdFileOpen,       kCmdRecentFile,    kCmdAbout,         kCmdExit,
    kCmdContentsRadio,  kCmdTextRadio,     kCmdSearchMenu,    kCmdSearchButton,
    kCmdToggleContents, kCmdPreviousTopic, kCmdNextTopic,     kCmdBack,
    kCmdForward,        kCmdClearType,     kCmdFitToWindow,   kCmdTextSmallest,
    kCmdTextSmall,      kCmdTextMedium,    kCmdTextLarge,     kCmdTextLargest,
    kCmdShowImages,     kCmdEnableCss,     kCmdHideTaskbar,
};
const int kButtons[] = {kCmdToggleContents, kCmdPreviousTopic, kCmdNextTopic,
                        kCmdBack,           kCmdForward,       kCmdSearchButton};

const QByteArray kContents =
    "<HTML><BODY><UL>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Welcome\">"
    "<param name=\"Local\" value=\"index.htm\"></OBJECT>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Chapter\"></OBJECT>"
    "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Apples\">"
    "<param name=\"Local\" value=\"fruit/apples.htm\"></OBJECT>"
    "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Pears\">"
    "<param name=\"Local\" value=\"fruit/pears.htm\"></OBJECT></UL>"
    "</UL></BODY></HTML>";

QByteArray Page(const char* title, const char* body) {
    return QByteArray("<html><head><title>") + title +
           "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body>" + body +
           "</body></html>";
}

// A book as a help compiler writes it: contents, a style sheet, a default topic, a full-text index.
struct CompiledBook {
    CChmcmdBook book;
    QString path;
    explicit CompiledBook(const QByteArray& title = "Frame Book", bool withDefault = true) {
        book.title = title;
        if (withDefault)
            book.defaultTopic = "index.htm";
        book.fullTextSearch = true;
        book.contents = kContents;
        book.files["index.htm"] = Page("Welcome", "<p>Welcome to the orchard.</p>");
        book.files["fruit/apples.htm"] = Page("Apples", "<p>Apples grow in the orchard.</p>");
        book.files["fruit/pears.htm"] = Page("Pears", "<p>Pears ripen late.</p>");
        book.files["style.css"] = "body { color: #123456; }";
        book.files["leaf.bmp"] = EncodePicture(QImage(4, 3, QImage::Format_RGB32), "BMP");
        path = book.Build();
    }
};

QStringList EnabledMenuCommands(CMainFrame& frame) {
    QStringList enabled;
    frame.UpdateCommandUI();
    for (int id : kAllCommands) {
        if (id == kCmdSearchButton || id == kCmdToggleContents || id == kCmdPreviousTopic ||
            id == kCmdNextTopic || id == kCmdBack || id == kCmdForward)
            continue; // toolbar only
        QAction* action = frame.Action(id);
        if (action && action->isEnabled())
            enabled.append(QString::number(id));
    }
    return enabled;
}

QStringList VisibleButtons(CMainFrame& frame) {
    QStringList visible;
    for (int id : kButtons)
        if (frame.ToolbarButton(id)->isVisible())
            visible.append(QString::number(id));
    return visible;
}

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST_F(AppFixture, MenuAndToolbarCarryEveryItemWithItsTextAndId) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    const QList<QAction*> popups = frame.menuBar()->actions();
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[0]->text(), "&File");
    EXPECT_EQ(popups[1]->text(), "Settings");

    auto describe = [](QMenu* menu) {
        QStringList items;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                items.append("-");
            else if (a->menu())
                items.append("popup " + a->text());
            else if (a->isVisible())
                items.append(a->data().toString() + " " + a->text());
        }
        return items;
    };
    frame.UpdateRecentFiles();
    EXPECT_EQ(describe(popups[0]->menu()),
              (QStringList{"57601 &Open...\tCtrl+O", "-", "57616 Recent File", "-",
                           "32809 Table of contents", "32810 Text", "32811 Search", "-",
                           "57664 &About Quillon...", "57665 E&xit"}));
    EXPECT_EQ(describe(popups[1]->menu()),
              (QStringList{"32777 ClearType", "popup Text Size", "32779 Fit to Window",
                           "32794 Show Images", "32807 Enable CSS", "32814 Hide Taskbar"}));
    QMenu* textSize = popups[1]->menu()->actions()[1]->menu();
    EXPECT_EQ(describe(textSize), (QStringList{"32780 Smallest", "32781 Small", "32782 Medium",
                                               "32783 Large", "32784 Largest"}));
    // The radio mark of the text sizes starts on Medium.
    EXPECT_TRUE(frame.Action(kCmdTextMedium)->isChecked());
    EXPECT_EQ(frame.Action(kCmdFileOpen)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    QStringList buttons;
    for (QAction* a : frame.CommandBar()->actions())
        buttons.append(a->data().toString());
    EXPECT_EQ(buttons, (QStringList{"32774", "32775", "32776", "32804", "32806", "32812"}));
    for (int id : kButtons)
        EXPECT_FALSE(frame.ToolbarButton(id)->icon().isNull()) << id;
}

// With all six buttons hidden the bar would be an empty strip under the menu, and the page would
// move down when the first book opens: the bar shows with its buttons.
TEST_F(AppFixture, TheToolbarTakesNoRoomUntilABookShowsItsButtons) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    QToolBar* bar = frame.CommandBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    const int viewTopWithoutBar = frame.centralWidget()->geometry().top();

    ASSERT_TRUE(Open(book.path));
    EXPECT_FALSE(bar->isHidden());
    QApplication::sendPostedEvents();
    EXPECT_GT(frame.centralWidget()->geometry().top(), viewTopWithoutBar);
}

TEST_F(AppFixture, BeforeAnyBookOnlyTheAlwaysCommandsAreEnabledAndNoButtonShows) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    EXPECT_EQ(EnabledMenuCommands(frame),
              (QStringList{"57601", "57664", "57665", "32780", "32781", "32782", "32783",
                           "32784", "32814"}));
    EXPECT_TRUE(VisibleButtons(frame).isEmpty());
    // The splash view is on show, after the contents view was shown first.
    EXPECT_EQ(frame.m_nActiveViewId, kSplashViewId);
    EXPECT_EQ(frame.ViewOnShow(), frame.m_pSplashView);
    EXPECT_GE(m_contents->m_nInitialUpdates, 1);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle(), "Quillon");
    // No book: the reading commands do nothing even when asked directly.
    EXPECT_FALSE(frame.OnCommand(kCmdSearchMenu));
    EXPECT_FALSE(frame.OnCommand(kCmdClearType));
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// Every command's enable rule in each state the program passes through, as the frame answers it
// and as its menu item or button shows it.
TEST_F(AppFixture, EveryCommandFollowsItsEnableRuleInEachState) {
    CompiledBook withContents("With Contents");
    ASSERT_FALSE(withContents.path.isEmpty());
    QTemporaryDir dir;
    CChmWriter writer;
    writer.AddFile("/#SYSTEM",
                   CSystemFileBuilder().AddText(2, "a.htm").AddText(3, "No Contents").Bytes());
    writer.AddFile("/a.htm", "<html><body>a</body></html>");
    const QString withoutContents = dir.filePath("nocontents.chm");
    ASSERT_TRUE(writer.WriteTo(withoutContents));
    const QString junk = WriteNotABook(m_home.Path("junk.chm"));
    ASSERT_FALSE(junk.isEmpty());
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    const int recentIds[] = {kCmdRecentFile, kCmdRecentFile + 1, kCmdRecentFile + 2,
                             kCmdRecentFile + 3};
    auto enabled = [&] {
        frame.UpdateCommandUI();
        QList<int> ids;
        for (int id : kAllCommands)
            ids.append(id);
        for (int id : recentIds)
            if (id != kCmdRecentFile)
                ids.append(id);
        QStringList on;
        for (int id : ids) {
            const bool rule = frame.State(id).enabled;
            // What the user sees agrees with the rule: the menu item, and the button if any.
            // (A hidden action is always disabled in Qt; before a book no button shows.)
            for (QAction* action : {frame.Action(id), frame.ToolbarButton(id)}) {
                if (action && action->isVisible()) {
                    EXPECT_EQ(action->isEnabled(), rule) << id;
                }
            }
            if (rule)
                on.append(QString::number(id));
        }
        on.sort();
        return on;
    };
    const QStringList always = {"57601", "57664", "57665", "32780", "32781", "32782",
                                "32783", "32784", "32814", "32812"};
    const QStringList reading = {"32810", "32811", "32777", "32779", "32794", "32807"};
    const QStringList tree = {"32809", "32774", "32775", "32776"};
    auto expect = [&](const char* state, QStringList want) {
        want.sort();
        EXPECT_EQ(enabled(), want) << state;
    };

    expect("no book", always);
    ASSERT_TRUE(Open(withContents.path));
    expect("a book with contents", always + reading + tree + QStringList{"57616"});
    m_control.RaiseLink("fruit/apples.htm");
    expect("a second topic", always + reading + tree + QStringList{"57616", "32804"});
    ASSERT_TRUE(frame.OnCommand(kCmdBack));
    expect("after Back", always + reading + tree + QStringList{"57616", "32806"});
    ASSERT_TRUE(Open(withoutContents));
    expect("a book without contents", always + reading + QStringList{"57616", "57617"});
    EXPECT_FALSE(Open(junk));
    expect("a failed open", always + QStringList{"57616", "57617"});
}

TEST_F(AppFixture, RecentFilesFromTheProfileAreEnabledAndOpenTheirBook) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty()) << book.book.Output().toStdString();
    {
        QSettings profile(m_home.ConfigHome() + "/Tarrow/Quillon.conf", QSettings::IniFormat);
        profile.setValue("Recent File List/File1", book.path);
        profile.setValue("Recent File List/File2", m_home.Path("gone.chm"));
    }
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.Action(kCmdRecentFile)->isEnabled());
    EXPECT_TRUE(frame.Action(kCmdRecentFile + 1)->isEnabled());
    EXPECT_EQ(frame.Action(kCmdRecentFile + 2), nullptr);
    EXPECT_EQ(frame.Action(kCmdRecentFile)->text(), "&1 " + book.path);

    // A vanished file is dropped from the list; the book that exists opens.
    EXPECT_TRUE(frame.OnCommand(kCmdRecentFile + 1));
    EXPECT_FALSE(frame.m_bBookOpen);
    EXPECT_EQ(m_app->RecentFiles()->Files(), QStringList{book.path});
    EXPECT_TRUE(frame.OnCommand(kCmdRecentFile));
    EXPECT_TRUE(frame.m_bBookOpen);
    EXPECT_EQ(frame.windowTitle(), "Frame Book");
}

TEST_F(AppFixture, OpenDialogCaptionAndFilterAndTheOpenedBook) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty()) << book.book.Output().toStdString();
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    QString captionWhileOpen;
    QString answer;
    frame.SetOpenFileDialog([&](QWidget*) {
        captionWhileOpen = frame.windowTitle();
        return answer;
    });

    // Cancel: the caption comes back and nothing else changes.
    EXPECT_TRUE(frame.OnCommand(kCmdFileOpen));
    EXPECT_EQ(captionWhileOpen, "Open");
    EXPECT_EQ(frame.windowTitle(), "Quillon");
    EXPECT_FALSE(frame.m_bBookOpen);
    EXPECT_EQ(frame.m_nActiveViewId, kSplashViewId);

    answer = book.path;
    const int updatesBefore = m_contents->m_nInitialUpdates;
    EXPECT_TRUE(frame.OnCommand(kCmdFileOpen));
    EXPECT_TRUE(frame.m_bBookOpen);
    EXPECT_EQ(frame.windowTitle(), "Frame Book");
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(m_topic->m_strTopicPath, "/index.htm");
    const HtmlControlMessage* shown = m_control.Last(kHtmlNavigate);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->url.startsWith("file://" + m_app->m_tempFolder + "/"));
    EXPECT_EQ(m_app->RecentFiles()->Files(), QStringList{book.path});
    // The views' update ran after the open; the contents view is no longer loading.
    EXPECT_EQ(m_contents->m_nInitialUpdates, updatesBefore + 1);
    EXPECT_FALSE(m_contents->IsLoading());
    EXPECT_GT(m_contents->m_tree.Count(), 0);
    EXPECT_EQ(VisibleButtons(frame),
              (QStringList{"32774", "32775", "32776", "32804", "32806", "32812"}));
    EXPECT_TRUE(frame.m_bContentsReady);
    EXPECT_TRUE(frame.State(kCmdTextRadio).checked);
    EXPECT_FALSE(frame.State(kCmdContentsRadio).checked);
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(AppFixture, EachOpenReturnsTheSettingsToTheirDefaults) {
    CompiledBook first("First");
    CompiledBook second("Second");
    ASSERT_FALSE(first.path.isEmpty() || second.path.isEmpty());
    ASSERT_TRUE(Start({first.path}));
    CMainFrame& frame = *Frame();
    EXPECT_EQ(frame.windowTitle(), "First");

    // The user changes everything the open puts back.
    frame.OnCommand(kCmdTextLargest);
    frame.OnCommand(kCmdFitToWindow);
    frame.OnCommand(kCmdClearType);
    frame.OnCommand(kCmdEnableCss);
    frame.OnCommand(kCmdContentsRadio);
    frame.m_strLastSearchWord = "orchard";
    m_topic->ShowTopic("/fruit/apples.htm");
    ASSERT_TRUE(m_topic->CanGoBack());
    ASSERT_EQ(frame.m_nTextSize, 4);
    ASSERT_FALSE(m_topic->m_bCssEnabled);

    m_control.Clear();
    ASSERT_TRUE(Open(second.path));
    EXPECT_EQ(frame.windowTitle(), "Second");
    EXPECT_EQ(frame.m_nTextSize, 2);
    EXPECT_TRUE(frame.m_bFitToWindow);
    EXPECT_TRUE(frame.m_bClearType);
    EXPECT_TRUE(m_topic->m_bCssEnabled);
    EXPECT_TRUE(frame.m_strLastSearchWord.isEmpty());
    EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
    EXPECT_FALSE(m_topic->CanGoBack());
    // Medium went to the control from the open, and the views' update that follows the open put
    // the control back to its five defaults, in order.
    EXPECT_EQ(m_control.Count(kHtmlTextSize), 2);
    const QList<HtmlControlMessage>& sent = m_control.Messages();
    ASSERT_GE(sent.size(), 5);
    const int settings[][2] = {{kHtmlFitToWindow, 1}, {kHtmlClearType, 1}, {kHtmlTextSize, 2},
                               {kHtmlContextMenu, 1}, {kHtmlScripting, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[sent.size() - 5 + i].msg, settings[i][0]) << i;
        EXPECT_EQ(sent[sent.size() - 5 + i].value, settings[i][1]) << i;
    }
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.Action(kCmdTextMedium)->isChecked());
    EXPECT_TRUE(frame.Action(kCmdFitToWindow)->isChecked());
    EXPECT_TRUE(frame.Action(kCmdClearType)->isChecked());
    EXPECT_TRUE(frame.Action(kCmdEnableCss)->isChecked());
    EXPECT_GE(m_contents->m_nCurrentCleared, 2);
}

TEST_F(AppFixture, BookWithoutDefaultTopicShowsTheTopicViewWithNothingNew) {
    QTemporaryDir dir;
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "No Default").Bytes());
    writer.AddFile("/a.htm", "<html><body>a</body></html>");
    const QString path = dir.filePath("nodefault.chm");
    ASSERT_TRUE(writer.WriteTo(path));
    ASSERT_TRUE(Start());
    m_control.Clear();
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(Frame()->m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(Frame()->windowTitle(), "No Default");
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
    EXPECT_EQ(m_topic->m_strTopicPath, "/");
    // No contents: the tree commands stay off, but the buttons show.
    EXPECT_FALSE(Frame()->m_bContentsReady);
    EXPECT_FALSE(Frame()->State(kCmdToggleContents).enabled);
    EXPECT_FALSE(Frame()->State(kCmdContentsRadio).enabled);
    EXPECT_TRUE(Frame()->ToolbarButton(kCmdToggleContents)->isVisible());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(AppFixture, DefaultTopicThatCannotBeReadReportsItAndTheBookStaysOpen) {
    QTemporaryDir dir;
    CChmWriter writer;
    writer.AddFile("/#SYSTEM",
                   CSystemFileBuilder().AddText(2, "broken.htm").AddText(3, "Damaged").Bytes());
    // The directory claims more bytes than the archive holds.
    writer.AddFileWithDeclaredLength("/broken.htm", "<html>", 1 << 20);
    const QString path = dir.filePath("damaged.chm");
    ASSERT_TRUE(writer.WriteTo(path));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Error while loading : /broken.htm"});
    EXPECT_FALSE(m_app->QuitRequested());
    EXPECT_TRUE(Frame()->m_bBookOpen);
    EXPECT_EQ(Frame()->windowTitle(), "Damaged");
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
}

TEST_F(AppFixture, FailedOpenAfterAGoodOneLeavesNoBook) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    const QString junk = WriteNotABook(m_home.Path("junk.chm"));
    ASSERT_FALSE(junk.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    const HtmlControlMessage* before = m_control.Last(kHtmlNavigate);
    ASSERT_NE(before, nullptr);
    const QString pageOnShow = before->url;
    // A picture the page asked for is in the topic view's cache.
    ASSERT_EQ(m_control.RaiseImageRequest("leaf.bmp", 7).answers.size(), 1);
    ASSERT_EQ(m_topic->m_nCachedImages, 1);
    const int messagesBefore = m_control.Messages().size();

    EXPECT_FALSE(Open(junk));
    EXPECT_EQ(m_topic->m_nCachedImages, 0);
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Error while loading : " + junk});
    EXPECT_FALSE(frame.m_bBookOpen);
    EXPECT_EQ(m_contents->m_tree.Count(), 0);
    EXPECT_TRUE(m_contents->IsLoading());
    // The topic view is left as it was.
    EXPECT_EQ(m_control.Messages().size(), messagesBefore);
    EXPECT_EQ(m_control.Last(kHtmlNavigate)->url, pageOnShow);
    for (int id : {kCmdTextRadio, kCmdContentsRadio, kCmdSearchMenu, kCmdClearType,
                   kCmdFitToWindow, kCmdShowImages, kCmdEnableCss})
        EXPECT_FALSE(frame.State(id).enabled) << id;
    // The failed file does not join the recent files.
    EXPECT_EQ(m_app->RecentFiles()->Files(), QStringList{book.path});

    // A file that cannot even be read fails before anything is touched.
    m_boxes.Clear();
    ASSERT_TRUE(Open(book.path));
    const int items = m_contents->m_tree.Count();
    EXPECT_FALSE(Open(m_home.Path("missing.chm")));
    EXPECT_TRUE(frame.m_bBookOpen);
    EXPECT_EQ(m_contents->m_tree.Count(), items);
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// A message shown while a book opens waits for the user: the box comes with the usual pointer,
// and the wait cursor is gone once the open is over.
TEST_F(AppFixture, MessagesWhileABookOpensComeWithoutTheWaitCursor) {
    const QString junk = WriteNotABook(m_home.Path("junk.chm"));
    ASSERT_FALSE(junk.isEmpty());
    ASSERT_TRUE(Start());
    QList<bool> waiting;
    CScopedInstall<SetMessageBoxHandler> boxes([&](const QString&) {
        waiting.append(QGuiApplication::overrideCursor() != nullptr);
    });
    EXPECT_FALSE(Open(junk));
    EXPECT_EQ(waiting, QList<bool>{false});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The pages seen in the first book refer to its entries, which go with it: after a failed open
// nothing may lead back to them (Back once read a freed entry here), and with no tree the tree
// commands are off as well.
TEST_F(AppFixture, FailedOpenAfterAGoodOneForgetsThePagesOfTheFirstBook) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    const QString junk = WriteNotABook(m_home.Path("junk.chm"));
    ASSERT_FALSE(junk.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    m_control.RaiseLink("fruit/apples.htm");
    m_control.RaiseLink("pears.htm");
    ASSERT_TRUE(frame.OnCommand(kCmdBack));
    ASSERT_TRUE(m_topic->CanGoBack());
    ASSERT_TRUE(m_topic->CanGoForward());

    EXPECT_FALSE(Open(junk));
    EXPECT_FALSE(m_topic->CanGoBack());
    EXPECT_FALSE(m_topic->CanGoForward());
    for (int id : {kCmdBack, kCmdForward, kCmdToggleContents, kCmdPreviousTopic, kCmdNextTopic})
        EXPECT_FALSE(frame.State(id).enabled) << id;
    // Neither the commands nor a jump to an anchor of the page still on show reach the old book.
    m_control.Clear();
    for (int id : {kCmdBack, kCmdForward, kCmdPreviousTopic, kCmdNextTopic})
        EXPECT_FALSE(frame.OnCommand(id)) << id;
    m_control.RaiseLink("#top");
    EXPECT_FALSE(m_topic->CanGoBack());
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 0);
    EXPECT_FALSE(m_app->QuitRequested());

    // The next good open brings the tree commands back.
    ASSERT_TRUE(Open(book.path));
    EXPECT_TRUE(frame.State(kCmdToggleContents).enabled);
    EXPECT_FALSE(m_topic->CanGoBack());
}

namespace {

// Whether this process holds the file open now.
bool IsOpenHere(const QString& path) {
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(QFile::symLinkTarget(fds.filePath(fd))).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

// Records each deletion with whether the file named watched was open at that moment.
class CDeleteWatcher final : public CForwardingFileSystem {
public:
    EFileError DeleteFile(const QString& path) override {
        m_deletes.append({QFileInfo(path).fileName(), IsOpenHere(watched)});
        return CForwardingFileSystem::DeleteFile(path);
    }
    QString watched;
    QList<std::pair<QString, bool>> m_deletes;
};

} // namespace

// The first book's tree items and style-sheet copies are gone before the second archive is opened:
// when they go the second file is not open yet, and the second book's first contents item finds
// an empty tree and no copy of the first's sheet.
TEST_F(AppFixture, SecondOpenRemovesTheFirstBooksItemsAndCopiesFirst) {
    CompiledBook first("First");
    CChmcmdBook second;
    second.title = "Second";
    second.defaultTopic = "one.htm";
    second.contents = "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"One\">"
                      "<param name=\"Local\" value=\"one.htm\"></OBJECT></UL>";
    second.files["one.htm"] = "<html><body>one</body></html>";
    const QString secondPath = second.Build();
    ASSERT_FALSE(first.path.isEmpty() || secondPath.isEmpty());
    ASSERT_TRUE(Start({first.path}));
    const QString temp = m_app->m_tempFolder;
    ASSERT_TRUE(FilesIn(temp).contains("style.css"));
    ASSERT_GT(m_contents->m_tree.Count(), 0);

    qsizetype itemsAtSecond = -1;
    QStringList filesAtSecond;
    bool secondOpenAtFirstItem = false;
    m_contents->m_onAddItem = [&] {
        if (itemsAtSecond < 0) {
            itemsAtSecond = m_contents->m_tree.Count();
            filesAtSecond = FilesIn(temp);
            secondOpenAtFirstItem = IsOpenHere(secondPath);
        }
    };
    QList<bool> secondOpenAtRemoval;
    m_contents->m_onRemoveAllItems = [&] { secondOpenAtRemoval.append(IsOpenHere(secondPath)); };
    CDeleteWatcher deletes;
    deletes.watched = secondPath;
    ASSERT_TRUE(Open(secondPath));
    // The hooks refer to this test's locals; the close at the end must not run them.
    m_contents->m_onAddItem = nullptr;
    m_contents->m_onRemoveAllItems = nullptr;
    EXPECT_EQ(itemsAtSecond, 0);
    EXPECT_FALSE(filesAtSecond.contains("style.css"));
    EXPECT_EQ(m_contents->m_tree.Count(), 1);
    // The probe sees the archive once it is open, and saw it closed while the first book went.
    EXPECT_TRUE(secondOpenAtFirstItem);
    ASSERT_FALSE(secondOpenAtRemoval.isEmpty());
    EXPECT_FALSE(secondOpenAtRemoval.first());
    const std::pair<QString, bool> sheetDeleted{QStringLiteral("style.css"), false};
    EXPECT_TRUE(deletes.m_deletes.contains(sheetDeleted));
}

TEST_F(AppFixture, RadioMarkMovesOnlyWhereTheCommandsSay) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    ASSERT_EQ(frame.m_nActiveViewId, kTopicViewId);
    ASSERT_EQ(frame.ContentsRadio(), kCmdTextRadio);

    // "Text" while the topic view is on show only moves the mark (it is there already).
    EXPECT_TRUE(frame.OnCommand(kCmdTextRadio));
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    // The contents/topic switch changes views, never the mark.
    EXPECT_TRUE(frame.OnCommand(kCmdToggleContents));
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
    // "Table of contents" while the contents view is on show only moves the mark.
    EXPECT_TRUE(frame.OnCommand(kCmdContentsRadio));
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    EXPECT_EQ(frame.ContentsRadio(), kCmdContentsRadio);
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.Action(kCmdContentsRadio)->isChecked());
    EXPECT_FALSE(frame.Action(kCmdTextRadio)->isChecked());
    // "Text" from the contents view moves the mark and shows the topic.
    EXPECT_TRUE(frame.OnCommand(kCmdTextRadio));
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
    // "Table of contents" from the topic view moves the mark and shows the tree.
    EXPECT_TRUE(frame.OnCommand(kCmdContentsRadio));
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    EXPECT_EQ(frame.ContentsRadio(), kCmdContentsRadio);
    // Back, previous/next and Search leave it where it is.
    frame.OnCommand(kCmdNextTopic);
    frame.OnCommand(kCmdPreviousTopic);
    EXPECT_EQ(m_contents->m_nNext, 1);
    EXPECT_EQ(m_contents->m_nPrevious, 1);
    frame.SetSearchDialogRunner([](CSearchDlg&) {});
    frame.OnCommand(kCmdSearchMenu);
    EXPECT_EQ(frame.ContentsRadio(), kCmdContentsRadio);
    EXPECT_FALSE(frame.State(kCmdSearchMenu).checked);
}

TEST_F(AppFixture, SwitchingToTheTreeSelectsTheTopicOnShowWithoutReloadingIt) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    m_topic->ShowTopic("/fruit/pears.htm");
    const int messages = m_control.Messages().size();

    frame.ToggleContentsView();
    EXPECT_EQ(frame.m_nActiveViewId, kContentsViewId);
    ASSERT_EQ(m_contents->m_selectRequests, QList<QByteArray>{"/fruit/pears.htm"});
    EXPECT_EQ(m_contents->m_suppressWhileSelecting, QList<bool>{true});
    EXPECT_FALSE(m_contents->IsSuppressSelOpen());
    EXPECT_NE(m_contents->m_current, TocItemHandle(0));
    EXPECT_EQ(m_control.Messages().size(), messages);
    // The contents view takes the book's title as caption.
    frame.setWindowTitle("elsewhere");
    frame.ToggleContentsView();
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    frame.ToggleContentsView();
    EXPECT_EQ(frame.windowTitle(), "Frame Book");

    // From the splash view the switch does nothing.
    CompiledBook other;
    EXPECT_TRUE(frame.SwitchToView(kSplashViewId));
    frame.ToggleContentsView();
    EXPECT_EQ(frame.m_nActiveViewId, kSplashViewId);
}

TEST_F(AppFixture, BackAndForwardUpdateTheirOwnButtonAtOnce) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    m_topic->ShowTopic("/fruit/apples.htm");
    frame.UpdateCommandUI();
    QAction* back = frame.ToolbarButton(kCmdBack);
    QAction* forward = frame.ToolbarButton(kCmdForward);
    ASSERT_TRUE(back->isEnabled());
    ASSERT_FALSE(forward->isEnabled());

    // Back from the contents view shows the topic view first.
    ASSERT_TRUE(frame.SwitchToView(kContentsViewId));
    back->trigger();
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_EQ(m_topic->m_strTopicPath, "/index.htm");
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_TRUE(m_contents->IsPositionStale());
    EXPECT_FALSE(frame.OnCommand(kCmdBack)); // disabled now

    m_contents->SetPositionStale(false);
    EXPECT_TRUE(frame.OnCommand(kCmdForward));
    EXPECT_EQ(m_topic->m_strTopicPath, "/fruit/apples.htm");
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_TRUE(back->isEnabled());
    EXPECT_TRUE(m_contents->IsPositionStale());
    // The radio mark stays where the open put it.
    EXPECT_EQ(frame.ContentsRadio(), kCmdTextRadio);
}

TEST_F(AppFixture, EnableCssOffWarnsRemovesTheCopiesAndRewritesThePage) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    const QString temp = m_app->m_tempFolder;
    ASSERT_TRUE(FilesIn(temp).contains("style.css"));
    const int history = int(m_topic->m_history.size());
    const QString pageBefore = m_control.Last(kHtmlNavigate)->url;

    m_control.Clear();
    EXPECT_TRUE(frame.OnCommand(kCmdEnableCss));
    EXPECT_FALSE(m_topic->m_bCssEnabled);
    EXPECT_FALSE(frame.Action(kCmdEnableCss)->isChecked());
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Disabling the CSS may result in better readability"});
    EXPECT_EQ(m_boxes.Captions(), QStringList{"Warning..."});
    EXPECT_FALSE(FilesIn(temp).contains("style.css"));
    ASSERT_EQ(m_control.Count(kHtmlNavigate), 1);
    const QString rewritten = m_control.Last(kHtmlNavigate)->url;
    EXPECT_NE(rewritten, pageBefore);
    EXPECT_EQ(int(m_topic->m_history.size()), history);
    EXPECT_EQ(m_topic->m_strTopicPath, "/index.htm");

    m_boxes.Clear();
    m_control.Clear();
    EXPECT_TRUE(frame.OnCommand(kCmdEnableCss));
    EXPECT_TRUE(m_topic->m_bCssEnabled);
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
    EXPECT_TRUE(FilesIn(temp).contains("style.css"));
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 1);
    EXPECT_EQ(int(m_topic->m_history.size()), history);
}

TEST_F(AppFixture, ShowImagesGoesToTheTopicViewWithoutReloading) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    m_control.Clear();
    EXPECT_TRUE(Frame()->OnCommand(kCmdShowImages));
    EXPECT_FALSE(Frame()->m_bImagesOn);
    EXPECT_FALSE(m_topic->m_bShowImages);
    EXPECT_FALSE(Frame()->Action(kCmdShowImages)->isChecked());
    EXPECT_TRUE(m_control.Messages().isEmpty());
    EXPECT_TRUE(Frame()->OnCommand(kCmdShowImages));
    EXPECT_TRUE(m_topic->m_bShowImages);
}

TEST_F(AppFixture, HideTaskbarTwiceReturnsToTheWindowAndTheTextAlternates) {
    ASSERT_TRUE(Start());
    CMainFrame& frame = *Frame();
    QAction* item = frame.Action(kCmdHideTaskbar);
    ASSERT_EQ(item->text(), "Hide Taskbar");
    EXPECT_FALSE(frame.isFullScreen());
    const QRect shown = frame.geometry();

    EXPECT_TRUE(frame.OnCommand(kCmdHideTaskbar));
    EXPECT_TRUE(frame.m_bTaskbarHidden);
    EXPECT_TRUE(frame.isFullScreen());
    EXPECT_EQ(item->text(), "Show Taskbar");
    EXPECT_EQ(frame.State(kCmdHideTaskbar).text, "Show Taskbar");

    // The window covers the screen once the platform has dealt with the change.
    const QRect screen = frame.screen()->geometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.geometry() == screen; }))
        << "window " << frame.geometry().width() << "x" << frame.geometry().height();

    EXPECT_TRUE(frame.OnCommand(kCmdHideTaskbar));
    EXPECT_FALSE(frame.m_bTaskbarHidden);
    EXPECT_FALSE(frame.isFullScreen());
    EXPECT_EQ(item->text(), "Hide Taskbar");
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.geometry() == shown; }))
        << "window " << frame.geometry().width() << "x" << frame.geometry().height();
}

class SearchFromTheFrame : public AppFixture {
protected:
    void OpenBook() {
        ASSERT_FALSE(m_book.path.isEmpty()) << m_book.book.Output().toStdString();
        ASSERT_TRUE(Start({m_book.path}));
    }
    static void Type(CSearchDlg& dialog, const QString& word, bool similar, bool titlesOnly) {
        static_cast<QLineEdit*>(dialog.Control(kIdcWord))->setText(word);
        static_cast<QCheckBox*>(dialog.Control(kIdcSimilarWords))->setChecked(similar);
        static_cast<QCheckBox*>(dialog.Control(kIdcTitlesOnly))->setChecked(titlesOnly);
    }
    CompiledBook m_book;
};

TEST_F(SearchFromTheFrame, DisplayShowsTheTopicFromTheRootAndRemembersWordAndPosition) {
    OpenBook();
    CMainFrame& frame = *Frame();
    frame.SetSearchDialogRunner([](CSearchDlg& dialog) {
        dialog.OnInitDialog();
        Type(dialog, "orchard", false, false);
        dialog.OnListTopics();
        ASSERT_EQ(dialog.m_listTopics->count(), 2);
        dialog.m_listTopics->setCurrentRow(1);
        dialog.OnDisplay();
    });
    // From a page in a folder, the result's URL still resolves against the root.
    m_topic->ShowTopic("/fruit/pears.htm");
    ASSERT_TRUE(frame.SwitchToView(kContentsViewId));
    EXPECT_TRUE(frame.OnCommand(kCmdSearchButton));
    EXPECT_EQ(frame.m_strLastSearchWord, "orchard");
    EXPECT_EQ(frame.m_nLastSearchSel, 1);
    EXPECT_FALSE(frame.m_bSimilarWords);
    EXPECT_FALSE(frame.m_bTitlesOnly);
    EXPECT_EQ(frame.m_nActiveViewId, kTopicViewId);
    EXPECT_TRUE(m_topic->m_strTopicPath == "/index.htm" ||
                m_topic->m_strTopicPath == "/fruit/apples.htm")
        << m_topic->m_strTopicPath.toStdString();
    EXPECT_TRUE(m_boxes.Texts().isEmpty());

    // The next run starts with the word listed again and the same entry selected.
    int selectedAtStart = -1;
    QString wordAtStart;
    frame.SetSearchDialogRunner([&](CSearchDlg& dialog) {
        dialog.OnInitDialog();
        wordAtStart = static_cast<QLineEdit*>(dialog.Control(kIdcWord))->text();
        selectedAtStart = dialog.m_listTopics->currentRow();
        dialog.reject();
    });
    EXPECT_TRUE(frame.OnCommand(kCmdSearchMenu));
    EXPECT_EQ(wordAtStart, "orchard");
    EXPECT_EQ(selectedAtStart, 1);
}

TEST_F(SearchFromTheFrame, ClosedWithoutDisplayKeepsTheWordButTakesTheBoxes) {
    OpenBook();
    CMainFrame& frame = *Frame();
    frame.m_strLastSearchWord = "pears";
    frame.m_nLastSearchSel = 0;
    const QString topicBefore = m_topic->m_strTopicPath;
    bool similarAtStart = false;
    bool titlesAtStart = true;
    frame.SetSearchDialogRunner([&](CSearchDlg& dialog) {
        dialog.OnInitDialog();
        similarAtStart = static_cast<QCheckBox*>(dialog.Control(kIdcSimilarWords))->isChecked();
        titlesAtStart = static_cast<QCheckBox*>(dialog.Control(kIdcTitlesOnly))->isChecked();
        Type(dialog, "apples", false, true);
        dialog.OnListTopics();
        dialog.reject();
    });
    EXPECT_TRUE(frame.OnCommand(kCmdSearchButton));
    // The frame's defaults went in.
    EXPECT_TRUE(similarAtStart);
    EXPECT_FALSE(titlesAtStart);
    EXPECT_EQ(frame.m_strLastSearchWord, "pears");
    EXPECT_EQ(frame.m_nLastSearchSel, 0);
    EXPECT_FALSE(frame.m_bSimilarWords);
    EXPECT_TRUE(frame.m_bTitlesOnly);
    EXPECT_EQ(m_topic->m_strTopicPath, topicBefore);
}

TEST_F(AppFixture, DesktopKeysRunTheirCommands) {
    CompiledBook book;
    ASSERT_FALSE(book.path.isEmpty());
    ASSERT_TRUE(Start({book.path}));
    CMainFrame& frame = *Frame();
    m_topic->ShowTopic("/fruit/apples.htm");
    int searches = 0;
    frame.SetSearchDialogRunner([&](CSearchDlg&) { ++searches; });
    auto press = [&](QKeySequence::StandardKey key) {
        QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
        // Desktops without their own Quit key get Ctrl+Q.
        if (bindings.isEmpty() && key == QKeySequence::Quit)
            bindings.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
        int fired = 0;
        for (QShortcut* shortcut : frame.findChildren<QShortcut*>())
            if (!bindings.isEmpty() && shortcut->key() == bindings.first()) {
                emit shortcut->activated();
                ++fired;
            }
        return fired;
    };
    ASSERT_EQ(press(QKeySequence::Back), 1);
    EXPECT_EQ(m_topic->m_strTopicPath, "/index.htm");
    ASSERT_EQ(press(QKeySequence::Forward), 1);
    EXPECT_EQ(m_topic->m_strTopicPath, "/fruit/apples.htm");
    ASSERT_EQ(press(QKeySequence::Find), 1);
    EXPECT_EQ(searches, 1);
    ASSERT_EQ(press(QKeySequence::Quit), 1);
    EXPECT_FALSE(frame.isVisible());
    // Closing the window closed the document.
    EXPECT_EQ(Doc()->m_book, nullptr);
}
