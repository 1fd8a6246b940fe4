#pragma once

#include <cstddef>
#include <cstdint>

// Readers of the full-text index's packed numbers. Every reader stays inside [data, data + size)
// and reports false when the bytes end before the number does.

// A position in a bit stream: a byte index plus the bit within that byte, 7 (most significant,
// read first) down to 0.
struct BitPosition {
    size_t byte = 0;
    int bit = 7;
};

// Counts the 1 bits up to the first 0 bit and consumes that 0 bit too.
bool ReadUnary(const uint8_t* data, size_t size, BitPosition& pos, uint64_t& count);

// One integer in the scale-and-root code (scale 2 only). On false value is all ones: scale not 2,
// bit position out of 0..7, a value wider than 64 bits, or the stream ended.
bool ReadScaledInt(const uint8_t* data, size_t size, BitPosition& pos, int scale, int root,
                   uint64_t& value);

// Groups of 7 bits, least significant first, a set top bit announcing another byte. The value is
// 32 bits wide: bits that would land above bit 31 are dropped. used is the number of bytes read.
bool ReadVarInt(const uint8_t* data, size_t size, uint32_t& value, size_t& used);
