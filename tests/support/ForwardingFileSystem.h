#pragma once

#include "platform/FileSystem.h"
#include "platform/ScopedInstall.h"

// The base of every file-layer fake: each operation goes to the wrapped layer (the real POSIX one
// unless told otherwise), so a fake overrides only the operations it changes. While it lives it
// is the file layer in force; the one before comes back when it goes.
//
//     class CFailingWrites final : public CForwardingFileSystem {
//         EFileError WriteFile(const QString& path, const char* data, qsizetype size) override { ... }
//     };
class CForwardingFileSystem : public IFileSystem {
public:
    explicit CForwardingFileSystem(IFileSystem& wrapped = PosixFileSystem())
        : m_wrapped(wrapped), m_install(this) {}
    CForwardingFileSystem(const CForwardingFileSystem&) = delete;
    CForwardingFileSystem& operator=(const CForwardingFileSystem&) = delete;

    QString TempPath() override { return m_wrapped.TempPath(); }
    EFileError CreateFolder(const QString& path, unsigned mode) override {
        return m_wrapped.CreateFolder(path, mode);
    }
    EFileError RemoveFolder(const QString& path) override { return m_wrapped.RemoveFolder(path); }
    EFileError DeleteFile(const QString& path) override { return m_wrapped.DeleteFile(path); }
    bool ListPlainFiles(const QString& folder, QStringList& names) override {
        return m_wrapped.ListPlainFiles(folder, names);
    }
    EFileError WriteFile(const QString& path, const char* data, qsizetype size) override {
        return m_wrapped.WriteFile(path, data, size);
    }
    EFileError GetAttributes(const QString& path, Attributes& attributes) override {
        return m_wrapped.GetAttributes(path, attributes);
    }
    EFileError LockFile(const QString& path, int& handle) override {
        return m_wrapped.LockFile(path, handle);
    }
    void ReleaseLock(int handle) override { m_wrapped.ReleaseLock(handle); }

    // The layer the operations go to.
    IFileSystem& Wrapped() { return m_wrapped; }

private:
    IFileSystem& m_wrapped;
    CScopedInstall<SetFileSystem> m_install;
};
