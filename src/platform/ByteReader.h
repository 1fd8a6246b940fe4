#pragma once

#include <cstddef>
#include <cstdint>

// A cursor over bytes that knows where they end: the one way book data is read field by field.
// Multi-byte fields are little-endian and may sit at any offset. A read that would pass the end
// moves nothing, gives 0 and leaves the reader failed, so every later read fails too and a run
// of reads can be checked once, at its end.
class CByteReader {
public:
    CByteReader(const void* data, size_t size)
        : m_begin(static_cast<const uint8_t*>(data)), m_pos(m_begin), m_end(m_begin + size) {}

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_pos >= m_end; }
    // Bytes read or skipped so far.
    size_t Offset() const { return size_t(m_pos - m_begin); }
    // Bytes between the cursor and the end.
    size_t Left() const { return size_t(m_end - m_pos); }
    // The byte under the cursor (valid only while Left() is not 0).
    const uint8_t* Here() const { return m_pos; }

    // Marks the data malformed; every later read fails.
    bool Fail() { return m_ok = false; }

    bool Skip(size_t n) {
        if (!m_ok || Left() < n)
            return Fail();
        m_pos += n;
        return true;
    }

    // Moves to offset from the start; the end itself is a valid place.
    bool Seek(size_t offset) {
        if (!m_ok || offset > size_t(m_end - m_begin))
            return Fail();
        m_pos = m_begin + offset;
        return true;
    }

    // Points out at the next n bytes and moves past them.
    bool Bytes(size_t n, const uint8_t*& out) {
        out = m_pos;
        return Skip(n);
    }

    bool U8(uint8_t& value) {
        value = 0;
        if (!Skip(1))
            return false;
        value = m_pos[-1];
        return true;
    }

    bool U16(uint16_t& value) {
        value = 0;
        if (!Skip(2))
            return false;
        value = uint16_t(m_pos[-2] | m_pos[-1] << 8);
        return true;
    }

    bool U32(uint32_t& value) {
        value = 0;
        if (!Skip(4))
            return false;
        const uint8_t* p = m_pos - 4;
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }

    bool U64(uint64_t& value) {
        value = 0;
        if (!Skip(8))
            return false;
        for (int i = 1; i <= 8; ++i)
            value = value << 8 | m_pos[-i];
        return true;
    }

    // Fields at a fixed offset from the start, read without moving the cursor; 0 when the
    // field does not fit (the reader is then failed too).
    uint8_t U8At(size_t offset) { return At(offset, &CByteReader::U8); }
    uint16_t U16At(size_t offset) { return At(offset, &CByteReader::U16); }
    uint32_t U32At(size_t offset) { return At(offset, &CByteReader::U32); }

private:
    template <typename T> T At(size_t offset, bool (CByteReader::*read)(T&)) {
        CByteReader field(m_begin, size_t(m_end - m_begin));
        T value = 0;
        if (!m_ok || !field.Seek(offset) || !(field.*read)(value))
            Fail();
        return value;
    }

    const uint8_t* m_begin;
    const uint8_t* m_pos;
    const uint8_t* m_end;
    bool m_ok = true;
};
