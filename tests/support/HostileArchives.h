#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// Damaged archives for the regression files in tests/data/hostile: each is a sound archive (one
// written by CChmWriter, or a book compiled by chmcmd) with a few fields changed in place, named
// after what it shows.

// Where an archive's headers, directory chunks and entries lie, for changing them in place.
class CArchiveSurgery {
public:
    explicit CArchiveSurgery(QByteArray bytes);
    // False when the headers or the listing chunks did not parse.
    bool IsValid() const { return m_valid; }
    QByteArray& Bytes() { return m_bytes; }

    qint64 DirectoryHeader() const { return m_dirHeader; } // file offset of "ITSP"
    qint64 ChunkOffset(int chunk) const { return m_chunks + qint64(chunk) * m_chunkSize; }
    uint32_t ChunkSize() const { return m_chunkSize; }
    int ChunkCount() const { return int(m_chunkCount); }
    int FirstListingChunk() const { return int(Le32(m_dirHeader + 0x20)); }
    int IndexRoot() const { return int(Le32(m_dirHeader + 0x1C)); }
    // The file offset of an entry's bytes in the uncompressed section, or -1.
    qint64 ContentOffset(const QByteArray& path) const;
    uint64_t Length(const QByteArray& path) const;

    uint32_t Le32(qint64 offset) const;
    uint64_t Le64(qint64 offset) const;
    void PutLe32(qint64 offset, uint32_t value);
    void PutLe64(qint64 offset, uint64_t value);

    static const char kControlData[];
    static const char kResetTable[];
    static const char kContent[];

private:
    struct Entry {
        QByteArray path;
        uint64_t space = 0, start = 0, length = 0;
    };
    const Entry* Find(const QByteArray& path) const;

    QByteArray m_bytes;
    bool m_valid = false;
    qint64 m_dirHeader = 0;
    qint64 m_chunks = 0;
    uint32_t m_chunkSize = 0;
    uint32_t m_chunkCount = 0;
    uint64_t m_dataOffset = 0;
    QList<Entry> m_entries;
};

// What opening one must give.
enum class EHostileOutcome {
    Refused,         // Open fails: "Error while loading : %s"
    CompressedFails, // Open succeeds; every entry of the compressed section fails to read
    Opens,           // Open succeeds (the damage is elsewhere: a search, a single entry)
};

struct SHostileArchive {
    QString name; // file name, e.g. "controldata-window-size-zero.chm"
    QByteArray bytes;
    EHostileOutcome outcome = EHostileOutcome::Refused;
};

// Every hand-made hostile archive. compressedBook is a book compiled by chmcmd with a compressed
// section of several blocks (see MakeCompressedSeedBook); empty when chmcmd is missing, and then
// only the written archives come back.
QList<SHostileArchive> MakeHostileArchives(const QByteArray& compressedBook);

// A chmcmd book with a contents file, a style sheet, a full-text index and text enough for
// several compressed blocks; empty when chmcmd is missing.
QByteArray MakeCompressedSeedBook();
