#include "book/ArchiveDirectory.h"

#include "platform/ByteReader.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

// The directory's variable-length integers: seven bits a byte, most significant first; a set
// top bit means another byte follows. More than 63 bits fail the reader.
bool EncInt(CByteReader& reader, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        uint8_t byte;
        if (!reader.U8(byte))
            return false;
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return reader.Fail();
}

constexpr size_t kFileHeaderV2 = 0x58;
constexpr size_t kFileHeaderV3 = 0x60;
constexpr size_t kDirectoryHeader = 0x54;
constexpr size_t kListingHeader = 20;
// Chunks are a few KiB in every known book; a larger claim is not believed.
constexpr uint32_t kMaxChunkSize = 1u << 20;
// CHMLib cannot name a longer path.
constexpr uint64_t kMaxPathLength = 512;

using ReadAt = std::function<bool(uint64_t offset, size_t size, unsigned char* out)>;

void ReadLayout(const ReadAt& read, uint64_t fileSize, ArchiveLayout& layout) {
    layout = ArchiveLayout();
    layout.fileSize = fileSize;

    unsigned char header[kFileHeaderV3];
    const size_t headerSize = fileSize < kFileHeaderV3 ? size_t(fileSize) : kFileHeaderV3;
    if (headerSize < kFileHeaderV2 || !read(0, headerSize, header))
        return;
    CByteReader file(header, headerSize);
    const uint8_t* signature;
    uint32_t version, headerLength;
    uint64_t directoryOffset, directoryLength;
    file.Bytes(4, signature);
    file.U32(version);
    file.U32(headerLength);
    file.Skip(56 - 12); // unknown, timestamp, language, two GUIDs, header section 0
    file.Skip(16);
    file.U64(directoryOffset);
    file.U64(directoryLength);
    if (!file.Ok() || std::memcmp(signature, "ITSF", 4) != 0 || directoryOffset > fileSize ||
        directoryLength > fileSize - directoryOffset)
        return;
    uint64_t dataOffset = directoryOffset + directoryLength;
    if (version >= 3 && headerLength >= kFileHeaderV3 && !file.U64(dataOffset))
        return;
    if (dataOffset > fileSize)
        return;

    unsigned char dirHeader[kDirectoryHeader];
    if (directoryLength < kDirectoryHeader || !read(directoryOffset, kDirectoryHeader, dirHeader))
        return;
    CByteReader dir(dirHeader, kDirectoryHeader);
    uint32_t dirHeaderLength, chunkSize, firstListing, chunkCount, unused;
    dir.Bytes(4, signature);
    dir.U32(unused); // version
    dir.U32(dirHeaderLength);
    dir.U32(unused);
    dir.U32(chunkSize);
    dir.U32(unused); // quick-reference density
    dir.U32(unused); // index depth
    dir.U32(unused); // index root
    dir.U32(firstListing);
    dir.U32(unused); // last listing chunk
    dir.U32(unused);
    dir.U32(chunkCount);
    if (!dir.Ok() || std::memcmp(signature, "ITSP", 4) != 0 || dirHeaderLength > directoryLength)
        return;
    layout.headersRead = true;
    layout.dataOffset = dataOffset;
    layout.directoryLength = directoryLength;
    layout.chunkSize = chunkSize;

    if (chunkSize <= kListingHeader || chunkSize > kMaxChunkSize)
        return;
    // Chunks follow the directory header; only those inside the directory are read.
    const uint64_t chunksOffset = directoryOffset + dirHeaderLength;
    const uint64_t chunksRoom = directoryLength - dirHeaderLength;
    const uint64_t leading = std::min<uint64_t>({firstListing, chunkCount, chunksRoom / chunkSize});
    if (leading == 0)
        return;
    std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[chunkSize]);
    if (!chunk)
        return;
    for (uint64_t i = 0; i < leading; ++i) {
        if (!read(chunksOffset + i * chunkSize, chunkSize, chunk.get()))
            return;
        ParseListingChunk(reinterpret_cast<const char*>(chunk.get()), chunkSize,
                          layout.leadingEntries);
    }
}

} // namespace

void ParseListingChunk(const char* chunk, size_t size, std::vector<ArchiveDirectoryEntry>& out) {
    CByteReader header(chunk, size);
    const uint8_t* signature;
    uint32_t freeSpace;
    header.Bytes(4, signature);
    header.U32(freeSpace);
    if (!header.Ok() || std::memcmp(signature, "PMGL", 4) != 0 || size < kListingHeader ||
        freeSpace > size - kListingHeader)
        return;
    // Entries run from behind the header to the start of the free space at the chunk's end.
    CByteReader entries(reinterpret_cast<const unsigned char*>(chunk) + kListingHeader,
                        size - kListingHeader - freeSpace);
    while (!entries.AtEnd()) {
        uint64_t nameLength;
        const uint8_t* name;
        ArchiveDirectoryEntry entry;
        if (!EncInt(entries, nameLength) || nameLength > size ||
            !entries.Bytes(size_t(nameLength), name) || !EncInt(entries, entry.space) ||
            !EncInt(entries, entry.start) || !EncInt(entries, entry.length))
            return;
        // An empty name, one with a zero byte inside or one too long for CHMLib is no entry
        // anybody can ask for.
        if (nameLength == 0 || nameLength > kMaxPathLength ||
            std::memchr(name, 0, size_t(nameLength)))
            continue;
        entry.path = QByteArray(reinterpret_cast<const char*>(name), qsizetype(nameLength));
        out.push_back(std::move(entry));
    }
}

void ReadArchiveLayout(const char* file, size_t size, ArchiveLayout& layout) {
    const ReadAt read = [file, size](uint64_t offset, size_t n, unsigned char* out) {
        if (offset > size || n > size - offset)
            return false;
        std::memcpy(out, file + offset, n);
        return true;
    };
    ReadLayout(read, size, layout);
}

void ReadArchiveLayout(const QString& path, ArchiveLayout& layout) {
    layout = ArchiveLayout();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const qint64 size = file.size();
    if (size <= 0)
        return;
    const ReadAt read = [&file, size](uint64_t offset, size_t n, unsigned char* out) {
        if (offset > uint64_t(size) || n > uint64_t(size) - offset || !file.seek(qint64(offset)))
            return false;
        return file.read(reinterpret_cast<char*>(out), qint64(n)) == qint64(n);
    };
    ReadLayout(read, uint64_t(size), layout);
}
