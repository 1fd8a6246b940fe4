/*
 * Supplies fuzz-only services that keep everything off the disk: each folder, delete and attribute
 * call fails, listing clears the list and fails, and a write reports success but keeps nothing.
 * FuzzEnvironment installs a single CFuzzServices as both app services and file system.
 * CMemoryFile copies the input into an anonymous memfd so that CHMLib can open it by a /proc path.
 * ExerciseBook opens such a path and drives entry reads, lookups and index searches over it.
 */
#include "FuzzSupport.h"

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "platform/ErrorCodes.h"
#include "search/FullTextIndex.h"

#include <sys/mman.h>
#include <unistd.h>

EFileError CFuzzServices::CreateFolder(const QString&, unsigned) {
    return kFileAccessDenied;
}
EFileError CFuzzServices::RemoveFolder(const QString&) {
    return kFileOtherError;
}
EFileError CFuzzServices::DeleteFile(const QString&) {
    return kFileOtherError;
}
bool CFuzzServices::ListPlainFiles(const QString&, QStringList& names) {
    names.clear();
    return false;
}
EFileError CFuzzServices::WriteFile(const QString&, const char*, qsizetype) {
    return kFileOk;
}
EFileError CFuzzServices::GetAttributes(const QString&, Attributes&) {
    return kFileOtherError;
}

CFuzzServices& FuzzEnvironment() {
    // The lambda runs only on the first call, so SetAppServices and SetFileSystem are called once;
    // the object is never deleted, so the installed pointers stay valid for the process.
    static CFuzzServices* services = [] {
        auto* s = new CFuzzServices;
        SetAppServices(s);
        SetFileSystem(s);
        return s;
    }();
    return *services;
}

CMemoryFile::CMemoryFile(const uint8_t* data, size_t size) {
    m_fd = ::memfd_create("quillon-fuzz", MFD_CLOEXEC);
    // On failure m_fd stays negative and m_path empty, so IsValid is false and the fuzzer skips
    // the input.
    if (m_fd < 0)
        return;
    size_t done = 0;
    // write may take fewer bytes than asked, so this loops until all size bytes are in; a zero
    // size skips the loop and leaves an empty but valid file.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n <= 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        done += size_t(n);
    }
    // This path is usable only while m_fd is open, so for the object's lifetime.
    m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

CMemoryFile::~CMemoryFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void ExerciseBook(const QString& path) {
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    if (!book.Open(path))
        return;
    // Every entry, as "cat" and the topic view read them. A damaged directory can list many
    // entries that all name the same bytes; the first few thousand say all there is to say.
    size_t entries = 0;
    for (const ChmEntry& entry : book.Entries()) {
        if (++entries > 4000)
            break;
        ReadBuffer buffer;
        // Bit 1 of the count flips the read flag on each entry and bit 2 flips the lookup flag
        // every two entries, so every run of four covers all pairs: entry 1 gives true, false; 2
        // gives false, true; 3 gives true, true; 4 gives false, false.
        book.ReadEntry(&entry, buffer, (entries & 1) != 0);
        book.FindEntry(QString::fromUtf8(entry.path), (entries & 2) != 0);
    }
    book.FindEntry(book.GetDefaultTopic(), false);
    book.FindEntry(book.GetDefaultTopic(), true);

    CFullTextIndex index(book);
    if (index.Open()) {
        SearchResults results;
        index.Search(QStringLiteral("the"), false, false, results);
        index.Search(QStringLiteral("a"), true, false, results);
        index.Search(QStringLiteral("index"), false, true, results);
    }
    book.Close();
}
