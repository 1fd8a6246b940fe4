#include "search/BitReader.h"

namespace {

constexpr uint64_t kAllOnes = ~uint64_t(0);

bool ValidPosition(const BitPosition& pos) {
    return pos.bit >= 0 && pos.bit <= 7;
}

// Bits left from pos to the end of the stream.
uint64_t BitsLeft(size_t size, const BitPosition& pos) {
    if (pos.byte >= size)
        return 0;
    return uint64_t(size - pos.byte - 1) * 8 + uint64_t(pos.bit) + 1;
}

} // namespace

bool ReadUnary(const uint8_t* data, size_t size, BitPosition& pos, uint64_t& count) {
    count = 0;
    if (!ValidPosition(pos))
        return false;
    while (pos.byte < size) {
        const uint8_t byte = data[pos.byte];
        // The rest of this byte at once: ones from the current bit downwards.
        while (pos.bit >= 0) {
            const bool one = (byte >> pos.bit) & 1;
            --pos.bit;
            if (!one) {
                if (pos.bit < 0) {
                    pos.bit = 7;
                    ++pos.byte;
                }
                return true;
            }
            ++count;
        }
        pos.bit = 7;
        ++pos.byte;
    }
    return false;
}

bool ReadScaledInt(const uint8_t* data, size_t size, BitPosition& pos, int scale, int root,
                   uint64_t& value) {
    value = kAllOnes;
    if (scale != 2 || !ValidPosition(pos) || root < 0)
        return false;
    uint64_t k = 0;
    if (!ReadUnary(data, size, pos, k))
        return false;
    const uint64_t n = k == 0 ? uint64_t(root) : uint64_t(root) + k - 1;
    // The number must fit, and so must 2^n added to it.
    if ((k == 0 && n > 64) || (k != 0 && n > 63))
        return false;
    if (n > BitsLeft(size, pos))
        return false;
    uint64_t number = 0;
    for (uint64_t i = 0; i < n; ++i) {
        number = (number << 1) | ((data[pos.byte] >> pos.bit) & 1);
        if (--pos.bit < 0) {
            pos.bit = 7;
            ++pos.byte;
        }
    }
    value = k == 0 ? number : number + (uint64_t(1) << n);
    return true;
}

bool ReadVarInt(const uint8_t* data, size_t size, uint32_t& value, size_t& used) {
    value = 0;
    used = 0;
    unsigned shift = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        if (shift < 32) {
            value |= uint32_t(byte & 0x7F) << shift;
            shift += 7;
        }
        if (!(byte & 0x80)) {
            used = i + 1;
            return true;
        }
    }
    value = 0;
    return false;
}
