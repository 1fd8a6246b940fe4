#pragma once

#include "platform/AppServices.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Services for a fuzz target: nothing reaches the disk, nothing is shown, nothing quits. Installed
// once by FuzzEnvironment() and kept for the process.
class CFuzzServices final : public IAppServices, public IFileSystem {
public:
    QString TempFolder() const override { return QStringLiteral("/nonexistent/quillon-fuzz"); }
    void OutOfMemoryExit() override {}

    QString TempPath() override { return QStringLiteral("/nonexistent/"); }
    EFileError CreateFolder(const QString&, unsigned) override;
    EFileError RemoveFolder(const QString&) override;
    EFileError DeleteFile(const QString&) override;
    bool ListPlainFiles(const QString&, QStringList& names) override;
    // Writes are accepted and dropped.
    EFileError WriteFile(const QString&, const char*, qsizetype) override;
    // No path exists.
    EFileError GetAttributes(const QString&, Attributes&) override;
};

// Installs the services above (once) and returns them.
CFuzzServices& FuzzEnvironment();

// An anonymous in-memory file holding bytes, reachable by a path for libraries that open files
// by name (CHMLib). The file goes with the object.
class CMemoryFile {
public:
    CMemoryFile(const uint8_t* data, size_t size);
    ~CMemoryFile();
    CMemoryFile(const CMemoryFile&) = delete;
    CMemoryFile& operator=(const CMemoryFile&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    // "/proc/self/fd/N".
    QString Path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_path;
};

// Opens the archive at path as the program does and reads everything a reader can reach: every
// entry, the contents, the system file, lookups and a few searches of the full-text index.
void ExerciseBook(const QString& path);
