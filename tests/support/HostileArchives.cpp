/*
 * Builds a list of malformed archives, each named and paired with the outcome a reader is expected
 * to reach. CArchiveSurgery parses just enough of an archive's header and listing chunks to learn
 * each entry's place and length, then lets a case overwrite little-endian fields in place.
 * Directory cases break chunk links and sizes in a writer-built archive with many chunks.
 * Compressed cases break the control data and reset table of a seed book built with CChmcmdBook,
 * and index cases build full-text indexes with inflated or repeated data. MakeHostileArchives runs
 * the three groups in that order and skips the compressed group when no seed book is given.
 */
#include "support/HostileArchives.h"

#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/FtsIndexWriter.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <map>

// Directory paths that CompressedCases looks up to find the fields it damages.
const char CArchiveSurgery::kControlData[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char CArchiveSurgery::kResetTable[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
    "InstanceData/ResetTable";
const char CArchiveSurgery::kContent[] = "::DataSpace/Storage/MSCompressed/Content";

namespace {

// Reads 7-bit groups with the highest group first; a set high bit means more bytes follow, so 0x81
// 0x00 gives 128. It fails after nine continuation bytes or on reaching end.
bool ReadEncInt(const QByteArray& bytes, qint64& pos, qint64 end, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9 && pos < end; ++i) {
        const uint8_t b = uint8_t(bytes[pos++]);
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

} // namespace

// Any early return leaves m_valid false, though entries read before the failure stay in m_entries.
CArchiveSurgery::CArchiveSurgery(QByteArray bytes) : m_bytes(std::move(bytes)) {
    if (m_bytes.size() < 0x60 || !m_bytes.startsWith("ITSF"))
        return;
    m_dirHeader = qint64(Le64(0x48));
    const uint64_t dirLength = Le64(0x50);
    // From header version 3 on, the data offset is read at 0x58; older headers put the data right
    // after the directory.
    m_dataOffset = Le32(4) >= 3 ? Le64(0x58) : m_dirHeader + dirLength;
    // The directory header must hold at least the 0x54 bytes whose fields are read below.
    if (m_dirHeader + 0x54 > m_bytes.size() || m_bytes.mid(m_dirHeader, 4) != "ITSP")
        return;
    m_chunkSize = Le32(m_dirHeader + 0x10);
    m_chunkCount = Le32(m_dirHeader + 0x2C);
    m_chunks = m_dirHeader + Le32(m_dirHeader + 0x08);
    // A chunk size under 20 could not hold the listing header that parsing skips, and the offset
    // computed for chunk number m_chunkCount must not lie beyond the data.
    if (m_chunkSize < 20 || ChunkOffset(int(m_chunkCount)) > m_bytes.size())
        return;
    // Only PMGL chunks are parsed. Entries run from byte 20 up to the chunk end minus the
    // free-space count at +4, each holding a name length, the name, then space, start and length
    // as encoded integers.
    for (uint32_t c = 0; c < m_chunkCount; ++c) {
        const qint64 at = ChunkOffset(int(c));
        if (m_bytes.mid(at, 4) != "PMGL")
            continue;
        const qint64 end = at + m_chunkSize - Le32(at + 4);
        qint64 pos = at + 20;
        while (pos < end) {
            Entry entry;
            uint64_t nameLength = 0;
            // A length that cannot be read or a name running past the entry area stops parsing
            // with the archive marked invalid.
            if (!ReadEncInt(m_bytes, pos, end, nameLength) || pos + qint64(nameLength) > end)
                return;
            entry.path = m_bytes.mid(pos, qint64(nameLength));
            pos += qint64(nameLength);
            if (!ReadEncInt(m_bytes, pos, end, entry.space) ||
                !ReadEncInt(m_bytes, pos, end, entry.start) ||
                !ReadEncInt(m_bytes, pos, end, entry.length))
                return;
            m_entries.push_back(entry);
        }
    }
    m_valid = true;
}

// Linear search; the first entry with the path wins.
const CArchiveSurgery::Entry* CArchiveSurgery::Find(const QByteArray& path) const {
    for (const Entry& entry : m_entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Only entries in space 0 have a position in the file, at the data offset plus their start; other
// entries and missing paths give -1.
qint64 CArchiveSurgery::ContentOffset(const QByteArray& path) const {
    const Entry* entry = Find(path);
    return entry && entry->space == 0 ? qint64(m_dataOffset + entry->start) : -1;
}

// A missing path and an empty entry both give 0.
uint64_t CArchiveSurgery::Length(const QByteArray& path) const {
    const Entry* entry = Find(path);
    return entry ? entry->length : 0;
}

// Assembles four bytes at offset with the low byte first; offset + 4 must lie within the bytes.
uint32_t CArchiveSurgery::Le32(qint64 offset) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uint8_t(m_bytes[offset + i]);
    return value;
}

// Low 32 bits come from offset, high 32 bits from offset + 4.
uint64_t CArchiveSurgery::Le64(qint64 offset) const {
    return uint64_t(Le32(offset + 4)) << 32 | Le32(offset);
}

// Overwrites in place; the array never changes length.
void CArchiveSurgery::PutLe32(qint64 offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        m_bytes[offset + i] = char(value >> (8 * i));
}

void CArchiveSurgery::PutLe64(qint64 offset, uint64_t value) {
    PutLe32(offset, uint32_t(value));
    PutLe32(offset + 4, uint32_t(value >> 32));
}

namespace {

// Enough entries with a small chunk size for several listing chunks and an index above them.
QByteArray ManyChunkArchive(bool chunkOneFirst) {
    // 256-byte chunks with sixty pages and the system file need more than one listing chunk.
    // Zero-padded names (page-000.htm to page-059.htm) keep the pages in numeric order.
    CChmWriter writer;
    writer.SetChunkSize(256);
    writer.NameChunkOneAsFirst(chunkOneFirst);
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Chunks").Bytes());
    for (int i = 0; i < 60; ++i)
        writer.AddFile("/page-" + QByteArray::number(i).rightJustified(3, '0') + ".htm",
                       "<html><body>page</body></html>");
    return writer.Build();
}

// An empty byte array, such as a failed build, adds no case.
void Add(QList<SHostileArchive>& out, const char* name, const QByteArray& bytes,
         EHostileOutcome outcome) {
    if (!bytes.isEmpty())
        out.push_back({QString::fromLatin1(name), bytes, outcome});
}

// Each case starts from a fresh archive and is added only when it parsed, so the offsets it
// patches come from a known layout.
void DirectoryCases(QList<SHostileArchive>& out) {
    {
        // The first listing chunk names itself as the next one and holds no entries.
        CArchiveSurgery a(ManyChunkArchive(false));
        if (a.IsValid()) {
            const qint64 chunk = a.ChunkOffset(a.FirstListingChunk());
            // The free-space count at +4 becomes the whole chunk size, leaving no bytes for
            // entries, and the next-chunk field at +16 gets the chunk's own number.
            a.PutLe32(chunk + 4, a.ChunkSize());
            a.PutLe32(chunk + 16, uint32_t(a.FirstListingChunk()));
            Add(out, "directory-listing-chunk-next-is-itself-empty.chm", a.Bytes(),
                EHostileOutcome::Refused);
        }
    }
    {
        // A chain that starts at chunk 1 (as chmcmd writes it) and comes back to chunk 0, whose
        // entries are listed ahead of the chain.
        CArchiveSurgery a(ManyChunkArchive(true));
        if (a.IsValid()) {
            // Scans every chunk so the last listing chunk in the file is the one linked back to
            // chunk 0.
            int last = -1;
            for (int c = 0; c < a.ChunkCount(); ++c)
                if (a.Bytes().mid(a.ChunkOffset(c), 4) == "PMGL")
                    last = c;
            if (last > 0) {
                a.PutLe32(a.ChunkOffset(last) + 16, 0);
                Add(out, "directory-listing-chain-returns-to-leading-chunk.chm", a.Bytes(),
                    EHostileOutcome::Refused);
            }
        }
    }
    {
        // The index root's first child is the root itself.
        CArchiveSurgery a(ManyChunkArchive(false));
        const int root = a.IndexRoot();
        // The first index entry is taken to start at +8 with a one-byte name length. Requiring the
        // root number, name length and child byte all under 128 makes each a single-byte encoded
        // integer, so the child byte can be replaced in place.
        if (a.IsValid() && root >= 0 && root < 128) {
            const qint64 chunk = a.ChunkOffset(root);
            qint64 pos = chunk + 8;
            const uint8_t nameLength = uint8_t(a.Bytes()[pos]);
            pos += 1 + nameLength;
            if (a.Bytes().mid(chunk, 4) == "PMGI" && nameLength < 128 &&
                uint8_t(a.Bytes()[pos]) < 128) {
                a.Bytes()[pos] = char(root);
                Add(out, "directory-index-child-is-itself.chm", a.Bytes(),
                    EHostileOutcome::Refused);
            }
        }
    }
    {
        // A 4 GB chunk size with a directory that claims to run past the end of the file.
        CArchiveSurgery a(ManyChunkArchive(false));
        if (a.IsValid()) {
            // Sets the chunk size at +0x10 just under 4 GB and the directory length at 0x50 to
            // twice the file size.
            a.PutLe32(a.DirectoryHeader() + 0x10, 0xFFFFFFF0u);
            a.PutLe64(0x50, uint64_t(a.Bytes().size()) * 2);
            Add(out, "directory-chunk-size-4gb-past-end-of-file.chm", a.Bytes(),
                EHostileOutcome::Refused);
        }
    }
    {
        // Chunks smaller than a listing chunk's own header.
        CArchiveSurgery a(ManyChunkArchive(false));
        if (a.IsValid()) {
            // 16 is below the 20 header bytes the constructor skips in a listing chunk.
            a.PutLe32(a.DirectoryHeader() + 0x10, 16);
            Add(out, "directory-chunk-size-below-listing-header.chm", a.Bytes(),
                EHostileOutcome::Refused);
        }
    }
    {
        // The directory's first listing chunk lies past the last chunk.
        CArchiveSurgery a(ManyChunkArchive(false));
        if (a.IsValid()) {
            a.PutLe32(a.DirectoryHeader() + 0x20, 0x7FFFFFF0u);
            Add(out, "directory-first-listing-chunk-out-of-range.chm", a.Bytes(),
                EHostileOutcome::Refused);
        }
    }
}

void CompressedCases(QList<SHostileArchive>& out, const QByteArray& book) {
    // Each case below copies the seed book afresh, so damage never accumulates. Nothing is added
    // when the book does not parse or either object has no space-0 position.
    const CArchiveSurgery sound(book);
    const qint64 control = sound.ContentOffset(CArchiveSurgery::kControlData);
    const qint64 table = sound.ContentOffset(CArchiveSurgery::kResetTable);
    if (!sound.IsValid() || control < 0 || table < 0)
        return;
    // Each control case overwrites one 32-bit field of the control data with one value.
    struct ControlCase {
        const char* name;
        int field; // byte offset in the control data
        uint32_t value;
        EHostileOutcome outcome;
    } controls[] = {
        {"controldata-window-size-zero.chm", 0x10, 0, EHostileOutcome::Refused},
        {"controldata-reset-interval-zero.chm", 0x0C, 0, EHostileOutcome::CompressedFails},
        {"controldata-windows-per-reset-zero.chm", 0x14, 0, EHostileOutcome::CompressedFails},
        {"controldata-window-size-not-a-power-of-two.chm", 0x10, 3,
         EHostileOutcome::CompressedFails},
        {"controldata-version-unknown.chm", 0x08, 7, EHostileOutcome::CompressedFails},
    };
    for (const ControlCase& c : controls) {
        CArchiveSurgery a(book);
        a.PutLe32(control + c.field, c.value);
        Add(out, c.name, a.Bytes(), c.outcome);
    }
    {
        // Counted in bytes (version 1), a window of one byte: half of it is 0.
        CArchiveSurgery a(book);
        a.PutLe32(control + 8, 1);
        a.PutLe32(control + 0x10, 1);
        Add(out, "controldata-version-1-window-size-one.chm", a.Bytes(), EHostileOutcome::Refused);
    }
    {
        // A window LZX cannot set up (4 MB), with a reset interval that fits it.
        CArchiveSurgery a(book);
        // The version 2 values are the version 1 byte counts divided by 0x8000 (0x80 × 0x8000 =
        // 0x400000), so both set a 4 MB window and a 2 MB reset interval.
        const bool v2 = a.Le32(control + 8) == 2;
        a.PutLe32(control + 0x10, v2 ? 0x80 : 0x400000);
        a.PutLe32(control + 0x0C, v2 ? 0x40 : 0x200000);
        Add(out, "controldata-window-size-too-large.chm", a.Bytes(),
            EHostileOutcome::CompressedFails);
    }

    // Fields are read from the undamaged copy. entry(i) is the file offset of the i-th 8-byte
    // reset table entry, and the lambdas capture these locals by reference, so they are used only
    // within this call.
    const uint32_t blocks = sound.Le32(table + 4);
    const uint32_t entries = sound.Le32(table + 12);      // offset of the entries
    const uint64_t compressed = sound.Le64(table + 0x18); // compressed length
    auto entry = [&](uint32_t i) { return table + entries + qint64(i) * 8; };
    struct TableCase {
        const char* name;
        std::function<void(CArchiveSurgery&)> damage;
    } tables[] = {
        {"resettable-version-unknown.chm", [&](CArchiveSurgery& a) { a.PutLe32(table, 3); }},
        {"resettable-entry-size-four.chm", [&](CArchiveSurgery& a) { a.PutLe32(table + 8, 4); }},
        {"resettable-block-length-zero.chm",
         [&](CArchiveSurgery& a) { a.PutLe64(table + 0x20, 0); }},
        {"resettable-block-length-4k.chm",
         [&](CArchiveSurgery& a) { a.PutLe64(table + 0x20, 0x1000); }},
        {"resettable-uncompressed-length-past-blocks.chm",
         [&](CArchiveSurgery& a) { a.PutLe64(table + 0x10, uint64_t(blocks + 4) * 0x8000); }},
        {"resettable-compressed-length-past-content.chm",
         [&](CArchiveSurgery& a) {
             // Sets the compressed length 64 KB past the length that the directory gives the
             // content.
             a.PutLe64(table + 0x18, sound.Length(CArchiveSurgery::kContent) + 0x10000);
         }},
        {"resettable-entries-out-of-order.chm",
         [&](CArchiveSurgery& a) {
             // Swaps entries 1 and 2 so the offsets no longer rise.
             const uint64_t first = a.Le64(entry(1));
             a.PutLe64(entry(1), a.Le64(entry(2)));
             a.PutLe64(entry(2), first);
         }},
        {"resettable-entry-past-section.chm",
         [&](CArchiveSurgery& a) { a.PutLe64(entry(1), compressed + 0x10000); }},
        {"resettable-block-105k-compressed.chm",
         [&](CArchiveSurgery& a) {
             // Block 0 claims 105 KB of compressed bytes, more than a block's read buffer.
             const uint64_t to = std::min<uint64_t>(a.Le64(entry(0)) + 105 * 1024, compressed);
             // Raises every later entry to at least entry 0 plus 105 KB, capped at the compressed
             // length, so block 0 spans that many bytes and the entries still never decrease; with
             // entry 0 at 0 and 200000 compressed bytes, each later entry becomes at least 107520.
             for (uint32_t i = 1; i < blocks; ++i)
                 a.PutLe64(entry(i), std::max(a.Le64(entry(i)), to));
         }},
        {"resettable-entry-count-past-table.chm",
         [&](CArchiveSurgery& a) { a.PutLe32(table + 4, 0x10000000); }},
    };
    // The cases touch entries 1 and 2, so a table with fewer than three blocks gets none of them.
    if (blocks < 3)
        return;
    for (const TableCase& c : tables) {
        CArchiveSurgery a(book);
        c.damage(a);
        Add(out, c.name, a.Bytes(), EHostileOutcome::CompressedFails);
    }
}

void IndexCases(QList<SHostileArchive>& out) {
    // Forty topics named "Topic n" with URL "tn.htm", and an occurrence list naming every topic
    // with locations 1, 2 and 3.
    std::map<uint64_t, FtsTopic> topics;
    for (uint64_t t = 0; t < 40; ++t)
        topics[t] = {"Topic " + QByteArray::number(qulonglong(t)), false,
                     "t" + QByteArray::number(qulonglong(t)) + ".htm"};
    std::vector<FtsOccurrence> all;
    for (uint64_t t = 0; t < 40; ++t)
        all.push_back({t, {1, 2, 3}});
    {
        // The main object claims almost 4 GB and its nodes almost as much.
        FtsIndex index = BuildFtsIndex({{"word", false, all, {}, {}, {}}}, topics);
        // Writes bytes 00 00 00 F0 into the node-length field at 0x2E, which reads as 0xF0000000.
        for (int i = 0; i < 4; ++i)
            index.main[0x2E + i] = char(i == 3 ? 0xF0 : 0);
        CChmWriter writer;
        writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddLcid(0x409, true).Bytes());
        // The loop starts at 1 because "/$FIftiMain" is added separately below with a declared
        // length of 0xFFFFFFF0.
        for (int i = 1; i < kIndexObjectCount; ++i)
            writer.AddFile(IndexObjectPath(EIndexObject(i)), index.Object(EIndexObject(i)));
        writer.AddFileWithDeclaredLength("/$FIftiMain", index.main, 0xFFFFFFF0u);
        Add(out, "fts-main-claims-4gb-node-length.chm", writer.Build(), EHostileOutcome::Opens);
    }
    {
        // One word repeated in every entry of its leaves, each naming the same location block.
        std::vector<FtsWord> words(1500, FtsWord{"same", false, all, {}, {}, {}});
        // A one-word build gives the first block's offset and length. Each copy then keeps one
        // occurrence but claims 40 topics and points at that block. The full word inserted at the
        // front stays first after the stable sort, so its real block lands at that same offset.
        const FtsIndex first = BuildFtsIndex({words[0]}, topics);
        for (FtsWord& w : words) {
            w.topics = {all[0]};
            w.storedTopicCount = 40;
            w.storedBlockOffset = first.entries[0].blockOffset;
            w.storedBlockLength = first.entries[0].blockLength;
        }
        words.insert(words.begin(), FtsWord{"same", false, all, {}, {}, {}});
        const FtsIndex index = BuildFtsIndex(words, topics);
        CChmWriter writer;
        writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddLcid(0x409, true).Bytes());
        AddFtsIndex(writer, index);
        Add(out, "fts-leaf-repeats-one-word-naming-one-block.chm", writer.Build(),
            EHostileOutcome::Opens);
    }
}

} // namespace

QByteArray MakeCompressedSeedBook() {
    // Returns an empty array when the tool is unavailable, the build fails or the built file
    // cannot be read, and MakeHostileArchives then skips the compressed cases.
    if (!CChmcmdBook::Available())
        return {};
    CChmcmdBook book;
    book.AddNumberedPages(QStringLiteral("p"), 40);
    // Bytes LZX cannot shrink, for compressed blocks of full size.
    QByteArray noise;
    // A fixed seed makes the generated bytes the same on every run; each step keeps the top byte
    // of the state.
    uint32_t state = 12345;
    for (int i = 0; i < 96 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        noise.append(char(state >> 24));
    }
    book.files["data/noise.bin"] = noise;
    book.files["style.css"] = "body { color: black }";
    book.files["index.htm"] = "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head>"
                              "<body>index of the seed book</body></html>";
    book.contents = "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Index\">"
                    "<param name=\"Local\" value=\"index.htm\"></OBJECT></UL>";
    book.title = "Seed";
    book.defaultTopic = "index.htm";
    book.fullTextSearch = true;
    const QString path = book.Build();
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Directory and index cases need no seed book; compressed cases run only when one is given.
QList<SHostileArchive> MakeHostileArchives(const QByteArray& compressedBook) {
    QList<SHostileArchive> out;
    DirectoryCases(out);
    if (!compressedBook.isEmpty())
        CompressedCases(out, compressedBook);
    IndexCases(out);
    return out;
}
