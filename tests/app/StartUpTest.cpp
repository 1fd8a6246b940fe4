/*
 * Exercises application start-up through the AppFixture harness. It covers what start-up writes
 * into the key store and the desktop entry, and how a book named on the command line opens, also
 * when a CPreparedBook has opened it ahead. It also covers how a failing book or an out-of-memory
 * exit ends the run and removes the temp folder, and what the about dialog shows. Tests build
 * small books with CChmWriter and a #SYSTEM block, start the app through Start, StartUp or Run,
 * then inspect files under the scratch home, the frame, the contents tree and the recorded message
 * boxes.
 */
#include "app/AboutDlg.h"
#include "app/RegistryKey.h"
#include "platform/DesktopIntegration.h"
#include "support/ChmWriter.h"
#include "app/AppFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    // A file that cannot be opened yields an empty string, so it compares unequal to any expected
    // non-empty text.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void WriteText(const QString& path, const QByteArray& text) {
    // Missing parent folders are made first, so tests can seed files such as mimeapps.list under a
    // fresh scratch home.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // An ASSERT in a void helper only returns from the helper; the calling test goes on after a
    // failure here.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QString SmallBook(const QTemporaryDir& dir) {
    CChmWriter writer;
    writer.AddFile("/#SYSTEM",
                   CSystemFileBuilder().AddText(2, "a.htm").AddText(3, "Small").Bytes());
    writer.AddFile("/a.htm", "<html><body>a</body></html>");
    const QString path = dir.filePath("small.chm");
    // An empty path signals that writing failed; callers assert on isEmpty.
    return writer.WriteTo(path) ? path : QString();
}

QString KeyDefault(const QString& subKey) {
    // The key is opened without creating it, so an absent key yields the text <no key>. That text
    // cannot be confused with a key whose default value is empty.
    CKeyStoreKey key(KeyStore::Root::ClassesRoot, subKey, false);
    return key.IsOpen() ? key.GetString(QString()) : QStringLiteral("<no key>");
}

} // namespace

TEST_F(AppFixture, StartUpWritesTheFourKeysAndTheDesktopEntry) {
    {
        // The inner scope destroys the QSettings, so the value is on disk before Start reads the
        // profile.
        QSettings profile(m_home.ConfigHome() + "/Tarrow/Quillon.conf", QSettings::IniFormat);
        profile.setValue("Common/InstallDir", "/opt/quillon dir");
    }
    // Another program's values are replaced.
    {
        // The .chm key is seeded with another class first, which shows that start-up overwrites an
        // existing value instead of keeping it.
        CRegistryKey other(KeyStore::Root::ClassesRoot, ".chm", true);
        ASSERT_TRUE(other.SetString(QString(), "Other.File"));
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->InstallDir(), "/opt/quillon dir");
    EXPECT_EQ(KeyDefault(".chm"), "CHM.File");
    EXPECT_EQ(KeyDefault("CHM.File"), "Compiled HTML Help file");
    // The install dir contains a space. It appears verbatim in the icon value (dir, executable,
    // then ,0), while the command quotes the executable and passes the file as a quoted %1.
    EXPECT_EQ(KeyDefault("CHM.File\\DefaultIcon"), "/opt/quillon dir/quillon,0");
    EXPECT_EQ(KeyDefault("CHM.File\\Shell\\Open\\Command"),
              "\"/opt/quillon dir/quillon\" \"%1\"");
    EXPECT_TRUE(QFileInfo(m_home.ConfigHome() + "/Tarrow/Classes.conf").isFile());

    // The desktop entry declares the CHM MIME type and an Exec line with the quoted executable and
    // %f as the file placeholder.
    const QString entry = ReadText(m_home.DataHome() + "/applications/quillon.desktop");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nMimeType=application/vnd.ms-htmlhelp;\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/quillon dir/quillon\" %f\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    // Nobody had chosen a program for the type: we become its default.
    EXPECT_EQ(DesktopIntegration::DefaultApplication("application/vnd.ms-htmlhelp"),
              "quillon.desktop;");
}

TEST_F(AppFixture, MissingInstallDirPointsTheAssociationAtTheRunningProgram) {
    ASSERT_TRUE(Start());
    const QString dir = QCoreApplication::applicationDirPath();
    // With no InstallDir in the profile, the directory of the running test binary is used for the
    // install dir and for the association.
    EXPECT_EQ(m_app->InstallDir(), dir);
    EXPECT_EQ(KeyDefault("CHM.File\\DefaultIcon"), dir + "/quillon,0");
}

TEST_F(AppFixture, AssociationIsRewrittenAtEveryStartButTheUsersDefaultStays) {
    const QString mimeapps = m_home.ConfigHome() + "/mimeapps.list";
    // The user's list already names another handler as the default for the CHM type. Start-up must
    // leave this file byte for byte unchanged while still replacing the stale desktop entry.
    const QByteArray chosen = "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
                              "[Default Applications]\n"
                              "application/vnd.ms-htmlhelp=otherreader.desktop\n"
                              "text/html=firefox.desktop\n";
    WriteText(mimeapps, chosen);
    const QString desktop = m_home.DataHome() + "/applications/quillon.desktop";
    WriteText(desktop, "[Desktop Entry]\nName=Stale\n");

    ASSERT_TRUE(Start());
    EXPECT_EQ(ReadText(mimeapps), QString::fromUtf8(chosen));
    EXPECT_FALSE(ReadText(desktop).contains("Stale"));
    EXPECT_TRUE(ReadText(desktop).contains("MimeType=application/vnd.ms-htmlhelp;"));
}

TEST(DesktopIntegration, DefaultGoesIntoTheUsersListWithoutDisturbingIt) {
    CScratchHome home;
    ASSERT_TRUE(home.IsValid());
    const QString mimeapps = home.ConfigHome() + "/mimeapps.list";
    WriteText(mimeapps, "[Default Applications]\ntext/html=firefox.desktop\n\n"
                        "[Added Associations]\nimage/png=viewer.desktop;\n");
    ASSERT_TRUE(DesktopIntegration::SetDefaultIfUnset());
    // Only the Default Applications section gains a line, placed directly under its header; the
    // other section and the order of the sections stay as written.
    EXPECT_EQ(ReadText(mimeapps),
              "[Default Applications]\napplication/vnd.ms-htmlhelp=quillon.desktop;\n"
              "text/html=firefox.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
    // A second start finds its own choice and writes nothing more.
    ASSERT_TRUE(DesktopIntegration::SetDefaultIfUnset());
    // Counting occurrences shows that the second call added no duplicate line.
    EXPECT_EQ(ReadText(mimeapps).count("vnd.ms-htmlhelp"), 1);
}

TEST(DesktopIntegration, ExecQuotesWhatTheDesktopWouldOtherwiseInterpret) {
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/quillon", "\"/usr/bin/quillon\""},
        {"/opt/my apps/quillon", "\"/opt/my apps/quillon\""},
        {"/opt/$HOME/q", "\"/opt/\\\\$HOME/q\""},
        {"/opt/a\"b/q", "\"/opt/a\\\\\"b/q\""},
        {"/opt/100%/q", "\"/opt/100%%/q\""},
        {"/opt/back\\slash/q", "\"/opt/back\\\\\\\\slash/q\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopIntegration::QuoteExecArgument(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.exec))
            << c.path;
}

TEST(RegistryKey, OpeningWithoutCreateFindsOnlyExistingKeys) {
    CScratchHome home;
    ASSERT_TRUE(home.IsValid());
    {
        // Without create, a missing key is not opened, and a write to it fails instead of creating
        // it.
        CRegistryKey absent(KeyStore::Root::ClassesRoot, "CHM.File\\Shell", false);
        EXPECT_FALSE(absent.IsOpen());
        EXPECT_FALSE(absent.SetString(QString(), "x"));
    }
    {
        // Creating a deep path also creates its missing parents, as the final check on CHM.File
        // shows; m_bCreatedNew reports that this key did not exist before.
        CRegistryKey made(KeyStore::Root::ClassesRoot, "CHM.File\\Shell\\Open\\Command", true);
        ASSERT_TRUE(made.IsOpen());
        EXPECT_TRUE(made.m_bCreatedNew);
        EXPECT_TRUE(made.SetString(QString(), "cmd"));
        // A key holds a default value (empty name) and named values side by side.
        EXPECT_TRUE(made.SetString("Named", "value"));
    }
    CRegistryKey again(KeyStore::Root::ClassesRoot, "CHM.File\\Shell\\Open\\Command", true);
    EXPECT_FALSE(again.m_bCreatedNew);
    // Values written through one key object are read back through a fresh one opened without
    // create.
    CKeyStoreKey read(KeyStore::Root::ClassesRoot, "CHM.File\\Shell\\Open\\Command", false);
    ASSERT_TRUE(read.IsOpen());
    EXPECT_EQ(read.GetString(QString()), "cmd");
    EXPECT_EQ(read.GetString("Named"), "value");
    // A parent of an existing key exists too.
    EXPECT_TRUE(CKeyStoreKey(KeyStore::Root::ClassesRoot, "CHM.File", false).IsOpen());
}

TEST_F(AppFixture, CommandLineBookOpensBeforeTheAssociationIsWritten) {
    QTemporaryDir dir;
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(2, "a.htm").AddText(3, "Small").Bytes());
    writer.AddFile("/toc.hhc", "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                               "value=\"A\"><param name=\"Local\" value=\"a.htm\"></OBJECT></UL>");
    writer.AddFile("/a.htm", "<html>a</html>");
    const QString book = dir.filePath("small.chm");
    ASSERT_TRUE(writer.WriteTo(book));
    const QString classes = m_home.ConfigHome() + "/Tarrow/Classes.conf";
    const QString desktop = m_home.DataHome() + "/applications/quillon.desktop";

    // The app is built by hand instead of through Start, so the contents-view factory can install
    // the m_onAddItem hook before StartUp runs.
    m_app = std::make_unique<CQuillonApp>();
    int seenAtOpen = -1;
    FrameViews views;
    views.splash = [] { return new QWidget; };
    views.contents = [&] {
        m_contents = new CFakeContentsView;
        m_contents->m_onAddItem = [&] {
            // Each association file that exists adds one, so the value ranges from 0 to 2; it
            // stays -1 if no contents item is ever added. A result of 0 means the book opened
            // before the classes store and the desktop entry were written.
            seenAtOpen = int(QFileInfo::exists(classes)) + int(QFileInfo::exists(desktop));
        };
        return static_cast<IContentsView*>(m_contents);
    };
    views.topic = [&] { return m_topic = new CHtmlVIew(&m_control, m_app->Document()); };
    m_app->SetFrameViews(views);
    ASSERT_TRUE(m_app->StartUp({book}));
    EXPECT_EQ(seenAtOpen, 0);
    EXPECT_TRUE(Frame()->m_bBookOpen);
    EXPECT_EQ(Frame()->windowTitle(), "Small");
    EXPECT_TRUE(QFileInfo::exists(classes));
    EXPECT_TRUE(QFileInfo::exists(desktop));
}

TEST_F(AppFixture, CommandLineBookThatFailsEndsTheStartUp) {
    const QString junk = m_home.Path("junk.chm");
    WriteText(junk, "not a book");
    EXPECT_FALSE(Start({junk}));
    // A file that is not a book ends StartUp with exactly one error box, and the association is
    // never written.
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Error while loading : " + junk});
    // Nothing was registered for a program that did not start.
    EXPECT_FALSE(QFileInfo::exists(m_home.DataHome() + "/applications/quillon.desktop"));
    // The path is copied before the reset: once the app is destroyed, its temp folder must be
    // gone.
    const QString temp = m_app->m_tempFolder;
    m_app.reset();
    EXPECT_FALSE(QFileInfo::exists(temp));
}

// A book with contents and a style sheet, titled title.
QString BookWithContents(const QTemporaryDir& dir, const QByteArray& name, const QByteArray& title) {
    CChmWriter writer;
    writer.AddFile("/#SYSTEM",
                   CSystemFileBuilder().AddText(2, "a.htm").AddText(3, title).Bytes());
    // The contents nest the item "title B" (b.htm) under "title A" (a.htm), so a loaded tree has
    // two items, the second at depth 1.
    writer.AddFile("/toc.hhc", "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                               "value=\"" + title + " A\"><param name=\"Local\" value=\"a.htm\">"
                               "</OBJECT><UL><LI><OBJECT type=\"text/sitemap\"><param "
                               "name=\"Name\" value=\"" + title + " B\"><param name=\"Local\" "
                               "value=\"b.htm\"></OBJECT></UL></UL>");
    writer.AddFile("/a.htm", "<html><body>a</body></html>");
    writer.AddFile("/b.htm", "<html><body>b</body></html>");
    writer.AddFile("/look.css", "body { color: blue }");
    const QString path = dir.filePath(QString::fromLatin1(name));
    return writer.WriteTo(path) ? path : QString();
}

// What the window shows of a book after start-up, with the steps the topic view took.
QStringList WindowState(CMainFrame& frame, CQuillonView& tree, const CRecordingHtmlControl& control,
                        const CMessageBoxRecorder& boxes, const QString& tempFolder) {
    // Gathers everything comparable into one list of strings, so that two start-ups can be
    // compared with a single EXPECT_EQ.
    QStringList state;
    state << "title " + frame.windowTitle() << QStringLiteral("open %1").arg(frame.m_bBookOpen);
    tree.ShowItems();
    // Handles are walked from 1 upward until IsItem fails, so the walk expects dense handles
    // starting at 1.
    for (TocItemHandle item = 1; tree.Model().IsItem(item); ++item)
        state << QStringLiteral("item %1 %2 %3")
                     .arg(tree.Model().Text(item), QString::fromUtf8(tree.Model().Path(item)))
                     .arg(tree.Model().Depth(item));
    state << QStringLiteral("published %1").arg(tree.Model().PublishedCount());
    for (const HtmlControlMessage& message : control.Messages())
        state << QStringLiteral("control %1 %2 %3 %4")
                     .arg(message.msg)
                     .arg(message.wParam)
                     .arg(message.value)
                     .arg(QString(message.url).replace(tempFolder, "<temp>"));
    state << "boxes " + boxes.Texts().join('|');
    QStringList files = QDir(tempFolder).entryList(QDir::Files | QDir::Hidden);
    // The .lock file that holds the folder is left out; only the files the book put there are
    // compared.
    files.removeAll(".lock");
    state << "temp " + files.join('|');
    return state;
}

// The same book is started twice, once plainly and once opened ahead by a CPreparedBook, and the
// window states must match. HasPreparedBook being false afterwards shows that the prepared book
// was taken up.
TEST_F(AppFixture, CommandLineBookOpenedAheadShowsAsTheOpenItReplaces) {
    QTemporaryDir dir;
    const QString book = BookWithContents(dir, "book.chm", "Ahead");
    ASSERT_FALSE(book.isEmpty());
    m_bRealContentsView = true;
    ASSERT_TRUE(Start({book}));
    const QStringList plain = WindowState(*Frame(), *m_tree, m_control, m_boxes, m_app->m_tempFolder);
    m_app.reset();
    // The recorded control messages are cleared, so the second state holds only the second run's
    // steps.
    m_control.Clear();

    m_prepared = std::make_unique<CPreparedBook>(book);
    ASSERT_TRUE(Start({book}));
    EXPECT_FALSE(Doc()->HasPreparedBook());
    EXPECT_EQ(WindowState(*Frame(), *m_tree, m_control, m_boxes, m_app->m_tempFolder), plain);
    EXPECT_TRUE(plain.contains("item Ahead B /b.htm 1")) << plain.join('\n').toStdString();
}

TEST_F(AppFixture, CommandLineBookOpenedAheadIsTheOneShown) {
    QTemporaryDir dir;
    const QString book = BookWithContents(dir, "book.chm", "Ahead");
    ASSERT_FALSE(book.isEmpty());
    m_prepared = std::make_unique<CPreparedBook>(book);
    // Wait lets the ahead open finish before the file is swapped for junk. Only the prepared book
    // can then give the title Ahead and no error box.
    m_prepared->Wait();
    // Replaced once opened ahead: an open at start-up would fail on what is there now.
    WriteText(dir.filePath("junk"), "not a book");
    ASSERT_TRUE(QFile::remove(book));
    ASSERT_TRUE(QFile::rename(dir.filePath("junk"), book));
    m_bRealContentsView = true;
    ASSERT_TRUE(Start({book}));
    EXPECT_EQ(Frame()->windowTitle(), "Ahead");
    EXPECT_EQ(m_boxes.Texts(), QStringList());
    m_tree->ShowItems();
    EXPECT_EQ(m_tree->Model().PublishedCount(), 2);
}

TEST_F(AppFixture, BookOpenedAheadForAnotherFileIsNotShown) {
    QTemporaryDir dir;
    const QString ahead = BookWithContents(dir, "ahead.chm", "Ahead");
    const QString named = BookWithContents(dir, "named.chm", "Named");
    ASSERT_FALSE(ahead.isEmpty());
    ASSERT_FALSE(named.isEmpty());
    // The prepared book is for ahead.chm while start-up names named.chm, so it must be dropped;
    // the first item's text shows which book loaded.
    m_prepared = std::make_unique<CPreparedBook>(ahead);
    m_bRealContentsView = true;
    ASSERT_TRUE(Start({named}));
    EXPECT_EQ(Frame()->windowTitle(), "Named");
    EXPECT_FALSE(Doc()->HasPreparedBook());
    m_tree->ShowItems();
    ASSERT_EQ(m_tree->Model().PublishedCount(), 2);
    EXPECT_EQ(m_tree->Model().Text(1), "Named A");
}

TEST_F(AppFixture, CommandLineBookThatFailsAheadFailsAsBefore) {
    const QString junk = m_home.Path("junk.chm");
    WriteText(junk, "not a book");
    // When the ahead open fails too, start-up reports the same error box and still removes the
    // temp folder.
    m_prepared = std::make_unique<CPreparedBook>(junk);
    EXPECT_FALSE(Start({junk}));
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Error while loading : " + junk});
    const QString temp = m_app->m_tempFolder;
    m_app.reset();
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(AppFixture, TempFolderIsGoneAfterShutdown) {
    QTemporaryDir dir;
    const QString book = SmallBook(dir);
    ASSERT_FALSE(book.isEmpty());
    ASSERT_TRUE(Start({book}));
    const QString temp = m_app->m_tempFolder;
    // The temp folder lies under the scratch home's runtime dir and holds files while the book is
    // open.
    ASSERT_TRUE(temp.startsWith(m_home.RuntimeDir()));
    ASSERT_FALSE(QDir(temp).entryList(QDir::Files).isEmpty());
    // The window closes: the document closes with it and the page on show goes.
    Frame()->close();
    EXPECT_EQ(Doc()->m_book, nullptr);
    EXPECT_FALSE(Frame()->m_bBookOpen);
    EXPECT_TRUE(m_contents->IsLoading());
    m_app.reset();
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(AppFixture, ExitClosesTheWindowAndEndsTheEventLoop) {
    ASSERT_TRUE(Start());
    // A delay of 0 queues the exit, so OnCommand runs only once exec has started the loop.
    QTimer::singleShot(0, Frame(), [this] { Frame()->OnCommand(kCmdExit); });
    // A watchdog: should the loop not end by itself, the test fails instead of hanging.
    bool watchdog = false;
    QTimer::singleShot(10000, [&] {
        watchdog = true;
        QCoreApplication::exit(99);
    });
    const int result = QCoreApplication::exec();
    EXPECT_FALSE(watchdog);
    // A result of 0 shows that the loop ended through the exit command and not through the
    // watchdog's 99.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(Frame()->isVisible());
}

// An allocation failure while the command-line book opens, before the event loop runs: the
// contents tree cannot take an item.
TEST_F(AppFixture, OutOfMemoryBeforeTheLoopEndsTheProgramWithoutEnteringIt) {
    QTemporaryDir dir;
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Big").Bytes());
    writer.AddFile("/toc.hhc", "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                               "value=\"A\"><param name=\"Local\" value=\"a.htm\"></OBJECT></UL>");
    writer.AddFile("/a.htm", "<html>a</html>");
    const QString book = dir.filePath("big.chm");
    ASSERT_TRUE(writer.WriteTo(book));

    m_app = std::make_unique<CQuillonApp>();
    FrameViews views;
    views.splash = [] { return new QWidget; };
    views.contents = [this] {
        m_contents = new CFakeContentsView;
        // The first contents item triggers the out-of-memory path while Run is still inside
        // StartUp, before any event loop.
        m_contents->m_onAddItem = [] { AppServices().OutOfMemoryExit(); };
        return static_cast<IContentsView*>(m_contents);
    };
    views.topic = [this] { return m_topic = new CHtmlVIew(&m_control, m_app->Document()); };
    m_app->SetFrameViews(views);

    bool loopRan = false;
    // This fires only if Run enters the event loop; loopRan then records that it did.
    QTimer::singleShot(0, [&] {
        loopRan = true;
        QCoreApplication::exit(99);
    });
    // Run returns 1, the out-of-memory exit code, without ever running exec.
    EXPECT_EQ(m_app->Run({book}), 1);
    EXPECT_FALSE(loopRan);
    EXPECT_TRUE(m_app->QuitRequested());
    EXPECT_EQ(m_boxes.Texts(), QStringList{"Out of memory"});
    // The folder went with the stop, not only at the end.
    EXPECT_FALSE(QFileInfo::exists(m_app->m_tempFolder));
    EXPECT_FALSE(QFileInfo::exists(m_home.DataHome() + "/applications/quillon.desktop"));
    // The timer of this test must not fire in a later one.
    QCoreApplication::processEvents();
}

TEST_F(AppFixture, OutOfMemoryInsideTheLoopEndsItWithExitCodeOne) {
    ASSERT_TRUE(Start());
    const QString temp = m_app->m_tempFolder;
    ASSERT_TRUE(QFileInfo(temp).isDir());
    // From inside a modal dialog's own loop, as a search or a page load would.
    QTimer::singleShot(0, Frame(), [this] {
        QDialog dialog(Frame());
        QTimer::singleShot(0, &dialog, [this] { m_app->OutOfMemoryExit(); });
        dialog.exec();
    });
    bool watchdog = false;
    QTimer::singleShot(10000, [&] {
        watchdog = true;
        QCoreApplication::exit(99);
    });
    const int result = QCoreApplication::exec();
    EXPECT_FALSE(watchdog);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(m_app->QuitRequested());
    EXPECT_EQ(m_app->ExitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST(AboutDlg, ShowsTheNameAndVersionLineAndTwoPictures) {
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "About Quillon");
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
    // Three labels are expected: two carry pixmaps of fixed sizes and one carries the version text
    // built from QUILLON_TEST_VERSION. The dialog has no push buttons.
    ASSERT_EQ(labels.size(), 3);
    QStringList texts;
    QList<QSize> pictures;
    for (QLabel* label : labels) {
        if (!label->pixmap().isNull())
            pictures.append(label->pixmap().size());
        else
            texts.append(label->text());
    }
    EXPECT_EQ(texts, QStringList{"Quillon Version " QUILLON_TEST_VERSION});
    EXPECT_EQ(pictures, (QList<QSize>{QSize(70, 85), QSize(106, 44)}));
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
}

// The badge's writing must fit inside its frame: near the frame's straight left and right edges the
// badge holds only its fill colour, with no strokes of letters cut off there.
TEST(AboutDlg, BadgeWritingStaysInsideItsFrame) {
    // The badge is loaded straight from the resource by kBadgeId and converted, so that pixel()
    // values compare directly.
    const QImage badge = QImage(QStringLiteral(":/BITMAP/%1").arg(CAboutDlg::kBadgeId))
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(badge.size(), QSize(106, 44));
    // The fill colour is sampled at the horizontal centre, 5 pixels above the bottom edge.
    const QRgb fill = badge.pixel(badge.width() / 2, badge.height() - 5);
    QStringList inked;
    // Columns 4-7 and 98-101, near both sides, over rows 10 to 33 must all equal the fill colour;
    // each mismatch is listed as x,y.
    for (int x : {4, 5, 6, 7, 98, 99, 100, 101})
        for (int y = 10; y < 34; ++y)
            if (badge.pixel(x, y) != fill)
                inked.append(QStringLiteral("%1,%2").arg(x).arg(y));
    EXPECT_TRUE(inked.isEmpty()) << inked.join(' ').toStdString();
}

TEST_F(AppFixture, AboutCommandRunsTheAboutBoxModally) {
    ASSERT_TRUE(Start());
    QString title;
    // activeModalWidget is set only while the dialog's own exec runs, so this timer reads the
    // title from inside that loop. Rejecting the box lets OnCommand return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->reject();
        }
    });
    EXPECT_TRUE(Frame()->OnCommand(kCmdAbout));
    EXPECT_EQ(title, "About Quillon");
}
