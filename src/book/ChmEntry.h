#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

// One archive entry as listed when the book was opened.
struct ChmEntry {
    // Exactly as the archive directory holds it, e.g. "/#SYSTEM", with a zero byte behind it.
    // The bytes belong to the book (QByteArray::fromRawData): a copy of path is valid only while
    // the book is open; keep a deep copy (or a converted QString) beyond that.
    QByteArray path;
    uint32_t length = 0; // low 32 bits of the length in bytes
    int32_t space = 0;   // content space: 0 uncompressed, 1 compressed
    uint32_t start = 0;  // low 32 bits of the start offset in its space
};

// An object of the archive looked up by its path, listed or not, to be read in parts
// (CChmBook::ReadObject); the figures as the directory holds them.
struct ChmObject {
    uint64_t start = 0;
    uint64_t length = 0;
    int32_t space = 0;
};

// How a read of an entry ended. kDamaged covers everything that is not the program's fault: no
// entry, a length its section cannot hold, bytes CHMLib cannot give. kOutOfMemory: the buffer could
// not be had, and OutOfMemoryExit has been asked for.
enum class EReadResult { kOk, kDamaged, kOutOfMemory };

// The bytes of one entry as read. size counts the bytes allocated: the entry's length, plus one
// when a terminating zero byte was asked for. The owner releases data by going out of scope.
struct ReadBuffer {
    std::unique_ptr<char[]> data;
    qsizetype size = 0;
};
