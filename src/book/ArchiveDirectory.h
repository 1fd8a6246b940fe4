#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// One entry of an archive's directory listing, as stored in a listing chunk.
struct ArchiveDirectoryEntry {
    QByteArray path;
    uint64_t space = 0;
    uint64_t start = 0;
    uint64_t length = 0;
};

// What the book reads of an archive's own headers, next to what CHMLib gives it. Some compilers
// write a directory header that names listing chunk 1 as the first while chunk 0 holds entries
// too; CHMLib's enumeration never reports those, so they are read here.
struct ArchiveLayout {
    bool headersRead = false; // the file header and the directory header could be read
    uint64_t fileSize = 0;
    uint64_t dataOffset = 0;      // where the uncompressed content section begins
    uint64_t directoryLength = 0; // bytes of the directory, headers included
    uint32_t chunkSize = 0;       // bytes of each directory chunk, as the directory header says
    // The entries of the listing chunks in front of the one the directory names as first, in
    // directory order.
    std::vector<ArchiveDirectoryEntry> leadingEntries;
};

// Reads the headers and the leading listing chunks of the file at path. Anything malformed
// simply yields fewer facts (no leading entries, headersRead false); never fails otherwise.
void ReadArchiveLayout(const QString& path, ArchiveLayout& layout);

// The same from the file's bytes held in memory (used by the above on what it read, and by tests).
void ReadArchiveLayout(const char* file, size_t size, ArchiveLayout& layout);

// Appends the entries of one listing chunk ("PMGL") to out; a chunk of another kind, or a
// malformed one, adds nothing or stops at the first entry that does not fit.
void ParseListingChunk(const char* chunk, size_t size, std::vector<ArchiveDirectoryEntry>& out);
