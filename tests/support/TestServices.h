#pragma once

#include "platform/AppServices.h"
#include "platform/MessageBox.h"
#include "platform/ScopedInstall.h"

#include <QStringList>
#include <QTemporaryDir>

// Installs itself as the application services for its lifetime, with a fresh temporary folder
// (removed with everything in it on destruction) as the temp folder. OutOfMemoryExit only counts
// its calls: it shows nothing, deletes nothing and quits nothing, so a test can assert that a
// failure path asked for it. The services in force before are restored on destruction.
//
//     CTestServices services;
//     ASSERT_TRUE(services.IsValid());
//     ... code under test writes into services.TempFolder() ...
//     EXPECT_EQ(services.OutOfMemoryCalls(), 0);
class CTestServices final : public IAppServices {
public:
    CTestServices() = default;
    // The temp folder's name begins with namePrefix (which may hold any character a file name
    // can: "%2", spaces, letters beyond ASCII), in the system's temporary folder.
    explicit CTestServices(const QString& namePrefix);
    CTestServices(const CTestServices&) = delete;
    CTestServices& operator=(const CTestServices&) = delete;

    // false when the temporary folder could not be created.
    bool IsValid() const { return m_dir.isValid(); }
    QString TempFolder() const override;
    void OutOfMemoryExit() override { ++m_outOfMemoryCalls; }

    int OutOfMemoryCalls() const { return m_outOfMemoryCalls; }
    // Full path of name inside the temp folder.
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    // Names of the entries directly in the temp folder, sorted (no "." or "..").
    QStringList FileNames() const;

private:
    QTemporaryDir m_dir;
    int m_outOfMemoryCalls = 0;
    CScopedInstall<SetAppServices> m_install{this};
};

// Records every ShowMessageBox text while it lives, instead of showing or printing it; the
// handler in force before is restored on destruction.
//
//     CMessageBoxRecorder boxes;
//     ... code under test ...
//     EXPECT_EQ(boxes.Texts(), QStringList{"Out of memory"});
class CMessageBoxRecorder {
public:
    CMessageBoxRecorder() = default;
    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    // Every text shown so far, in order.
    const QStringList& Texts() const { return m_texts; }
    // The caption of each, in the same order (empty for the usual one).
    const QStringList& Captions() const { return m_captions; }
    void Clear() {
        m_texts.clear();
        m_captions.clear();
    }

private:
    QStringList m_texts;
    QStringList m_captions;
    CScopedInstall<SetMessageBoxHandler> m_install{[this](const QString& text) {
        m_texts.append(text);
        m_captions.append(MessageBoxCaption());
    }};
};
