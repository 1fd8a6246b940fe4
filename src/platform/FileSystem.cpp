/*
 * Implements the file layer over POSIX calls. Most operations encode the QString path to the
 * native form, make one system call and turn errno into an EFileError. One static POSIX instance
 * always exists; a pointer installed by SetFileSystem takes its place in FileSystem() until it is
 * reset to nullptr. The base-class lock methods forward to that static instance, so a replacement
 * layer that does not override them still locks real files.
 */
#include "platform/FileSystem.h"

#include "platform/ErrorCodes.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Only the codes the program tells apart get their own value: EACCES and EPERM both give
// kFileAccessDenied, EBUSY and ETXTBSY both give kFileSharingViolation, and any other nonzero
// errno gives kFileOtherError.
EFileError FileErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return kFileOk;
    case EACCES:
    case EPERM:
        return kFileAccessDenied;
    case EBUSY:
    case ETXTBSY:
        return kFileSharingViolation;
    case EEXIST:
        return kFileAlreadyExists;
    default:
        return kFileOtherError;
    }
}

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

class CPosixFileSystem final : public IFileSystem {
public:
    // QDir::tempPath gives "/tmp" for example; the slash is added so callers can append a name
    // directly, giving "/tmp/".
    QString TempPath() override {
        QString path = QDir::tempPath();
        if (path.isEmpty())
            return {};
        if (!path.endsWith(u'/'))
            path += u'/';
        return path;
    }

    EFileError CreateFolder(const QString& path, unsigned mode) override {
        return ::mkdir(Native(path).constData(), mode) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    EFileError RemoveFolder(const QString& path) override {
        return ::rmdir(Native(path).constData()) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    EFileError DeleteFile(const QString& path) override {
        return ::unlink(Native(path).constData()) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    bool ListPlainFiles(const QString& folder, QStringList& names) override {
        names.clear();
        // O_NOFOLLOW makes the open fail when folder itself is a link, so a link is never listed
        // through.
        const int dirFd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (dirFd < 0)
            return false;
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            return false;
        }
        // Each name is looked up relative to dirFd without following links, so only real plain
        // files count; an entry that vanished or cannot be looked up is skipped rather than
        // failing the listing. closedir also closes dirFd.
        while (const dirent* ent = ::readdir(dir)) {
            struct stat st {};
            if (::fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(st.st_mode))
                names.append(QFile::decodeName(ent->d_name));
        }
        ::closedir(dir);
        return true;
    }

    EFileError WriteFile(const QString& path, const char* data, qsizetype size) override {
        // A link, a pipe or a second name of another file planted under the name is refused
        // before a byte is written: links are not followed, a pipe without reader does not
        // block, and only a plain file of one name is emptied.
        const int fd = ::open(Native(path).constData(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return FileErrorFromErrno(errno);
        struct stat st {};
        // The checks run on the opened descriptor, not the name, so what is checked is exactly
        // what will be truncated and written.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return kFileOtherError;
        }
        qsizetype done = 0;
        // write may store fewer bytes than asked, so the loop resumes at done; an interrupted call
        // is retried and any other failure closes the file and reports its errno.
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const EFileError err = FileErrorFromErrno(errno);
                ::close(fd);
                return err;
            }
            done += n;
        }
        // A failure reported by close is passed on, since the data may not have been stored.
        return ::close(fd) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    EFileError GetAttributes(const QString& path, Attributes& attributes) override {
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) != 0)
            return FileErrorFromErrno(errno);
        attributes.isDirectory = S_ISDIR(st.st_mode);
        attributes.isLink = S_ISLNK(st.st_mode);
        attributes.ownedByUser = st.st_uid == ::geteuid();
        // Keeps the permission bits together with the setuid, setgid and sticky bits, and drops
        // the file-type bits.
        attributes.mode = st.st_mode & 07777;
        return kFileOk;
    }

    EFileError LockFile(const QString& path, int& handle) override {
        handle = -1;
        const QByteArray name = Native(path);
        // A holder that is ending may unlink the file between our open and our lock; the lock is
        // only good while the name still leads to the file we locked, so look again.
        for (int round = 0; round < 8; ++round) {
            const int fd = ::open(name.constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0)
                return FileErrorFromErrno(errno);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::close(fd);
                // EWOULDBLOCK from the non-blocking flock means another holder has the lock.
                return err == EWOULDBLOCK ? kFileSharingViolation : FileErrorFromErrno(err);
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                return kFileOtherError;
            }
            // Matching device and inode show the name still leads to the locked file; otherwise
            // the descriptor is closed and the open is tried again, and after eight mismatches the
            // lock fails.
            if (::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino) {
                handle = fd;
                return kFileOk;
            }
            ::close(fd);
        }
        return kFileOtherError;
    }

    void ReleaseLock(int handle) override {
        if (handle >= 0)
            ::close(handle);
    }
};

CPosixFileSystem g_posixFileSystem;
IFileSystem* g_fileSystem = nullptr;

} // namespace

IFileSystem& PosixFileSystem() {
    return g_posixFileSystem;
}

// Forwards to the POSIX instance, not to FileSystem(), so a fake need not implement locking.
EFileError IFileSystem::LockFile(const QString& path, int& handle) {
    return g_posixFileSystem.LockFile(path, handle);
}

void IFileSystem::ReleaseLock(int handle) {
    g_posixFileSystem.ReleaseLock(handle);
}

IFileSystem& FileSystem() {
    return g_fileSystem ? *g_fileSystem : g_posixFileSystem;
}

IFileSystem* SetFileSystem(IFileSystem* fs) {
    return std::exchange(g_fileSystem, fs);
}
