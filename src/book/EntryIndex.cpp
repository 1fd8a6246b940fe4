#include "book/EntryIndex.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>

namespace {

// More entries than this are not indexed (no directory comes near it).
constexpr size_t kMaxIndexed = size_t(1) << 28;
// Keys are folded to lower case in slices of this many bytes before they are hashed.
constexpr size_t kSlice = 256;

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

QByteArrayView PathKey(const ChmEntry& entry) {
    return QByteArrayView(entry.path);
}

} // namespace

QByteArrayView CEntryIndex::BaseNameKey(const ChmEntry& entry) {
    const QByteArrayView path(entry.path);
    if (entry.length == 0)
        return path;
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

uint32_t CEntryIndex::Hash(QByteArrayView key) const {
    // Seeded per process: names in a book cannot be chosen to collide.
    size_t hash = m_seed ^ size_t(key.size());
    char folded[kSlice];
    for (qsizetype at = 0; at < key.size(); at += qsizetype(kSlice)) {
        const size_t n = std::min(kSlice, size_t(key.size() - at));
        for (size_t i = 0; i < n; ++i)
            folded[i] = AsciiLower(key[at + qsizetype(i)]);
        hash = qHashBits(folded, n, hash);
    }
    return uint32_t(hash ^ (hash >> 32));
}

void CEntryIndex::Build(const std::deque<ChmEntry>& entries) {
    Clear();
    const size_t count = std::min(entries.size(), kMaxIndexed);
    // At most three quarters full, so that a search meets an empty slot soon.
    size_t size = 16;
    while (size * 3 < count * 4)
        size *= 2;
    m_mask = uint32_t(size - 1);
    m_seed = QHashSeed::globalSeed();
    m_entries = &entries;
    m_count = count;
    m_paths.assign(size, Slot());
    for (size_t i = 0; i < count; ++i)
        Insert(m_paths, PathKey, uint32_t(i));
}

void CEntryIndex::Clear() {
    m_entries = nullptr;
    m_count = 0;
    // The memory goes too: a closed book keeps nothing.
    std::vector<Slot>().swap(m_paths);
    std::vector<Slot>().swap(m_baseNames);
    m_mask = 0;
}

void CEntryIndex::Insert(std::vector<Slot>& table, KeyOf keyOf, uint32_t position) const {
    const QByteArrayView key = keyOf((*m_entries)[position]);
    const uint32_t hash = Hash(key);
    for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        Slot& slot = table[i];
        if (slot.entry == 0) {
            slot = Slot{hash, position + 1};
            return;
        }
        // An earlier entry with the same key stays the one found.
        if (slot.hash == hash && EqualIgnoringAsciiCase(keyOf((*m_entries)[slot.entry - 1]), key))
            return;
    }
}

const ChmEntry* CEntryIndex::Find(const std::vector<Slot>& table, KeyOf keyOf,
                                  QByteArrayView key) const {
    if (!m_entries)
        return nullptr;
    const uint32_t hash = Hash(key);
    // The table always has empty slots, so every search ends.
    for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& slot = table[i];
        if (slot.entry == 0)
            return nullptr;
        const ChmEntry& entry = (*m_entries)[slot.entry - 1];
        if (slot.hash == hash && EqualIgnoringAsciiCase(keyOf(entry), key))
            return &entry;
    }
}

const ChmEntry* CEntryIndex::FindPath(QByteArrayView key) const {
    return Find(m_paths, PathKey, key);
}

const ChmEntry* CEntryIndex::FindBaseName(QByteArrayView key) const {
    if (m_entries && m_baseNames.empty()) {
        m_baseNames.assign(size_t(m_mask) + 1, Slot());
        for (size_t i = 0; i < m_count; ++i)
            Insert(m_baseNames, BaseNameKey, uint32_t(i));
    }
    return Find(m_baseNames, BaseNameKey, key);
}
