#pragma once

#include "platform/AppServices.h"

#include <QString>

#include <functional>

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
    // and QCoreApplication::exit.
    void SetSleepFunction(SleepFunction sleep);
    void SetQuitFunction(QuitFunction quit);

    void* m_htmlViewModule = nullptr;
    QString m_tempFolder;

private:
    // Where this user's folders live, ending in "/", and the first folder's name in it.
    bool ChooseBase(QString& parent, QString& name) const;
    // 0 when the folder may be used, 1 when another copy holds it, -1 when it must be refused.
    int TryFolder(const QString& folder);
    bool DeleteWithRetries(const QString& path);
    void ReleaseFolder();

    SleepFunction m_sleep;
    QuitFunction m_quit;
    int m_lockHandle = -1;
};
