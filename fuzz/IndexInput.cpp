/*
 * Encodes and decodes the index fuzzer's input. Parse never reads past size: it clips each stated
 * length to the bytes left, so any byte string yields an input. Serialise writes the same layout
 * and cuts the word to 255 bytes so its length fits in one byte.
 */
#include "IndexInput.h"

#include <algorithm>

SIndexInput SIndexInput::Parse(const uint8_t* data, size_t size) {
    SIndexInput input;
    size_t pos = 0;
    auto left = [&] { return size - pos; };
    if (left() < 2)
        return input;
    input.flags = data[pos++];
    // Example: 5 bytes with n = 10 give a 3-byte word; nothing is left for objects, so all five
    // stay empty.
    const size_t wordLength = std::min<size_t>(data[pos++], left());
    input.word = QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(wordLength));
    pos += wordLength;
    for (QByteArray& object : input.objects) {
        if (left() < 4)
            break;
        // The four length bytes are read little-endian, which is the order Serialise writes them
        // in.
        const uint32_t length = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 |
                                uint32_t(data[pos + 2]) << 16 | uint32_t(data[pos + 3]) << 24;
        pos += 4;
        const size_t n = std::min<size_t>(length, left());
        object = QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(n));
        pos += n;
    }
    return input;
}

QByteArray SIndexInput::Serialise() const {
    QByteArray out;
    out.append(char(flags));
    const QByteArray w = word.left(255);
    out.append(char(w.size()));
    out.append(w);
    for (const QByteArray& object : objects) {
        const uint32_t n = uint32_t(object.size());
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((n >> shift) & 0xFF));
        out.append(object);
    }
    return out;
}
