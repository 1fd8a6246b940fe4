#include "platform/FileSystem.h"

#include "platform/ErrorCodes.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int FileErrorFromErrno(int err)
{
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

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

class CPosixFileSystem final : public IFileSystem {
public:
    QString TempPath() override
    {
        QString path = QDir::tempPath();
        if (path.isEmpty())
            return {};
        if (!path.endsWith(u'/'))
            path += u'/';
        return path;
    }

    int CreateFolder(const QString& path, unsigned mode) override
    {
        return ::mkdir(Native(path).constData(), mode) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    int RemoveFolder(const QString& path) override
    {
        return ::rmdir(Native(path).constData()) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    int DeleteFile(const QString& path) override
    {
        return ::unlink(Native(path).constData()) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    bool ListPlainFiles(const QString& folder, QStringList& names) override
    {
        names.clear();
        const int dirFd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (dirFd < 0)
            return false;
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            return false;
        }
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

    int WriteFile(const QString& path, const char* data, qsizetype size) override
    {
        const int fd = ::open(Native(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return FileErrorFromErrno(errno);
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                const int err = FileErrorFromErrno(errno);
                ::close(fd);
                return err;
            }
            done += n;
        }
        return ::close(fd) == 0 ? kFileOk : FileErrorFromErrno(errno);
    }

    int GetAttributes(const QString& path, Attributes& attributes) override
    {
        struct stat st {};
        if (::lstat(Native(path).constData(), &st) != 0)
            return FileErrorFromErrno(errno);
        attributes.isDirectory = S_ISDIR(st.st_mode);
        attributes.isLink = S_ISLNK(st.st_mode);
        attributes.ownedByUser = st.st_uid == ::geteuid();
        attributes.mode = st.st_mode & 07777;
        return kFileOk;
    }
};

CPosixFileSystem g_posixFileSystem;
IFileSystem* g_fileSystem = nullptr;

} // namespace

IFileSystem& PosixFileSystem() { return g_posixFileSystem; }

IFileSystem& FileSystem() { return g_fileSystem ? *g_fileSystem : g_posixFileSystem; }

void SetFileSystem(IFileSystem* fs) { g_fileSystem = fs; }
