#include "search/BitReader.h"

#include <bit>
#include <cstring>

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
        // The bits left in this byte at the top, so the run of ones is counted at once.
        const unsigned left = unsigned(pos.bit) + 1;
        const unsigned ones = unsigned(std::countl_one(uint8_t(data[pos.byte] << (8 - left))));
        if (ones < left) {
            count += ones;
            pos.bit -= int(ones) + 1;
            if (pos.bit < 0) {
                pos.bit = 7;
                ++pos.byte;
            }
            return true;
        }
        count += left;
        pos.bit = 7;
        ++pos.byte;
    }
    return false;
}

namespace {

// The usual short code read from a 64-bit window: true with value and pos set when the whole
// code lies in the window's bits; false, with nothing changed, leaves the code to the bit-by-bit
// reader, which also tells every failure.
bool ReadScaledIntInWindow(const uint8_t* data, size_t size, BitPosition& pos, int root,
                           uint64_t& value) {
    if (size < 8 || pos.byte > size - 8)
        return false;
    uint64_t window;
    std::memcpy(&window, data + pos.byte, sizeof window);
    if constexpr (std::endian::native == std::endian::little)
        window = __builtin_bswap64(window);
    const unsigned skipped = 7 - unsigned(pos.bit);
    window <<= skipped;
    const unsigned valid = 64 - skipped;
    const unsigned k = unsigned(std::countl_one(window));
    if (k >= valid)
        return false;
    const uint64_t n = k == 0 ? uint64_t(root) : uint64_t(root) + k - 1;
    if (n > 63 || k + 1 + n > valid)
        return false;
    // With n >= 1, k + 1 + n <= 64 keeps both shifts below 64.
    const uint64_t number = n == 0 ? 0 : (window << (k + 1)) >> (64 - n);
    value = k == 0 ? number : number + (uint64_t(1) << n);
    const uint64_t bitIndex = skipped + k + 1 + n;
    pos.byte += size_t(bitIndex / 8);
    pos.bit = 7 - int(bitIndex % 8);
    return true;
}

} // namespace

bool ReadScaledInt(const uint8_t* data, size_t size, BitPosition& pos, int scale, int root,
                   uint64_t& value) {
    value = kAllOnes;
    if (scale != 2 || !ValidPosition(pos) || root < 0)
        return false;
    if (ReadScaledIntInWindow(data, size, pos, root, value))
        return true;
    uint64_t k = 0;
    if (!ReadUnary(data, size, pos, k))
        return false;
    const uint64_t n = k == 0 ? uint64_t(root) : uint64_t(root) + k - 1;
    // The number must fit, and so must 2^n added to it.
    if ((k == 0 && n > 64) || (k != 0 && n > 63))
        return false;
    if (n > BitsLeft(size, pos))
        return false;
    // Up to a byte's remaining bits per step; the number never holds more than 64 bits.
    uint64_t number = 0;
    for (uint64_t needed = n; needed > 0;) {
        const unsigned left = unsigned(pos.bit) + 1;
        const unsigned take = needed < left ? unsigned(needed) : left;
        const unsigned bits = (unsigned(data[pos.byte]) >> (left - take)) & ((1u << take) - 1);
        number = (number << take) | bits;
        needed -= take;
        pos.bit -= int(take);
        if (pos.bit < 0) {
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
