#pragma once

#include "book/ChmEntry.h"

#include <QByteArrayView>

#include <cstdint>
#include <deque>
#include <vector>

// Finds a book's entries by path, or by base name, without regard to ASCII case; of several
// entries with the same key the first in list order is found. Built in one pass over the entries
// with no allocation per entry (a book may hold hundreds of thousands), it refers to the entries
// and their paths and must be cleared or rebuilt before they go.
class CEntryIndex {
public:
    void Build(const std::deque<ChmEntry>& entries);
    void Clear();
    bool IsBuilt() const { return m_entries != nullptr; }

    // The first entry whose path equals key, ignoring ASCII case; null when none (or not built).
    const ChmEntry* FindPath(QByteArrayView key) const;
    // The first entry whose base name (the part behind the last "/") equals key, ignoring ASCII
    // case. Entries of length zero (folders, empty files) are matched by their whole path here.
    const ChmEntry* FindBaseName(QByteArrayView key) const;

    // The key by which FindBaseName finds entry.
    static QByteArrayView BaseNameKey(const ChmEntry& entry);

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0; // position in the list plus one; 0: empty
    };
    using KeyOf = QByteArrayView (*)(const ChmEntry&);

    uint32_t Hash(QByteArrayView key) const;
    void Insert(std::vector<Slot>& table, KeyOf keyOf, uint32_t position) const;
    const ChmEntry* Find(const std::vector<Slot>& table, KeyOf keyOf, QByteArrayView key) const;

    const std::deque<ChmEntry>* m_entries = nullptr;
    size_t m_count = 0; // entries indexed
    std::vector<Slot> m_paths;
    // Filled on the first search by base name: most books never need it.
    mutable std::vector<Slot> m_baseNames;
    uint32_t m_mask = 0; // table size less one; the size is a power of two
    size_t m_seed = 0;
};
