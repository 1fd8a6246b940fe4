#pragma once

#include "search/FullTextIndex.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The full-text index fuzzer's input: a flags byte (1 similar, 2 titles only, 4 a second search
// with the other mode), a byte n and n bytes of the searched word (Windows-1252), then the five
// objects in EIndexObject order, each as a 32-bit little-endian length and its bytes; objects the
// input does not reach are empty.
struct SIndexInput {
    uint8_t flags = 0;
    QByteArray word;
    QByteArray objects[kIndexObjectCount];

    static SIndexInput Parse(const uint8_t* data, size_t size);
    QByteArray Serialise() const;
};
