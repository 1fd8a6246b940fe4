#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// Writes CHM (ITSF version 3) archives for tests, byte for byte as the test states them. All
// content goes uncompressed into content section 0, in the order the entries were added; CHMLib
// opens such an archive without any "::DataSpace" entries (it then simply treats the book as
// having no compressed section).
//
//     CChmWriter w;
//     w.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Title").Bytes());
//     w.AddFile("/a.htm", "<html>...");
//     ASSERT_TRUE(w.WriteTo(dir.filePath("book.chm")));
//
// Directory layout: listing chunks (PMGL) first, then index chunks (PMGI) level by level, the
// root last. An index exists only when more than one listing chunk is needed. CHMLib resolves a
// name by descending the index with case-insensitive comparisons and then scanning one listing
// chunk, so with several chunks only a sorted directory resolves every name; enumeration simply
// walks the listing chunks in order.
class CChmWriter {
public:
    // A directory entry that does not come from AddFile: any space, start and length.
    struct Entry {
        QByteArray path;
        uint64_t space = 0;
        uint64_t start = 0;
        uint64_t length = 0;
    };

    // What the last Build() produced, for tests that need to know the shape.
    struct Layout {
        int listingChunks = 0;
        int indexChunks = 0;
        int depth = 0;                    // 1 without index, 2 with one index level, ...
        int indexRoot = -1;               // as written in the directory header
        int firstListingChunk = 0;        // as written in the directory header
        QList<int> entriesPerChunk;       // listing chunks only, in chunk order
        QList<QByteArray> directoryOrder; // every entry path, in directory order
        uint64_t contentOffset = 0;       // file offset of content section 0
    };

    static constexpr uint32_t kDefaultChunkSize = 4096;

    // Adds an entry whose bytes are stored in content section 0 (zero-length allowed). A path
    // ending in "/" is a directory entry.
    void AddFile(const QByteArray& path, const QByteArray& bytes);
    // As AddFile, but the directory claims declaredLength bytes (longer or shorter than stored).
    void AddFileWithDeclaredLength(const QByteArray& path, const QByteArray& bytes,
                                   uint64_t declaredLength);
    // A directory entry ("/images/"): length 0 in section 0.
    void AddDirectory(const QByteArray& path);
    // A raw directory entry, no content stored: e.g. space 1 for a compressed-section claim.
    void AddRawEntry(const Entry& entry);

    // true (default): the directory is sorted by path without regard to ASCII case, as CHM
    // compilers write it (stable, so equal names keep their order). false: order as added.
    void SortedDirectory(bool sorted) { m_sorted = sorted; }
    // Bytes per directory chunk (default 4096). Small values force several listing chunks and an
    // index; Build() fails when one entry cannot fit in a chunk.
    void SetChunkSize(uint32_t bytes) { m_chunkSize = bytes; }
    // Reproduces the directory header of Free Pascal's chmcmd for multi-chunk directories: it
    // names listing chunk 1 as the first although chunk 0 is a listing chunk too (so CHMLib's
    // enumeration never reports chunk 0's entries, while resolving by name still finds them).
    // Has an effect only when there are at least two listing chunks.
    void NameChunkOneAsFirst(bool quirk) { m_chunkOneFirst = quirk; }
    // Language id written in the archive and directory headers (default 0x409).
    void SetHeaderLcid(uint32_t lcid) { m_lcid = lcid; }

    // The whole archive, or an empty array when the directory cannot be laid out.
    QByteArray Build();
    // Build() and write the result to path; false on a layout or file error.
    bool WriteTo(const QString& path);
    const Layout& LastLayout() const { return m_layout; }

    // Reads the directory shape of any archive (ours, chmcmd's, a real book): the header's
    // fields, and the listing chunks' entries in chunk-number order, which is directory order
    // whatever the header names as first. false when the headers or a chunk do not parse.
    static bool ReadLayout(const QByteArray& archive, Layout& layout);
    static bool ReadLayoutOfFile(const QString& path, Layout& layout);

    // ENCINT as used by the directory: 7 bits a byte, most significant first, high bit set on all
    // but the last byte.
    static QByteArray EncInt(uint64_t value);

private:
    QList<Entry> m_entries;
    QByteArray m_content;
    bool m_sorted = true;
    bool m_chunkOneFirst = false;
    uint32_t m_chunkSize = kDefaultChunkSize;
    uint32_t m_lcid = 0x409;
    Layout m_layout;
};

// Composes the system file "/#SYSTEM": a 4-byte version, then records of a 16-bit code, a 16-bit
// length and the data (all little-endian).
class CSystemFileBuilder {
public:
    explicit CSystemFileBuilder(uint32_t version = 3);
    // A record holding data as given; its length field is data's size (which must fit 16 bits).
    CSystemFileBuilder& Add(uint16_t code, const QByteArray& data);
    // A record with a length field of the caller's choice (e.g. larger than the data that
    // follows, for a record cut by the end of the file).
    CSystemFileBuilder& AddWithLength(uint16_t code, uint16_t length, const QByteArray& data);
    // A text record: the text and a terminating zero byte (codes 2 default topic, 3 title, ...).
    CSystemFileBuilder& AddText(uint16_t code, const QByteArray& text);
    // The code 4 record: LCID, then DBCS flag, full-text flag, KLinks, ALinks, a timestamp and two
    // further fields, 36 bytes in all as compilers write it.
    CSystemFileBuilder& AddLcid(uint32_t lcid, bool fullTextSearch = false);
    // Arbitrary trailing bytes (a cut record header, garbage).
    CSystemFileBuilder& AddRaw(const QByteArray& bytes);
    QByteArray Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Little-endian helpers for tests that compose binary entries.
void AppendLe16(QByteArray& out, uint16_t value);
void AppendLe32(QByteArray& out, uint32_t value);
void AppendLe64(QByteArray& out, uint64_t value);
