#pragma once

#include "app/MainFrame.h"
#include "platform/AppServices.h"
#include "platform/ScopedInstall.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CDocumentFramework;
class CPreparedBook;
class CQuillonDoc;
class CRecentFileList;
class QSettings;

// The application object: owns the temp folder, the HTML viewer library handle and the orderly
// stop on a failed allocation. Constructing it installs it as the AppServices; destroying it ends
// the run, emptying and removing the temp folder.
class CQuillonApp : public IAppServices {
public:
    using SleepFunction = std::function<void(unsigned long milliseconds)>;
    using QuitFunction = std::function<void(int exitCode)>;

    // Name of the lock file inside the temp folder that marks it as held by a running copy.
    static constexpr const char* kLockFileName = ".lock";
    static constexpr int kDeleteAttempts = 4;
    static constexpr unsigned long kDeleteRetryWaitMs = 100;

    static constexpr int kRecentFiles = 4;

    CQuillonApp();
    ~CQuillonApp() override;
    CQuillonApp(const CQuillonApp&) = delete;
    CQuillonApp& operator=(const CQuillonApp&) = delete;

    // Finds, makes (or reuses) and locks the private temp folder. False ends the start-up.
    bool PrepareTempFolder();
    // Deletes every plain file in the temp folder and, when removeFolder is true, the folder.
    void CleanTempFolder(bool removeFolder);
    // Shows "Out of memory", empties and removes the temp folder and asks the application to quit
    // with exit code 1; then returns, and the caller fails its operation.
    void OutOfMemoryExit() override;
    // The viewer control is in-process: there is no library to load and the handle stays null.
    void LoadHtmlViewLibrary();

    QString TempFolder() const override { return m_tempFolder; }

    // Tests replace these to count waits and record the quit request. Defaults: QThread::msleep
    // and the quit described at RequestQuit.
    void SetSleepFunction(SleepFunction sleep);
    void SetQuitFunction(QuitFunction quit);

    // The start-up sequence: profile, temp folder, document type, the command line (arguments
    // without the program name: an optional book path), the main window, the file association.
    // False ends the program before the main window is used.
    bool StartUp(const QStringList& arguments);
    // Start-up, then the event loop; the program's exit code. The main window has closed and the
    // document with it when this returns.
    int Run(const QStringList& arguments);

    // Ends the run with exitCode: the event loop stops when it runs, and one that has not started
    // yet is never entered.
    void RequestQuit(int exitCode);
    bool QuitRequested() const { return m_bQuitRequested; }
    int ExitCode() const { return m_nExitCode; }

    // A book opened ahead for the command line's book; the document gets it at start-up.
    void SetPreparedBook(std::unique_ptr<CPreparedBook> prepared);

    // Opens the About box modally.
    void OnAppAbout();

    // The views the frame makes; tests replace them. Defaults: the program's own views.
    void SetFrameViews(FrameViews views) { m_frameViews = std::move(views); }
    static FrameViews DefaultViews(CQuillonDoc& document);

    CMainFrame* MainFrame() const { return m_pMainFrame.get(); }
    CQuillonDoc* Document() const { return m_pDocument.get(); }
    CDocumentFramework* DocumentFramework() const { return m_pDocManager.get(); }
    CRecentFileList* RecentFiles() const { return m_pRecentFiles.get(); }
    // The install folder the association was written with.
    const QString& InstallDir() const { return m_strInstallDir; }

    // Writes the four association keys with installDir, the desktop entry and, unless the user has
    // chosen one, the default application for the type.
    static void WriteFileAssociation(const QString& installDir);
    // The executable's name inside the install folder.
    static constexpr const char* kExecutableName = "quillon";

    void* m_htmlViewModule = nullptr;
    QString m_tempFolder;

private:
    // Where this user's folders live, ending in "/", and the first folder's name in it.
    bool ChooseBase(QString& parent, QString& name) const;
    // What became of an attempt to take a temp folder: taken, held by another running copy,
    // gone while it was tried (worth another try), or refused.
    enum ETake { kTaken, kHeldByOther, kVanished, kRefused };
    ETake TryFolder(const QString& folder);
    bool DeleteWithRetries(const QString& path);
    void ReleaseFolder();

    bool CreateMainFrame();

    SleepFunction m_sleep;
    QuitFunction m_quit;
    int m_lockHandle = -1;
    bool m_bQuitRequested = false;
    int m_nExitCode = 0;
    std::unique_ptr<QSettings> m_pProfile;
    std::unique_ptr<CPreparedBook> m_pPreparedBook;
    std::unique_ptr<CRecentFileList> m_pRecentFiles;
    std::unique_ptr<CQuillonDoc> m_pDocument;
    std::unique_ptr<CDocumentFramework> m_pDocManager;
    // Destroyed before the document: the views refer to it.
    std::unique_ptr<CMainFrame> m_pMainFrame;
    FrameViews m_frameViews;
    QString m_strInstallDir;
    // Installed with the object; the services in force before come back once the destructor has
    // emptied the temp folder.
    CScopedInstall<SetAppServices> m_installAsServices{this};
};
