/*
 * Builds an uncompressed CHM archive in memory and reads back the directory shape of any archive.
 * Entries from the Add methods become directory records, optionally sorted without regard to case,
 * which Pack places in fixed-size listing chunks. An index is then built level by level until one
 * root chunk remains, and ChunkBytes lays out each chunk with its header, padding and quick
 * reference area. Build writes the file header, the size section, the directory and the stored
 * content in that order and records the shape in m_layout, which ReadLayout can recover from the
 * bytes alone. CSystemFileBuilder composes the system file's record stream with the same
 * little-endian helpers.
 */
#include "support/ChmWriter.h"

#include <QFile>

#include <algorithm>
#include <numeric>

// Low byte first, as in AppendLe32 and AppendLe64 for 4 and 8 bytes; 0x1234 becomes 0x34 0x12.
void AppendLe16(QByteArray& out, uint16_t value) {
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void AppendLe32(QByteArray& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

void AppendLe64(QByteArray& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

namespace {

constexpr uint32_t kItsfHeaderLength = 0x60;
constexpr uint32_t kSizeSectionLength = 0x18;
constexpr uint32_t kItspHeaderLength = 0x54;
constexpr uint32_t kPmglHeaderLength = 0x14;
constexpr uint32_t kPmgiHeaderLength = 0x08;
constexpr uint32_t kQuickRefDensity = 2;
// With density 2 a quick reference offset is kept for every fifth entry: 1 + (1 << 2) = 5.
constexpr int kQuickRefInterval = 1 + (1 << kQuickRefDensity);

void AppendGuid(QByteArray& out, uint32_t d1, uint16_t d2, uint16_t d3, const char (&d4)[9]) {
    AppendLe32(out, d1);
    AppendLe16(out, d2);
    AppendLe16(out, d3);
    out.append(d4, 8);
}

// Bytes of the quick reference area at a chunk's end for n entries: one offset per
// kQuickRefInterval entries after the first, then the entry count.
uint32_t QuickRefBytes(int n) {
    // Example: 6 entries need one offset (for entry 5) plus the count, (5 / 5 + 1) * 2 = 4 bytes;
    // 0 or 1 entries need only the count, 2 bytes.
    return 2u * uint32_t((n > 0 ? (n - 1) / kQuickRefInterval : 0) + 1);
}

bool LessIgnoringCase(const QByteArray& a, const QByteArray& b) {
    // Byte-wise with ASCII letters folded to lower case, as strcasecmp in the C locale.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
        const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb)
            return la < lb;
    }
    // When one name is a prefix of the other the shorter sorts first, so "/a" precedes "/ab"; "/a"
    // also precedes "/B" because 'B' is compared as 'b'.
    return a.size() < b.size();
}

// used leaves out the quick reference area, which Pack recomputes from the record count each time
// a record is tried.
struct Chunk {
    QList<QByteArray> records;
    QList<QByteArray> firstNames; // name of each record, for the index above
    uint32_t used = 0;            // header plus records
};

// Packs encoded records into chunks of chunkSize bytes. false when a record cannot fit alone.
bool Pack(const QList<QByteArray>& records, const QList<QByteArray>& names, uint32_t header,
          uint32_t chunkSize, QList<Chunk>& chunks) {
    chunks.clear();
    // The first chunk exists before any record is placed, so an empty entry list still yields one
    // listing chunk with no records.
    chunks.append(Chunk{{}, {}, header});
    for (qsizetype i = 0; i < records.size(); ++i) {
        const uint32_t size = uint32_t(records[i].size());
        Chunk* chunk = &chunks.last();
        // The quick reference area is sized for the count after adding this record. Example with
        // chunkSize 64 and header 20: a 30-byte record fits (20 + 30 + 2 = 52); a second gives 50
        // + 30 + 2 = 82 and opens a new chunk.
        if (chunk->used + size + QuickRefBytes(int(chunk->records.size()) + 1) > chunkSize) {
            // An empty chunk that cannot hold the record means no chunk can, so packing fails
            // instead of opening chunk after chunk.
            if (chunk->records.isEmpty())
                return false;
            chunks.append(Chunk{{}, {}, header});
            chunk = &chunks.last();
            // A record that does not fit even a fresh chunk fails here.
            if (chunk->used + size + QuickRefBytes(1) > chunkSize)
                return false;
        }
        chunk->records.append(records[i]);
        chunk->firstNames.append(names[i]);
        chunk->used += size;
    }
    return true;
}

// Records, free space and the quick reference area of one chunk after its signature-specific
// header fields.
QByteArray ChunkBytes(const QByteArray& headerBytes, const Chunk& chunk, uint32_t chunkSize) {
    QByteArray out = headerBytes;
    QList<uint16_t> offsets;
    for (qsizetype i = 0; i < chunk.records.size(); ++i) {
        // Offsets are measured from the chunk start, since out begins with the header bytes;
        // entries 5, 10, ... get one each.
        if (i > 0 && i % kQuickRefInterval == 0)
            offsets.append(uint16_t(out.size()));
        out.append(chunk.records[i]);
    }
    QByteArray tail;
    // Offsets are stored last-first so that the entry count ends the chunk and the offsets run
    // backwards from it.
    for (qsizetype i = offsets.size() - 1; i >= 0; --i)
        AppendLe16(tail, offsets[i]);
    AppendLe16(tail, uint16_t(chunk.records.size()));
    // Pack kept used plus the quick reference area within chunkSize, so the padding length is not
    // negative.
    out.append(QByteArray(qsizetype(chunkSize) - out.size() - tail.size(), '\0'));
    out.append(tail);
    return out;
}

} // namespace

// Seven bits per byte: the lowest group is written first and each higher group is prepended with
// the high bit set. Example: 300 gives 0x82 0x2C (2 << 7 | 44); 0 gives the single byte 0x00.
QByteArray CChmWriter::EncInt(uint64_t value) {
    QByteArray out;
    out.prepend(char(value & 0x7f));
    value >>= 7;
    while (value) {
        out.prepend(char(0x80 | (value & 0x7f)));
        value >>= 7;
    }
    return out;
}

void CChmWriter::AddFile(const QByteArray& path, const QByteArray& bytes) {
    AddFileWithDeclaredLength(path, bytes, uint64_t(bytes.size()));
}

void CChmWriter::AddFileWithDeclaredLength(const QByteArray& path, const QByteArray& bytes,
                                           uint64_t declaredLength) {
    // start is the number of content bytes already added, so files lie back to back in section 0
    // in the order added.
    m_entries.append(Entry{path, 0, uint64_t(m_content.size()), declaredLength});
    m_content.append(bytes);
}

void CChmWriter::AddDirectory(const QByteArray& path) {
    m_entries.append(Entry{path, 0, 0, 0});
}

void CChmWriter::AddRawEntry(const Entry& entry) {
    m_entries.append(entry);
}

QByteArray CChmWriter::Build() {
    // Reset so LastLayout describes only this Build.
    m_layout = Layout();
    QList<qsizetype> order(m_entries.size());
    // Sorting indices leaves m_entries in insertion order for later builds; stable_sort keeps
    // duplicate paths in the order added.
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (m_sorted)
        std::stable_sort(order.begin(), order.end(), [this](qsizetype a, qsizetype b) {
            return LessIgnoringCase(m_entries[a].path, m_entries[b].path);
        });

    QList<QByteArray> records, names;
    for (qsizetype i : order) {
        const Entry& e = m_entries[i];
        // Each record is name length, name, section, start and length, all but the name as
        // ENCINTs.
        records.append(EncInt(uint64_t(e.path.size())) + e.path + EncInt(e.space) +
                       EncInt(e.start) + EncInt(e.length));
        names.append(e.path);
        m_layout.directoryOrder.append(e.path);
    }

    QList<Chunk> listing;
    if (!Pack(records, names, kPmglHeaderLength, m_chunkSize, listing))
        return {};
    const int listingCount = int(listing.size());

    // Index levels, each naming the first entry of every chunk of the level below.
    QList<QList<Chunk>> levels;
    // Listing chunks take numbers 0 to listingCount - 1; index chunks are numbered after them,
    // level by level, through nextNumber.
    QList<int> belowNumbers(listingCount);
    std::iota(belowNumbers.begin(), belowNumbers.end(), 0);
    QList<QByteArray> belowFirst;
    // With a single listing chunk belowFirst stays empty and the loop below does not run, so no
    // index is written.
    for (const Chunk& c : listing)
        if (listingCount > 1)
            belowFirst.append(c.firstNames.first());
    int nextNumber = listingCount;
    // Each pass builds one index level whose records name the first entry and number of each chunk
    // below, stopping once a level is one chunk. Example: 3 listing chunks whose index records fit
    // one chunk give chunk 3 as root, totalChunks 4, depth 2.
    while (belowNumbers.size() > 1) {
        QList<QByteArray> indexRecords;
        for (qsizetype i = 0; i < belowNumbers.size(); ++i)
            indexRecords.append(EncInt(uint64_t(belowFirst[i].size())) + belowFirst[i] +
                                EncInt(uint64_t(belowNumbers[i])));
        QList<Chunk> level;
        if (!Pack(indexRecords, belowFirst, kPmgiHeaderLength, m_chunkSize, level))
            return {};
        // A level with at least as many chunks as the one below would never shrink to a single
        // root.
        if (level.size() >= belowNumbers.size())
            return {}; // chunks too small for the index to converge
        belowNumbers.clear();
        belowFirst.clear();
        for (const Chunk& c : level) {
            belowNumbers.append(nextNumber++);
            belowFirst.append(c.firstNames.first());
        }
        levels.append(level);
    }
    const int totalChunks = nextNumber;
    // The root is the last chunk numbered, since the final level has exactly one chunk.
    const int indexRoot = levels.isEmpty() ? -1 : totalChunks - 1;
    // Chunk 1 is named first only when asked and when a chunk 1 exists.
    const int firstListing = (m_chunkOneFirst && listingCount >= 2) ? 1 : 0;

    QByteArray directory;
    // The fields below total kItspHeaderLength bytes; ReadLayout reads chunk size, depth, index
    // root, first listing chunk and chunk count back at offsets 0x10, 0x18, 0x1C, 0x20 and 0x2C.
    directory.append("ITSP", 4);
    AppendLe32(directory, 1);
    AppendLe32(directory, kItspHeaderLength);
    AppendLe32(directory, 0x0a);
    AppendLe32(directory, m_chunkSize);
    AppendLe32(directory, kQuickRefDensity);
    AppendLe32(directory, uint32_t(1 + levels.size()));
    AppendLe32(directory, uint32_t(indexRoot));
    AppendLe32(directory, uint32_t(firstListing));
    // Number of the last listing chunk.
    AppendLe32(directory, uint32_t(listingCount - 1));
    AppendLe32(directory, 0xffffffffu);
    AppendLe32(directory, uint32_t(totalChunks));
    AppendLe32(directory, m_lcid);
    AppendGuid(directory, 0x5D02926A, 0x212E, 0x11D0, "\x9D\xF9\x00\xA0\xC9\x22\xE6\xEC");
    AppendLe32(directory, kItspHeaderLength);
    for (int i = 0; i < 3; ++i)
        AppendLe32(directory, 0xffffffffu);

    for (int i = 0; i < listingCount; ++i) {
        QByteArray header("PMGL", 4);
        // Free space excludes the quick reference area, because used counts only header and
        // records; ReadLayout uses it to find where records end.
        AppendLe32(header, m_chunkSize - listing[i].used);
        AppendLe32(header, 0);
        // Previous and next listing chunk numbers, -1 at either end of the chain.
        AppendLe32(header, uint32_t(i == 0 ? -1 : i - 1));
        AppendLe32(header, uint32_t(i + 1 < listingCount ? i + 1 : -1));
        directory.append(ChunkBytes(header, listing[i], m_chunkSize));
        m_layout.entriesPerChunk.append(int(listing[i].records.size()));
    }
    for (const QList<Chunk>& level : levels)
        for (const Chunk& c : level) {
            QByteArray header("PMGI", 4);
            AppendLe32(header, m_chunkSize - c.used);
            directory.append(ChunkBytes(header, c, m_chunkSize));
            ++m_layout.indexChunks;
        }

    // The 0x60-byte file header plus the 0x18-byte size section put the directory at offset 0x78.
    const uint64_t directoryOffset = kItsfHeaderLength + kSizeSectionLength;
    const uint64_t contentOffset = directoryOffset + uint64_t(directory.size());
    const uint64_t fileSize = contentOffset + uint64_t(m_content.size());

    QByteArray out;
    out.append("ITSF", 4);
    AppendLe32(out, 3);
    AppendLe32(out, kItsfHeaderLength);
    AppendLe32(out, 1);
    AppendLe32(out, 0); // timestamp: fixed so archives are reproducible
    AppendLe32(out, m_lcid);
    AppendGuid(out, 0x7C01FD10, 0x7BAA, 0x11D0, "\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC");
    AppendGuid(out, 0x7C01FD11, 0x7BAA, 0x11D0, "\x9E\x0C\x00\xA0\xC9\x22\xE6\xEC");
    AppendLe64(out, kItsfHeaderLength);
    AppendLe64(out, kSizeSectionLength);
    AppendLe64(out, directoryOffset);
    AppendLe64(out, uint64_t(directory.size()));
    // These five 64-bit fields land at offsets 0x38 to 0x58, where ReadLayout finds the directory
    // offset, directory length and content offset.
    AppendLe64(out, contentOffset);
    // Header section 0: the file size.
    AppendLe32(out, 0x01FE);
    AppendLe32(out, 0);
    AppendLe64(out, fileSize);
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    out.append(directory);
    out.append(m_content);

    // Set only once the archive is complete.
    m_layout.listingChunks = listingCount;
    m_layout.depth = int(1 + levels.size());
    m_layout.indexRoot = indexRoot;
    m_layout.firstListingChunk = firstListing;
    m_layout.contentOffset = contentOffset;
    return out;
}

bool CChmWriter::WriteTo(const QString& path) {
    const QByteArray archive = Build();
    // A successful Build always returns at least the headers, so an empty array means the layout
    // failed.
    if (archive.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write or a failed flush reports false.
    return file.write(archive) == archive.size() && file.flush();
}

namespace {

// Assembles width bytes little-endian by taking the highest byte first and shifting; callers check
// that the range lies inside bytes.
uint64_t Le(const QByteArray& bytes, qsizetype at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// Reads an ENCINT at pos, not past end; false when it runs over or exceeds 64 bits.
bool ReadEncInt(const QByteArray& bytes, qsizetype& pos, qsizetype end, uint64_t& value) {
    value = 0;
    // Mirrors EncInt: each byte shifts in seven more bits below the earlier ones, ending at the
    // first byte without the high bit; at most ten bytes are read.
    for (int n = 0; n < 10 && pos < end; ++n) {
        const uint8_t b = uint8_t(bytes[pos++]);
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

} // namespace

bool CChmWriter::ReadLayout(const QByteArray& archive, Layout& layout) {
    layout = Layout();
    if (archive.size() < qsizetype(kItsfHeaderLength) || !archive.startsWith("ITSF"))
        return false;
    // Offsets 0x48, 0x50 and 0x58 hold directory offset, directory length and (from version 3)
    // content offset as Build writes them; the size check above covers all three.
    const uint64_t dirOffset = Le(archive, 0x48, 8);
    const uint64_t dirLength = Le(archive, 0x50, 8);
    const uint32_t version = uint32_t(Le(archive, 4, 4));
    // dirOffset is subtracted only after it is known to lie within the archive, so the unsigned
    // difference cannot wrap.
    if (dirOffset > uint64_t(archive.size()) || dirLength > uint64_t(archive.size()) - dirOffset ||
        dirLength < kItspHeaderLength)
        return false;
    // Before version 3 the header has no content offset, so content is taken to start right after
    // the directory.
    layout.contentOffset = version >= 3 ? Le(archive, 0x58, 8) : dirOffset + dirLength;
    const qsizetype dir = qsizetype(dirOffset);
    if (archive.mid(dir, 4) != "ITSP")
        return false;
    const uint32_t headerLength = uint32_t(Le(archive, dir + 0x08, 4));
    const uint32_t chunkSize = uint32_t(Le(archive, dir + 0x10, 4));
    layout.depth = int(Le(archive, dir + 0x18, 4));
    layout.indexRoot = int32_t(Le(archive, dir + 0x1C, 4));
    layout.firstListingChunk = int32_t(Le(archive, dir + 0x20, 4));
    const uint32_t chunks = uint32_t(Le(archive, dir + 0x2C, 4));
    // The product is formed in 64 bits so a large chunk count cannot overflow the comparison.
    if (chunkSize < kPmglHeaderLength || headerLength > dirLength ||
        uint64_t(chunks) * chunkSize > dirLength - headerLength)
        return false;
    for (uint32_t i = 0; i < chunks; ++i) {
        const qsizetype at = dir + qsizetype(headerLength) + qsizetype(i) * chunkSize;
        // Index chunks are counted but not parsed.
        if (archive.mid(at, 4) == "PMGI") {
            ++layout.indexChunks;
            continue;
        }
        if (archive.mid(at, 4) != "PMGL")
            return false;
        const uint32_t freeSpace = uint32_t(Le(archive, at + 4, 4));
        if (freeSpace > chunkSize - kPmglHeaderLength)
            return false;
        // Records end where free space begins, so padding and the quick reference area are never
        // read as records.
        const qsizetype end = at + qsizetype(chunkSize - freeSpace);
        qsizetype pos = at + kPmglHeaderLength;
        int count = 0;
        while (pos < end) {
            uint64_t nameLength = 0, ignored = 0;
            // A name longer than what remains of the chunk fails instead of reading into the next
            // chunk.
            if (!ReadEncInt(archive, pos, end, nameLength) || nameLength > uint64_t(end - pos))
                return false;
            layout.directoryOrder.append(archive.mid(pos, qsizetype(nameLength)));
            pos += qsizetype(nameLength);
            // Section, start and length are read only to step past them.
            for (int field = 0; field < 3; ++field)
                if (!ReadEncInt(archive, pos, end, ignored))
                    return false;
            ++count;
        }
        // entriesPerChunk and directoryOrder follow chunk-number order, whatever firstListingChunk
        // names.
        layout.entriesPerChunk.append(count);
        ++layout.listingChunks;
    }
    return true;
}

bool CChmWriter::ReadLayoutOfFile(const QString& path, Layout& layout) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadLayout(file.readAll(), layout);
}

CSystemFileBuilder::CSystemFileBuilder(uint32_t version) {
    AppendLe32(m_bytes, version);
}

// The length field is data's size truncated to 16 bits.
CSystemFileBuilder& CSystemFileBuilder::Add(uint16_t code, const QByteArray& data) {
    return AddWithLength(code, uint16_t(data.size()), data);
}

CSystemFileBuilder& CSystemFileBuilder::AddWithLength(uint16_t code, uint16_t length,
                                                      const QByteArray& data) {
    AppendLe16(m_bytes, code);
    AppendLe16(m_bytes, length);
    m_bytes.append(data);
    return *this;
}

CSystemFileBuilder& CSystemFileBuilder::AddText(uint16_t code, const QByteArray& text) {
    QByteArray data = text;
    // The zero terminator is counted in the record's length.
    data.append('\0');
    return Add(code, data);
}

// 36 bytes of data under code 4: five 32-bit fields, a 64-bit timestamp and two more 32-bit
// fields.
CSystemFileBuilder& CSystemFileBuilder::AddLcid(uint32_t lcid, bool fullTextSearch) {
    QByteArray data;
    AppendLe32(data, lcid);
    AppendLe32(data, 0); // DBCS
    AppendLe32(data, fullTextSearch ? 1 : 0);
    AppendLe32(data, 0); // KLinks
    AppendLe32(data, 0); // ALinks
    AppendLe64(data, 0); // timestamp
    AppendLe32(data, 0);
    AppendLe32(data, 0);
    return Add(4, data);
}

CSystemFileBuilder& CSystemFileBuilder::AddRaw(const QByteArray& bytes) {
    m_bytes.append(bytes);
    return *this;
}
