#pragma once

#include "platform/ErrorCodes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file operations the program needs, with results as EFileError codes. Everything that touches
// the disk goes through the one installed instance, so tests can inject failures.
class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // The system temp path, ending in "/"; empty when it cannot be had.
    virtual QString TempPath() = 0;
    // mkdir with the given mode.
    virtual EFileError CreateFolder(const QString& path, unsigned mode) = 0;
    virtual EFileError RemoveFolder(const QString& path) = 0;
    // Deletes a plain file; a link is removed itself, never followed.
    virtual EFileError DeleteFile(const QString& path) = 0;
    // Names of the plain files directly inside folder (no links, no folders). False when it
    // cannot be read.
    virtual bool ListPlainFiles(const QString& folder, QStringList& names) = 0;
    // Creates or replaces the file and writes all bytes.
    virtual EFileError WriteFile(const QString& path, const char* data, qsizetype size) = 0;
    // Status query of a path: kFileOk with its attributes, or an error code when it does not exist.
    struct Attributes {
        bool isDirectory = false;
        bool isLink = false;
        bool ownedByUser = false;
        unsigned mode = 0;
    };
    virtual EFileError GetAttributes(const QString& path, Attributes& attributes) = 0;
    // Takes an exclusive lock on the file at path, creating it (mode 0600) when missing; a link
    // there is refused, not followed. kFileOk with handle set while held; kFileSharingViolation
    // when another holder (in this or another process) has it. The kernel drops the lock when the
    // process ends. The defaults use the POSIX layer, so wrapping fakes need not forward them.
    virtual EFileError LockFile(const QString& path, int& handle);
    virtual void ReleaseLock(int handle);
};

// The file layer in force: the POSIX one unless a test installed another.
IFileSystem& FileSystem();
// Installs fs (not owned) and returns the layer it replaces; nullptr restores the POSIX layer.
// Install through CScopedInstall<SetFileSystem> so the previous layer comes back.
IFileSystem* SetFileSystem(IFileSystem* fs);
// The real POSIX layer, for fakes that wrap it.
IFileSystem& PosixFileSystem();
