#include "app/QuillonApp.h"

#include "app/AboutDlg.h"
#include "app/QuillonDoc.h"
#include "app/RegistryKey.h"
#include "platform/DesktopIntegration.h"
#include "platform/DocumentFramework.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/KeyStore.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <unistd.h>

namespace {

// Running copies beyond this many get no folder.
constexpr int kMaxCopies = 64;
// A folder that vanishes while we take it (its copy was ending) is tried again this often.
constexpr int kTakeRounds = 3;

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
      m_quit([this](int exitCode) { RequestQuit(exitCode); }) {}

CQuillonApp::~CQuillonApp() {
    // A book opened ahead and never taken: its worker is waited for and the book closed.
    m_pPreparedBook.reset();
    // The window and the document go first: nothing may write into the folder once it is emptied.
    // A book whose open failed is still held and refers to the contents view's tree.
    if (m_pDocManager)
        m_pDocManager->CloseDocument();
    m_pMainFrame.reset();
    CleanTempFolder(true);
    // A file that stayed keeps the folder; the next run finds it unlocked and empties it.
    ReleaseFolder();
}

void CQuillonApp::SetPreparedBook(std::unique_ptr<CPreparedBook> prepared) {
    m_pPreparedBook = std::move(prepared);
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

CQuillonApp::ETake CQuillonApp::TryFolder(const QString& folder) {
    IFileSystem::Attributes attributes;
    const EFileError created = FileSystem().CreateFolder(folder, 0700);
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
    const EFileError locked =
        FileSystem().LockFile(folder + u'/' + QLatin1String(kLockFileName), handle);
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
        ETake result = kVanished;
        for (int round = 0; round < kTakeRounds && result == kVanished; ++round)
            result = TryFolder(m_tempFolder);
        if (result == kTaken)
            return true;
        if (result != kHeldByOther)
            break;
    }
    // Nothing may be written into a folder that was refused.
    m_tempFolder.clear();
    ShowMessageBox(QString::fromLatin1(StringTable::kCreateTempErrorText));
    return false;
}

bool CQuillonApp::DeleteWithRetries(const QString& path) {
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
        const EFileError err = FileSystem().DeleteFile(path);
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

void CQuillonApp::RequestQuit(int exitCode) {
    m_bQuitRequested = true;
    m_nExitCode = exitCode;
    // Stops a running event loop (and every nested one). Before the loop runs this does nothing:
    // Run() and StartUp() see the request instead and never enter it.
    QCoreApplication::exit(exitCode);
}

bool CQuillonApp::CreateMainFrame() {
    if (m_pMainFrame)
        return true;
    auto frame = std::make_unique<CMainFrame>();
    frame->SetDocument(m_pDocument.get());
    frame->m_recentFiles = [this] {
        return m_pRecentFiles ? m_pRecentFiles->Files() : QStringList();
    };
    // Whatever the frame makes of its views, the topic view and contents view reach it through
    // g_pMainFrame from now on.
    if (!frame->Create(m_frameViews.splash ? m_frameViews : DefaultViews(*m_pDocument)))
        return false;
    frame->setWindowIcon(QApplication::windowIcon());
    QObject::connect(frame.get(), &CMainFrame::OpenFileRequested, frame.get(),
                     [this](const QString& path) { m_pDocManager->OpenDocumentFile(path); });
    QObject::connect(frame.get(), &CMainFrame::OpenRecentFileRequested, frame.get(),
                     [this](int index) { m_pDocManager->OpenRecentFile(index); });
    QObject::connect(frame.get(), &CMainFrame::AboutRequested, frame.get(),
                     [this] { OnAppAbout(); });
    QObject::connect(frame.get(), &CMainFrame::Closing, frame.get(), [this] {
        if (m_pDocManager)
            m_pDocManager->CloseDocument();
    });
    m_pMainFrame = std::move(frame);
    return true;
}

bool CQuillonApp::StartUp(const QStringList& arguments) {
    QCoreApplication::setOrganizationName(QLatin1String(KeyStore::kCompany));
    QCoreApplication::setApplicationName(QLatin1String(KeyStore::kApplication));
    m_pProfile = KeyStore::OpenProfile();
    m_pRecentFiles = std::make_unique<CRecentFileList>(m_pProfile.get(), kRecentFiles);

    if (!PrepareTempFolder())
        return false;

    // One document at a time, shown in the main frame with its three views.
    m_pDocument = std::make_unique<CQuillonDoc>();
    m_pDocument->SetPreparedBook(std::move(m_pPreparedBook));
    m_pDocManager = std::make_unique<CDocumentFramework>(*m_pDocument);
    m_pDocManager->SetRecentFiles(m_pRecentFiles.get());
    m_pDocManager->SetInitialUpdate([this] {
        if (m_pMainFrame)
            m_pMainFrame->InitialUpdateViews();
    });

    if (!CreateMainFrame() || m_bQuitRequested)
        return false;
    QString book;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(u'-') || argument == QLatin1String("-")) {
            book = argument;
            break;
        }
    }
    if (!book.isEmpty()) {
        if (!m_pDocManager->OpenDocumentFile(book) || m_bQuitRequested)
            return false;
    } else {
        m_pDocManager->NewDocument();
    }

    m_pMainFrame->show();
    m_pMainFrame->repaint();

    const QString installDir = m_pProfile->value(QStringLiteral("Common/InstallDir")).toString();
    // Without the setting the association names the program that is running, which exists.
    m_strInstallDir = installDir.isEmpty() ? QCoreApplication::applicationDirPath() : installDir;
    WriteFileAssociation(m_strInstallDir);

    LoadHtmlViewLibrary();
    return !m_bQuitRequested;
}

int CQuillonApp::Run(const QStringList& arguments) {
    if (!StartUp(arguments))
        return m_bQuitRequested ? m_nExitCode : 1;
    if (m_bQuitRequested)
        return m_nExitCode;
    const int result = QCoreApplication::exec();
    return m_bQuitRequested ? m_nExitCode : result;
}

void CQuillonApp::WriteFileAssociation(const QString& installDir) {
    const QString executable = installDir + u'/' + QLatin1String(kExecutableName);
    {
        CRegistryKey extension(KeyStore::Root::ClassesRoot, QStringLiteral(".chm"), true);
        CRegistryKey type(KeyStore::Root::ClassesRoot, QStringLiteral("CHM.File"), true);
        CRegistryKey icon(KeyStore::Root::ClassesRoot, QStringLiteral("CHM.File\\DefaultIcon"),
                          true);
        CRegistryKey command(KeyStore::Root::ClassesRoot,
                             QStringLiteral("CHM.File\\Shell\\Open\\Command"), true);
        // Failures are ignored: the program works without its association.
        extension.SetString(QString(), QStringLiteral("CHM.File"));
        type.SetString(QString(), QStringLiteral("Compiled HTML Help file"));
        icon.SetString(QString(), executable + QStringLiteral(",0"));
        command.SetString(QString(), u'"' + executable + u'"' + QStringLiteral(" \"%1\""));
    }
    DesktopIntegration::WriteDesktopEntry(executable);
    DesktopIntegration::SetDefaultIfUnset();
}

void CQuillonApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainFrame.get());
    dialog.exec();
}
