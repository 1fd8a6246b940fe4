#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// What the archive guard found out before CHMLib is given a file. CHMLib trusts the archive's
// own fields: it divides by them, allocates by them, indexes with them and follows them. The
// guard reads the same fields with bounded reads and tells whether CHMLib may open the file at
// all, and whether its compressed section may be read.
struct SArchiveCheck {
    // The headers, the directory, the listing chain and the index tree are sound: CHMLib may
    // open the file and enumerate and resolve its entries.
    bool openable = false;
    // The compressed section's control data and reset table are sound (or the archive has no
    // compressed section, and then compressedSize is 0).
    bool compressedReadable = false;
    // Bytes the compressed section holds once decompressed, when it is readable.
    uint64_t compressedSize = 0;
    // Bytes of the uncompressed section (from its start to the end of the file).
    uint64_t uncompressedSize = 0;
    // What was wrong, for tests and tools; empty when nothing was.
    const char* problem = "";
};

// Checks the archive at path.
SArchiveCheck CheckArchive(const QString& path);
// The same over the file's bytes held in memory.
SArchiveCheck CheckArchive(const char* file, size_t size);
