#include "app/QuillonApp.h"

#include "app/StringTable.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

namespace {

const char kCreateError[] = "Error Creating the Temp directory";
// Running copies beyond this many get no folder.
constexpr int kMaxCopies = 64;
// A folder that vanishes while we take it (its copy was ending) is tried again this often.
constexpr int kTakeRounds = 3;

enum ETake { kTaken, kHeldByOther, kVanished, kRefused };

// A folder this user alone can reach: a real directory, not a link, owned by the user, with no
// access for group or others.
bool IsPrivateFolder(const QString& path) {
    IFileSystem::Attributes attributes;
    if (FileSystem().GetAttributes(path, attributes) != kFileOk)
        return false;
    return attributes.isDirectory && !attributes.isLink && attributes.ownedByUser &&
           (attributes.mode & 077) == 0;
}

} // namespace

CQuillonApp::CQuillonApp()
    : m_sleep([](unsigned long ms) { QThread::msleep(ms); }),
      m_quit([](int exitCode) { QCoreApplication::exit(exitCode); }) {
    SetAppServices(this);
}

CQuillonApp::~CQuillonApp() {
    CleanTempFolder(true);
    // A file that stayed keeps the folder; the next run finds it unlocked and empties it.
    ReleaseFolder();
    if (&AppServices() == this)
        SetAppServices(nullptr);
}

void CQuillonApp::SetSleepFunction(SleepFunction sleep) {
    m_sleep = std::move(sleep);
}

void CQuillonApp::SetQuitFunction(QuitFunction quit) {
    m_quit = std::move(quit);
}

bool CQuillonApp::ChooseBase(QString& parent, QString& name) const {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    while (runtime.size() > 1 && runtime.endsWith(u'/'))
        runtime.chop(1);
    if (runtime.startsWith(u'/') && IsPrivateFolder(runtime)) {
        parent = runtime == QStringLiteral("/") ? runtime : runtime + u'/';
        name = QStringLiteral("Quillon");
        return true;
    }
    // The shared temp path: the user id in the name keeps users apart. Paths of any length are
    // accepted.
    parent = FileSystem().TempPath();
    if (parent.isEmpty())
        return false;
    if (!parent.endsWith(u'/'))
        parent += u'/';
    name = QStringLiteral("Quillon-") + QString::number(::geteuid());
    return true;
}

int CQuillonApp::TryFolder(const QString& folder) {
    IFileSystem::Attributes attributes;
    const int created = FileSystem().CreateFolder(folder, 0700);
    if (created != kFileOk && created != kFileAlreadyExists)
        return kRefused;
    if (!IsPrivateFolder(folder)) {
        // Gone between the two looks: its copy was just ending.
        if (created == kFileAlreadyExists &&
            FileSystem().GetAttributes(folder, attributes) != kFileOk)
            return kVanished;
        return kRefused;
    }
    int handle = -1;
    const int locked = FileSystem().LockFile(folder + u'/' + QLatin1String(kLockFileName), handle);
    if (locked == kFileSharingViolation)
        return kHeldByOther;
    if (locked != kFileOk)
        return FileSystem().GetAttributes(folder, attributes) != kFileOk ? kVanished : kRefused;
    m_lockHandle = handle;
    // Left by a run that ended without cleaning up.
    if (created == kFileAlreadyExists)
        CleanTempFolder(false);
    return kTaken;
}

bool CQuillonApp::PrepareTempFolder() {
    if (m_lockHandle >= 0)
        return true;
    QString parent;
    QString name;
    if (!ChooseBase(parent, name)) {
        m_tempFolder.clear();
        return false;
    }
    for (int copy = 1; copy <= kMaxCopies; ++copy) {
        m_tempFolder = parent + name;
        if (copy > 1)
            m_tempFolder += u'-' + QString::number(copy);
        int result = kVanished;
        for (int round = 0; round < kTakeRounds && result == kVanished; ++round)
            result = TryFolder(m_tempFolder);
        if (result == kTaken)
            return true;
        if (result != kHeldByOther)
            break;
    }
    // Nothing may be written into a folder that was refused.
    m_tempFolder.clear();
    ShowMessageBox(QString::fromLatin1(kCreateError));
    return false;
}

bool CQuillonApp::DeleteWithRetries(const QString& path) {
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
        const int err = FileSystem().DeleteFile(path);
        if (err == kFileOk)
            return true;
        if (err != kFileAccessDenied && err != kFileSharingViolation) {
            // Someone else may have removed it meanwhile; then it is gone all the same.
            IFileSystem::Attributes attributes;
            return FileSystem().GetAttributes(path, attributes) != kFileOk;
        }
        if (m_sleep)
            m_sleep(kDeleteRetryWaitMs);
    }
    return false;
}

void CQuillonApp::CleanTempFolder(bool removeFolder) {
    // Only a folder this run holds is ever touched.
    if (m_lockHandle < 0 || m_tempFolder.isEmpty())
        return;
    const QString lockName = QLatin1String(kLockFileName);
    bool allGone = true;
    QStringList names;
    if (FileSystem().ListPlainFiles(m_tempFolder, names)) {
        for (const QString& name : names) {
            if (name == lockName)
                continue;
            if (!DeleteWithRetries(m_tempFolder + u'/' + name))
                allGone = false;
        }
    }
    if (!removeFolder)
        return;
    // While a file stays the folder stays ours: the lock goes only with the last file.
    if (allGone && DeleteWithRetries(m_tempFolder + u'/' + lockName)) {
        FileSystem().RemoveFolder(m_tempFolder);
        ReleaseFolder();
        return;
    }
    FileSystem().RemoveFolder(m_tempFolder);
}

void CQuillonApp::ReleaseFolder() {
    if (m_lockHandle < 0)
        return;
    FileSystem().ReleaseLock(m_lockHandle);
    m_lockHandle = -1;
}

void CQuillonApp::OutOfMemoryExit() {
    ShowMessageBox(QString::fromLatin1(StringTable::kOutOfMemoryText));
    CleanTempFolder(true);
    if (m_quit)
        m_quit(1);
}

void CQuillonApp::LoadHtmlViewLibrary() {
    // The control lives in this program; there is no library, so the handle keeps its null.
}
