/*
 * Tests how CQuillonApp prepares, empties and removes its per-user temp folder, normally a folder
 * under XDG_RUNTIME_DIR. Further running copies get the siblings -2, -3 and so on, each created
 * with mode 0700 and holding a .lock file that other processes, forked ones included, respect only
 * while its holder lives. The fixture points the runtime dir at a fresh directory and records
 * message boxes, sleeps and quit requests. Its CFakeFileSystem forwards to the real file layer,
 * and tests can set hooks on it to change the temp path, fail folder creation, alter reported
 * attributes or script delete results. Paths that are not private real folders owned by the user
 * are refused with a message.
 */
#include "app/QuillonApp.h"
#include "platform/ErrorCodes.h"
#include "platform/MessageBox.h"
#include "platform/ScopedInstall.h"
#include "support/ForwardingFileSystem.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// This is the box text shown when no usable temp folder can be had.
const QString kCreateError = QStringLiteral("Error Creating the Temp directory");

// The real file layer, with scripted failures and altered answers where a test asks for them.
class CFakeFileSystem final : public CForwardingFileSystem {
public:
    // Each override falls back to the forwarded real call while its hook is unset, so a test
    // changes only what it sets.
    QString TempPath() override { return tempPath ? *tempPath : CForwardingFileSystem::TempPath(); }
    EFileError CreateFolder(const QString& path, unsigned mode) override {
        return createError ? EFileError(*createError) : CForwardingFileSystem::CreateFolder(path, mode);
    }
    EFileError DeleteFile(const QString& path) override {
        // Every attempt is counted by file name, scripted ones included. The next scripted error
        // is returned while any remain, and after that the real delete runs. For example, a script
        // of two codes gives two failures and then a real delete on the third attempt.
        const QString name = QFileInfo(path).fileName();
        ++deleteAttempts[name];
        std::deque<int>& script = deleteScript[name];
        if (!script.empty()) {
            const int err = script.front();
            script.pop_front();
            return EFileError(err);
        }
        return CForwardingFileSystem::DeleteFile(path);
    }
    EFileError GetAttributes(const QString& path, Attributes& attributes) override {
        // Attributes are altered only after a successful real lookup, so an alteration never makes
        // a missing path look present.
        const EFileError err = CForwardingFileSystem::GetAttributes(path, attributes);
        if (err == kFileOk && alterAttributes)
            alterAttributes(path, attributes);
        return err;
    }

    std::optional<QString> tempPath;
    std::optional<int> createError;
    std::function<void(const QString&, Attributes&)> alterAttributes;
    // Per file name: the results of the next delete attempts; the real delete once used up.
    std::map<QString, std::deque<int>> deleteScript;
    // Attempts are keyed by file name rather than by full path, so the same name in two folders
    // shares one counter.
    std::map<QString, int> deleteAttempts;
};

bool Exists(const QString& path) {
    // isSymLink covers dangling links, which exists() reports as missing because it follows the
    // link.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

void Write(const QString& path, const QByteArray& bytes = "x") {
    ASSERT_EQ(PosixFileSystem().WriteFile(path, bytes.constData(), bytes.size()), kFileOk)
        << qPrintable(path);
}

unsigned RealMode(const QString& path) {
    // lstat, unlike stat, reads a link's own mode. The mask 07777 keeps the permission bits plus
    // setuid, setgid and sticky, so a private folder reads as 0700; a missing path yields 0.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QStringList Listed(const QString& folder) {
    QStringList names;
    EXPECT_TRUE(PosixFileSystem().ListPlainFiles(folder, names)) << qPrintable(folder);
    // The names are sorted so comparisons do not depend on directory order; for example, .lock
    // sorts before book.css.
    names.sort();
    return names;
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whether the variable was set is saved apart from its value, because restoring an
        // originally unset variable means unsetting it.
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_outside.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void TearDown() override {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // The first copy's folder under the test's runtime dir.
    QString Folder(int copy = 1) const {
        QString path = m_runtime.path() + QStringLiteral("/Quillon");
        // Copy 1 has no suffix, and copy n > 1 gets -n, so copy 3 maps to the base path with -3
        // appended.
        if (copy > 1)
            path += u'-' + QString::number(copy);
        return path;
    }

    void Instrument(CQuillonApp& app) {
        // Sleeping and quitting are replaced by recorders, so retry waits and quit codes can be
        // checked without delays and without ending the test process.
        app.SetSleepFunction([this](unsigned long ms) { m_waits.push_back(ms); });
        app.SetQuitFunction([this](int code) { m_quits.push_back(code); });
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_outside;
    CFakeFileSystem m_fs;
    QStringList m_messages;
    bool m_folderExistedAtMessage = false;
    // Each box text is recorded together with whether the first copy's folder existed at that
    // moment, which shows whether cleaning ran before or after the message.
    CScopedInstall<SetMessageBoxHandler> m_boxes{[this](const QString& text) {
        m_messages << text;
        m_folderExistedAtMessage = Exists(Folder());
    }};
    std::vector<unsigned long> m_waits;
    std::vector<int> m_quits;

private:
    bool m_hadRuntime = false;
    QByteArray m_savedRuntime;
};

TEST_F(TempFolderTest, FreshFolderIsPrivateAndGoesAtTheEndOfTheRun) {
    {
        CQuillonApp app;
        Instrument(app);
        // Constructing the app makes it the object AppServices returns; after destruction,
        // TempFolder no longer reports this folder.
        EXPECT_EQ(&AppServices(), &app);
        ASSERT_TRUE(app.PrepareTempFolder());
        EXPECT_EQ(app.m_tempFolder, Folder());
        EXPECT_EQ(AppServices().TempFolder(), Folder());
        EXPECT_TRUE(QFileInfo(Folder()).isDir());
        EXPECT_EQ(RealMode(Folder()), 0700u);
        app.LoadHtmlViewLibrary();
        EXPECT_EQ(app.m_htmlViewModule, nullptr);
        Write(Folder() + QStringLiteral("/file1.html"));
        Write(Folder() + QStringLiteral("/style.css"));
    }
    // Destruction removes the files written after preparation together with the folder itself.
    EXPECT_FALSE(Exists(Folder()));
    EXPECT_NE(AppServices().TempFolder(), Folder());
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(m_waits.empty());
}

TEST_F(TempFolderTest, LeftoverFolderIsEmptiedAndReused) {
    ASSERT_EQ(::mkdir(QFile::encodeName(Folder()).constData(), 0700), 0);
    Write(Folder() + QStringLiteral("/file3.html"));
    Write(Folder() + QStringLiteral("/old.css"));
    Write(Folder() + QStringLiteral("/.lock")); // left by the ended run, no longer locked

    CQuillonApp app;
    Instrument(app);
    // A leftover folder from an ended run is taken again: its pages go and only .lock remains.
    ASSERT_TRUE(app.PrepareTempFolder());
    EXPECT_EQ(app.m_tempFolder, Folder());
    EXPECT_EQ(Listed(Folder()), QStringList{QStringLiteral(".lock")});
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(TempFolderTest, CrashedProcessLeavesItsFolderFreeForTheNextRun) {
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The forked child takes the first folder and reports over the ready pipe whether preparing it
    // and writing a page succeeded. It then blocks on the release pipe, so it holds the lock until
    // the parent closes that pipe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The "crashed" copy: takes the folder, writes a page, and dies without cleaning up.
        ::close(ready[0]);
        ::close(release[1]);
        CQuillonApp app;
        const bool ok = app.PrepareTempFolder() &&
                        PosixFileSystem().WriteFile(Folder() + QStringLiteral("/file1.html"), "x",
                                                    1) == kFileOk;
        const char state = ok ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');

    {
        CQuillonApp second;
        Instrument(second);
        ASSERT_TRUE(second.PrepareTempFolder());
        // The child is still alive and holds the first folder, so this copy takes the -2 sibling
        // and leaves the child's page alone.
        EXPECT_EQ(second.m_tempFolder, Folder(2)); // the other process holds the first
        EXPECT_TRUE(Exists(Folder() + QStringLiteral("/file1.html")));

        ::close(release[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);

        CQuillonApp third;
        Instrument(third);
        ASSERT_TRUE(third.PrepareTempFolder());
        // Once the holder has died, the first folder is free again, and taking it empties the dead
        // run's page.
        EXPECT_EQ(third.m_tempFolder, Folder());
        EXPECT_FALSE(Exists(Folder() + QStringLiteral("/file1.html")));
    }
    // second and third are both destroyed at the end of the scope, which removes both folders.
    EXPECT_FALSE(Exists(Folder()));
    EXPECT_FALSE(Exists(Folder(2)));
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(TempFolderTest, EachRunningCopyHoldsItsOwnSibling) {
    auto first = std::make_unique<CQuillonApp>();
    auto second = std::make_unique<CQuillonApp>();
    auto third = std::make_unique<CQuillonApp>();
    // Three live copies in one process each take the next free sibling, so the lock also separates
    // copies within one process.
    ASSERT_TRUE(first->PrepareTempFolder());
    ASSERT_TRUE(second->PrepareTempFolder());
    ASSERT_TRUE(third->PrepareTempFolder());
    EXPECT_EQ(first->m_tempFolder, Folder());
    EXPECT_EQ(second->m_tempFolder, Folder(2));
    EXPECT_EQ(third->m_tempFolder, Folder(3));
    EXPECT_EQ(RealMode(Folder(2)), 0700u);

    // Cleaning while running keeps the lock: the folder stays this copy's own.
    Write(Folder(2) + QStringLiteral("/file1.html"));
    Write(Folder() + QStringLiteral("/file1.html"));
    // With false, the folder and its .lock stay; only this copy's own folder is emptied.
    second->CleanTempFolder(false);
    EXPECT_EQ(Listed(Folder(2)), QStringList{QStringLiteral(".lock")});
    EXPECT_TRUE(Exists(Folder() + QStringLiteral("/file1.html"))); // another copy's page

    third.reset();
    second.reset();
    EXPECT_FALSE(Exists(Folder(2)));
    CQuillonApp fourth;
    ASSERT_TRUE(fourth.PrepareTempFolder());
    // With second and third gone, the lowest free sibling is -2 again, and the fourth copy takes
    // it instead of -4.
    EXPECT_EQ(fourth.m_tempFolder, Folder(2));
    EXPECT_TRUE(Exists(Folder() + QStringLiteral("/file1.html")));
    EXPECT_TRUE(m_messages.isEmpty());
}

// Each case gives file2.html a scripted run of delete errors, labelled in use, access denied or
// other. Read together, the cases show at most four attempts, a 100 ms wait after every retryable
// failure (the fourth included), and an immediate stop on any other error. For example, in use
// twice then free runs fail, wait, fail, wait and a real delete on the third attempt: 3 attempts
// and 2 waits.
TEST_F(TempFolderTest, DeleteRetriesDependOnTheError) {
    const int other = kFileOtherError;
    struct Case {
        const char* what;
        std::deque<int> script;
        int attempts;
        size_t waits;
        bool deleted;
    } cases[] = {
        {"in use throughout", {32, 32, 32, 32}, 4, 4, false},
        {"access denied throughout", {5, 5, 5, 5}, 4, 4, false},
        {"in use twice, then free", {32, 32}, 3, 2, true},
        {"access denied on the fourth try too", {5, 32, 5, 5}, 4, 4, false},
        {"free on the fourth try", {32, 5, 32}, 4, 3, true},
        {"other error", {other}, 1, 0, false},
        {"in use, then another error", {32, other}, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_waits.clear();
        m_fs.deleteAttempts.clear();
        {
            CQuillonApp app;
            Instrument(app);
            ASSERT_TRUE(app.PrepareTempFolder());
            Write(Folder() + QStringLiteral("/file1.html"));
            Write(Folder() + QStringLiteral("/file2.html"));
            Write(Folder() + QStringLiteral("/style.css"));
            // The script is set after the writes, so only the cleaning's deletes consume it.
            m_fs.deleteScript[QStringLiteral("file2.html")] = c.script;

            // With true, .lock and the folder are removed too, but only once every page has gone.
            app.CleanTempFolder(true);
            EXPECT_EQ(m_fs.deleteAttempts[QStringLiteral("file2.html")], c.attempts);
            EXPECT_EQ(m_waits.size(), c.waits);
            for (unsigned long ms : m_waits)
                EXPECT_EQ(ms, 100u);
            EXPECT_EQ(Exists(Folder() + QStringLiteral("/file2.html")), !c.deleted);
            // The files around the stuck one are deleted all the same.
            EXPECT_FALSE(Exists(Folder() + QStringLiteral("/file1.html")));
            EXPECT_FALSE(Exists(Folder() + QStringLiteral("/style.css")));
            // A file that stays keeps the folder, still held by this copy.
            EXPECT_EQ(Exists(Folder()), !c.deleted);
            // While the stuck file keeps the folder, another copy must pass over it and take
            // Folder(2).
            if (!c.deleted) {
                CQuillonApp other;
                ASSERT_TRUE(other.PrepareTempFolder());
                EXPECT_EQ(other.m_tempFolder, Folder(2));
            }
            // Clearing the script lets the destructor's own cleaning delete file2.html, so the
            // folder is gone after the scope.
            m_fs.deleteScript.clear();
        }
        EXPECT_FALSE(Exists(Folder()));
    }
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(TempFolderTest, ListingHoldsOnlyPlainFilesDirectlyInside) {
    const QString dir = m_outside.path() + QStringLiteral("/listed");
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/sub")));
    Write(dir + QStringLiteral("/page.html"));
    Write(dir + QStringLiteral("/sub/inner.html"));
    Write(m_outside.path() + QStringLiteral("/target.html"));
    ASSERT_TRUE(QFile::link(m_outside.path() + QStringLiteral("/target.html"),
                            dir + QStringLiteral("/link.html")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/sub"), dir + QStringLiteral("/dirlink")));
    ASSERT_TRUE(
        QFile::link(m_outside.path() + QStringLiteral("/gone"), dir + QStringLiteral("/dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0600), 0);
    // Only regular files directly inside are listed. The subfolder and its contents, links to a
    // file or to a folder, a dangling link and a fifo are all left out.
    EXPECT_EQ(Listed(dir), QStringList{QStringLiteral("page.html")});

    // A link in place of the folder is not read through.
    ASSERT_TRUE(QFile::link(dir, m_outside.path() + QStringLiteral("/linked")));
    QStringList names;
    EXPECT_FALSE(
        PosixFileSystem().ListPlainFiles(m_outside.path() + QStringLiteral("/linked"), names));
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(TempFolderTest, LinksInsideTheFolderAreNotFollowed) {
    const QString target = m_outside.path() + QStringLiteral("/precious.html");
    const QString targetDir = m_outside.path() + QStringLiteral("/docs");
    Write(target, "keep me");
    ASSERT_TRUE(QDir().mkpath(targetDir));
    Write(targetDir + QStringLiteral("/inner.html"));
    {
        CQuillonApp app;
        Instrument(app);
        ASSERT_TRUE(app.PrepareTempFolder());
        Write(Folder() + QStringLiteral("/file1.html"));
        ASSERT_TRUE(QFile::link(target, Folder() + QStringLiteral("/planted.html")));
        ASSERT_TRUE(QFile::link(targetDir, Folder() + QStringLiteral("/planted")));
        // The planted links point at a file and a folder outside the temp folder. Cleaning deletes
        // the real page but leaves the links in place rather than following them.
        app.CleanTempFolder(false);
        EXPECT_FALSE(Exists(Folder() + QStringLiteral("/file1.html")));
        EXPECT_TRUE(QFileInfo(Folder() + QStringLiteral("/planted.html")).isSymLink());
        app.CleanTempFolder(true);
    }
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(Exists(targetDir + QStringLiteral("/inner.html")));
    // The links were never deleted, so the folder could not go.
    EXPECT_TRUE(Exists(Folder()));
    EXPECT_TRUE(m_messages.isEmpty());
}

// Each case makes the folder path something other than a private real folder owned by the user,
// either on disk (plant) or only in the reported attributes (alter), or makes creation fail. Every
// time, PrepareTempFolder must refuse, show the create-error box and leave whatever is there
// untouched.
TEST_F(TempFolderTest, FolderThatIsNotPrivateIsRefused) {
    using Attributes = IFileSystem::Attributes;
    const QString elsewhere = m_outside.path() + QStringLiteral("/elsewhere");
    struct Case {
        const char* what;
        std::function<void()> plant; // makes the path that is found
        std::function<void(const QString&, Attributes&)> alter;
        std::optional<int> createError;
    } cases[] = {
        {"link to a private folder",
         [&] {
             ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
             Write(elsewhere + QStringLiteral("/keep.html"));
             ASSERT_TRUE(QFile::link(elsewhere, Folder()));
         },
         {},
         {}},
        {"plain file", [&] { Write(Folder()); }, {}, {}},
        {"group may read",
         [&] { ASSERT_EQ(::mkdir(QFile::encodeName(Folder()).constData(), 0750), 0); },
         {},
         {}},
        {"others may write",
         [&] {
             ASSERT_EQ(::mkdir(QFile::encodeName(Folder()).constData(), 0700), 0);
             // chmod follows mkdir because mkdir's mode is reduced by the umask, which could clear
             // the others-write bit.
             ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0702), 0);
         },
         {},
         {}},
        {"owned by someone else",
         {},
         [&](const QString& path, Attributes& a) {
             if (path == Folder())
                 a.ownedByUser = false;
         },
         {}},
        {"reported as a link",
         {},
         [&](const QString& path, Attributes& a) {
             if (path == Folder())
                 a.isLink = true;
         },
         {}},
        {"reported with group access",
         {},
         [&](const QString& path, Attributes& a) {
             if (path == Folder())
                 a.mode = 0770;
         },
         {}},
        {"cannot be created", {}, {}, kFileAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_messages.clear();
        if (c.plant)
            c.plant();
        // An existing real folder gets a page that must survive the refusal.
        const bool realFolder = QFileInfo(Folder()).isDir() && !QFileInfo(Folder()).isSymLink();
        if (realFolder)
            Write(Folder() + QStringLiteral("/keep.html"));
        m_fs.alterAttributes = c.alter;
        m_fs.createError = c.createError;
        {
            CQuillonApp app;
            Instrument(app);
            EXPECT_FALSE(app.PrepareTempFolder());
            // After a refusal TempFolder is empty, so the cleaning and out-of-memory calls that
            // follow have no folder to touch.
            EXPECT_TRUE(app.TempFolder().isEmpty());
            app.CleanTempFolder(true);
            app.OutOfMemoryExit(); // nothing of the refused folder is touched
        }
        // The two messages come in order: first the create error from preparation, then the
        // out-of-memory box.
        EXPECT_EQ(m_messages, (QStringList{kCreateError, QStringLiteral("Out of memory")}));
        if (realFolder) {
            EXPECT_TRUE(Exists(Folder() + QStringLiteral("/keep.html")));
        }
        if (QFileInfo(Folder()).isSymLink()) {
            EXPECT_TRUE(Exists(elsewhere + QStringLiteral("/keep.html")));
        }
        m_fs.alterAttributes = {};
        m_fs.createError.reset();
        // Clear the planted path for the next case.
        if (QFileInfo(Folder()).isSymLink() || QFileInfo(Folder()).isFile())
            QFile::remove(Folder());
        else if (QFileInfo(Folder()).isDir())
            QDir(Folder()).removeRecursively();
    }
}

TEST_F(TempFolderTest, RuntimeDirIsUsedOnlyWhenPrivate) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The temp path ends in a slash, yet the fallback folder name carries no double slash. That
    // fallback is the temp path plus a name ending in -<euid>.
    m_fs.tempPath = temp.path() + u'/';
    const QString fallback =
        temp.path() + QStringLiteral("/Quillon-") + QString::number(::geteuid());
    // A runtime dir is used only when it is set, absolute, existing, closed to group and others,
    // and not a link; every other case here falls back. A trailing slash on it is accepted.
    const QString open = m_outside.path() + QStringLiteral("/open");
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    const QString linked = m_outside.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(m_runtime.path(), linked));

    struct Case {
        std::optional<QString> runtime; // unset when empty
        QString folder;
    } cases[] = {
        {{}, fallback},
        {QString(), fallback},
        {QStringLiteral("relative/dir"), fallback},
        {m_outside.path() + QStringLiteral("/missing"), fallback},
        {open, fallback},
        {linked, fallback},
        {m_runtime.path() + u'/', Folder()},
        {m_runtime.path(), Folder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime ? c.runtime->toStdString() : std::string("(unset)"));
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        {
            CQuillonApp app;
            ASSERT_TRUE(app.PrepareTempFolder());
            EXPECT_EQ(app.m_tempFolder, c.folder);
            // Whichever base is chosen, the folder is created with mode 0700 and removed along
            // with the app.
            EXPECT_EQ(RealMode(c.folder), 0700u);
        }
        EXPECT_FALSE(Exists(c.folder));
    }
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(TempFolderTest, MissingTempPathFailsSilently) {
    qunsetenv("XDG_RUNTIME_DIR");
    m_fs.tempPath = QString();
    CQuillonApp app;
    Instrument(app);
    // With no runtime dir and an empty temp path there is nowhere to put the folder. Unlike a
    // refused folder, this failure shows no message.
    EXPECT_FALSE(app.PrepareTempFolder());
    EXPECT_TRUE(app.m_tempFolder.isEmpty());
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(TempFolderTest, OutOfMemoryExitShowsTheMessageRemovesTheFolderAndAsksToQuit) {
    {
        CQuillonApp app;
        Instrument(app);
        ASSERT_TRUE(app.PrepareTempFolder());
        Write(Folder() + QStringLiteral("/file1.html"));
        Write(Folder() + QStringLiteral("/file2.jpg"));
        Write(Folder() + QStringLiteral("/style.css"));

        // OutOfMemoryExit shows the box first, then removes the folder, then asks to quit with
        // code 1. The destructor later adds no second box and no second quit.
        AppServices().OutOfMemoryExit();
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("Out of memory")});
        EXPECT_TRUE(m_folderExistedAtMessage); // the message comes before the cleaning
        EXPECT_EQ(m_quits, std::vector<int>{1});
        EXPECT_FALSE(Exists(Folder()));
    }
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_quits.size(), 1u);
    EXPECT_FALSE(Exists(Folder()));
}

TEST_F(TempFolderTest, FolderOfAnotherOwnerIsRefusedAndLeftAlone) {
    // Made by another user beforehand (as root here, the folder is handed to another uid).
    ASSERT_EQ(::mkdir(QFile::encodeName(Folder()).constData(), 0700), 0);
    Write(Folder() + QStringLiteral("/theirs.html"));
    // Whether the owner really differs (the chown when running as root) or only the reported owner
    // does, the folder is refused. Its file stays, and no .lock is written into it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(Folder()).constData(), 54321, 54321), 0);
    } else {
        m_fs.alterAttributes = [this](const QString& path, IFileSystem::Attributes& a) {
            if (path == Folder())
                a.ownedByUser = false;
        };
    }
    {
        CQuillonApp app;
        Instrument(app);
        EXPECT_FALSE(app.PrepareTempFolder());
        EXPECT_TRUE(app.TempFolder().isEmpty());
    }
    EXPECT_EQ(m_messages, QStringList{kCreateError});
    EXPECT_TRUE(Exists(Folder() + QStringLiteral("/theirs.html")));
    EXPECT_FALSE(Exists(Folder() + QStringLiteral("/.lock")));
}

// Unlike the _exit in the crash test, SIGKILL lets the child run no further code, so only the lock
// dying with the process frees the folder.
TEST_F(TempFolderTest, RunKilledWithSigkillIsCleanedByTheNextStart) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        CQuillonApp app;
        const bool ok =
            app.PrepareTempFolder() &&
            PosixFileSystem().WriteFile(Folder() + QStringLiteral("/file7.html"), "x", 1) ==
                kFileOk &&
            PosixFileSystem().WriteFile(Folder() + QStringLiteral("/book.css"), "y", 1) == kFileOk;
        const char state = ok ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        for (;;)
            ::pause(); // until the kill
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(state, 'y');
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The killed run left its two files and its .lock behind.
    EXPECT_EQ(Listed(Folder()), (QStringList{QStringLiteral(".lock"), QStringLiteral("book.css"),
                                             QStringLiteral("file7.html")}));

    {
        CQuillonApp next;
        Instrument(next);
        ASSERT_TRUE(next.PrepareTempFolder());
        // The lock died with the killed run: the same folder is taken and emptied.
        EXPECT_EQ(next.m_tempFolder, Folder());
        EXPECT_EQ(Listed(Folder()), QStringList{QStringLiteral(".lock")});
    }
    EXPECT_FALSE(Exists(Folder()));
    EXPECT_TRUE(m_messages.isEmpty());
}

} // namespace
