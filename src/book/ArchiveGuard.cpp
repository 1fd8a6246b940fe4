#include "book/ArchiveGuard.h"

#include "platform/ByteReader.h"

#include <QFile>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

// Layout figures of the archive format, as CHMLib reads them.
constexpr size_t kFileHeaderV2 = 0x58;
constexpr size_t kFileHeaderV3 = 0x60;
constexpr uint32_t kDirectoryHeader = 0x54;
constexpr uint32_t kListingHeader = 20;
constexpr uint32_t kIndexHeader = 8;
constexpr uint32_t kMaxChunkSize = 1u << 20;
// A directory larger than this is not believed (real ones are a few MB at most).
constexpr uint64_t kMaxDirectory = 256ull << 20;
// A reset table larger than this is not believed (8 bytes per 32 KB block: 256 GB of text).
constexpr uint64_t kMaxResetTable = 64ull << 20;
constexpr int kMaxIndexDepth = 16;
constexpr uint32_t kMaxPathLength = 512; // CHMLib's own limit
constexpr uint64_t kLzxFrame = 0x8000;   // every LZX block decompresses to 32 KB
// CHMLib reads one compressed block into a buffer of the block length plus this many bytes.
constexpr uint64_t kCompressedSlack = 6144;
// CHMLib reads the control data into a buffer of this many bytes.
constexpr uint64_t kMaxControlData = 256;
constexpr uint32_t kResetTableHeader = 0x28;

const char kControlDataPath[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char kContentPath[] = "::DataSpace/Storage/MSCompressed/Content";
const char kResetTablePath[] = "::DataSpace/Storage/MSCompressed/Transform/"
                               "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

using ReadAt = std::function<bool(uint64_t offset, size_t size, unsigned char* out)>;

// Seven bits a byte, most significant first; a set top bit means another byte follows.
bool EncInt(CByteReader& reader, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        uint8_t b = 0;
        if (!reader.U8(b))
            return false;
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return reader.Fail();
}

// A 64-bit field at a fixed offset; 0 and a failed reader when it does not fit.
uint64_t U64At(CByteReader& reader, size_t offset) {
    uint64_t value = 0;
    const size_t back = reader.Offset();
    if (!reader.Seek(offset) || !reader.U64(value) || !reader.Seek(back))
        return 0;
    return value;
}

bool SameName(const unsigned char* name, uint64_t length, const char* wanted) {
    const size_t n = std::strlen(wanted);
    if (length != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = name[i], b = static_cast<unsigned char>(wanted[i]);
        if (a >= 'A' && a <= 'Z')
            a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// One of the three objects that describe the compressed section, as a listing names it.
struct SObject {
    bool found = false;
    bool uncompressed = true; // every copy found lies in the uncompressed section
    uint64_t start = 0;
    uint64_t length = 0;
    bool consistent = true; // every copy found names the same bytes
    bool oddSpace = false;  // a copy names a section that is neither of the two
};

class CGuard {
public:
    CGuard(const ReadAt& read, uint64_t fileSize) : m_read(read), m_fileSize(fileSize) {}
    SArchiveCheck Run();

private:
    bool Fail(const char* problem) {
        m_check.problem = problem;
        return false;
    }
    bool ReadHeaders();
    bool ReadDirectory();
    const unsigned char* Chunk(int64_t number) const {
        return m_directory.get() + size_t(number) * m_chunkSize;
    }
    bool WalkListingChain();
    bool WalkIndex(int64_t chunk, int depth);
    bool CheckListingChunk(int64_t chunk);
    bool CheckCompressedSection();
    bool ControlDataOpens();
    bool CheckControlData();
    bool CheckResetTable(const SObject& content);
    void Note(const unsigned char* name, uint64_t length, uint64_t space, uint64_t start,
              uint64_t size);

    const ReadAt& m_read;
    uint64_t m_fileSize;
    SArchiveCheck m_check;
    uint64_t m_directoryOffset = 0, m_directoryLength = 0, m_dataOffset = 0;
    uint32_t m_chunkSize = 0;
    int64_t m_chunkCount = 0;
    int32_t m_indexRoot = -1, m_firstListing = -1;
    std::unique_ptr<unsigned char[]> m_directory; // every chunk
    std::vector<unsigned char> m_listingChecked;  // per chunk: its entries were checked
    std::vector<unsigned char> m_indexVisited;    // per chunk: reached through the index
    SObject m_control, m_content, m_resetTable;
};

bool CGuard::ReadHeaders() {
    unsigned char header[kFileHeaderV3] = {};
    const size_t headerSize = m_fileSize < kFileHeaderV3 ? size_t(m_fileSize) : kFileHeaderV3;
    if (headerSize < kFileHeaderV2 || !m_read(0, headerSize, header))
        return Fail("file header cut");
    CByteReader file(header, headerSize);
    const uint32_t version = file.U32At(4);
    const uint32_t headerLength = file.U32At(8);
    m_directoryOffset = U64At(file, 0x48);
    m_directoryLength = U64At(file, 0x50);
    if (std::memcmp(header, "ITSF", 4) != 0 || (version != 2 && version != 3))
        return Fail("not an archive");
    if (m_directoryOffset > m_fileSize || m_directoryLength > m_fileSize - m_directoryOffset)
        return Fail("directory past the end of the file");
    m_dataOffset = m_directoryOffset + m_directoryLength;
    if (version == 3) {
        if (headerLength < kFileHeaderV3 || headerSize < kFileHeaderV3)
            return Fail("file header cut");
        m_dataOffset = U64At(file, 0x58);
    }
    if (m_dataOffset > m_fileSize)
        return Fail("content offset past the end of the file");
    m_check.uncompressedSize = m_fileSize - m_dataOffset;

    unsigned char dir[kDirectoryHeader];
    if (m_directoryLength < kDirectoryHeader || !m_read(m_directoryOffset, kDirectoryHeader, dir))
        return Fail("directory header cut");
    CByteReader directory(dir, sizeof dir);
    if (std::memcmp(dir, "ITSP", 4) != 0 || directory.U32At(4) != 1 ||
        directory.U32At(8) != kDirectoryHeader)
        return Fail("directory header malformed");
    m_chunkSize = directory.U32At(0x10);
    m_indexRoot = int32_t(directory.U32At(0x1C));
    m_firstListing = int32_t(directory.U32At(0x20));
    m_chunkCount = int64_t(directory.U32At(0x2C));
    // CHMLib allocates a chunk per lookup and reads chunk headers from it.
    if (m_chunkSize <= kListingHeader || m_chunkSize > kMaxChunkSize)
        return Fail("chunk size");
    const uint64_t room = m_directoryLength - kDirectoryHeader;
    if (m_chunkCount <= 0 || uint64_t(m_chunkCount) > room / m_chunkSize ||
        uint64_t(m_chunkCount) * m_chunkSize > kMaxDirectory)
        return Fail("chunks past the directory");
    return true;
}

bool CGuard::ReadDirectory() {
    const size_t size = size_t(m_chunkCount) * m_chunkSize;
    m_directory.reset(new (std::nothrow) unsigned char[size]);
    if (!m_directory || !m_read(m_directoryOffset + kDirectoryHeader, size, m_directory.get()))
        return Fail("directory unreadable");
    m_listingChecked.assign(size_t(m_chunkCount), 0);
    m_indexVisited.assign(size_t(m_chunkCount), 0);
    return true;
}

void CGuard::Note(const unsigned char* name, uint64_t length, uint64_t space, uint64_t start,
                  uint64_t size) {
    SObject* object = nullptr;
    if (SameName(name, length, kControlDataPath))
        object = &m_control;
    else if (SameName(name, length, kContentPath))
        object = &m_content;
    else if (SameName(name, length, kResetTablePath))
        object = &m_resetTable;
    if (!object)
        return;
    if (object->found && (object->start != start || object->length != size))
        object->consistent = false;
    object->found = true;
    object->uncompressed = object->uncompressed && space == 0;
    object->oddSpace = object->oddSpace || space > 1;
    object->start = start;
    object->length = size;
}

// Every entry CHMLib would parse in a listing chunk lies inside the chunk; the names of the
// compressed section's objects are noted.
bool CGuard::CheckListingChunk(int64_t chunk) {
    if (m_listingChecked[size_t(chunk)])
        return true;
    m_listingChecked[size_t(chunk)] = 1;
    CByteReader header(Chunk(chunk), m_chunkSize);
    const uint32_t freeSpace = header.U32At(4);
    if (freeSpace > m_chunkSize - kListingHeader)
        return Fail("listing free space");
    // Entries run from behind the header to the free space; each must end inside that room.
    CByteReader entries(Chunk(chunk), m_chunkSize - freeSpace);
    entries.Skip(kListingHeader);
    while (!entries.AtEnd()) {
        uint64_t nameLength = 0, space = 0, start = 0, length = 0;
        const uint8_t* name = nullptr;
        if (!EncInt(entries, nameLength) || nameLength > kMaxPathLength ||
            !entries.Bytes(size_t(nameLength), name) || !EncInt(entries, space) ||
            !EncInt(entries, start) || !EncInt(entries, length))
            return Fail("listing entry malformed");
        Note(name, nameLength, space, start, length);
    }
    return true;
}

// The chain CHMLib enumerates: from the first listing chunk along each chunk's next number to
// -1, every chunk a listing chunk of the directory, none twice.
bool CGuard::WalkListingChain() {
    std::vector<unsigned char> seen(size_t(m_chunkCount), 0);
    int64_t chunk = m_firstListing;
    while (chunk != -1) {
        if (chunk < 0 || chunk >= m_chunkCount)
            return Fail("listing chunk out of range");
        if (seen[size_t(chunk)])
            return Fail("listing chain loops");
        seen[size_t(chunk)] = 1;
        const unsigned char* data = Chunk(chunk);
        if (std::memcmp(data, "PMGL", 4) != 0)
            return Fail("listing chain reaches another chunk kind");
        if (!CheckListingChunk(chunk))
            return false;
        chunk = int32_t(CByteReader(data, m_chunkSize).U32At(16));
    }
    // The chunks in front of the first one (listed by the book itself) are read as well.
    for (int64_t c = 0; c < m_firstListing && c < m_chunkCount; ++c) {
        if (std::memcmp(Chunk(c), "PMGL", 4) == 0 && !seen[size_t(c)] && !CheckListingChunk(c))
            return false;
    }
    return true;
}

// The tree CHMLib descends to resolve a name: every child a chunk of the directory, no chunk
// reached twice, the depth bounded.
bool CGuard::WalkIndex(int64_t chunk, int depth) {
    if (chunk < 0 || chunk >= m_chunkCount)
        return Fail("index child out of range");
    if (depth > kMaxIndexDepth)
        return Fail("index too deep");
    const unsigned char* data = Chunk(chunk);
    if (std::memcmp(data, "PMGL", 4) == 0)
        return CheckListingChunk(chunk);
    if (std::memcmp(data, "PMGI", 4) != 0)
        return true; // CHMLib gives up on such a chunk
    if (m_indexVisited[size_t(chunk)])
        return Fail("index chunk reached twice");
    m_indexVisited[size_t(chunk)] = 1;
    const uint32_t freeSpace = CByteReader(data, m_chunkSize).U32At(4);
    if (freeSpace > m_chunkSize - kIndexHeader)
        return Fail("index free space");
    CByteReader entries(data, m_chunkSize - freeSpace);
    entries.Skip(kIndexHeader);
    while (!entries.AtEnd()) {
        uint64_t nameLength = 0, child = 0;
        if (!EncInt(entries, nameLength) || nameLength > kMaxPathLength ||
            !entries.Skip(size_t(nameLength)) || !EncInt(entries, child) ||
            child > uint64_t(INT32_MAX))
            return Fail("index entry malformed");
        if (!WalkIndex(int64_t(child), depth + 1))
            return false;
    }
    return true;
}

// What chm_open itself does with the control data, whatever else is wrong: it copies the
// object into a small buffer and divides by half its window size.
bool CGuard::ControlDataOpens() {
    if (m_control.length > kMaxControlData)
        return Fail("control data too long");
    if (m_control.length < 0x18 || m_control.start > m_check.uncompressedSize ||
        m_control.length > m_check.uncompressedSize - m_control.start)
        return true; // CHMLib cannot read it either and leaves the section alone
    unsigned char data[kMaxControlData];
    if (!m_read(m_dataOffset + m_control.start, size_t(m_control.length), data))
        return true;
    CByteReader control(data, size_t(m_control.length));
    const uint32_t version = control.U32At(8);
    uint32_t windowSize = control.U32At(0x10);
    if (version == 2)
        windowSize *= 0x8000u;
    if (windowSize < 2)
        return Fail("control data window size");
    return true;
}

bool CGuard::CheckControlData() {
    unsigned char data[kMaxControlData];
    if (m_control.length < 0x18 || m_control.length > kMaxControlData ||
        m_control.start > m_check.uncompressedSize ||
        m_control.length > m_check.uncompressedSize - m_control.start ||
        !m_read(m_dataOffset + m_control.start, size_t(m_control.length), data))
        return Fail("control data");
    CByteReader control(data, size_t(m_control.length));
    const uint32_t version = control.U32At(8);
    uint32_t resetInterval = control.U32At(0x0C);
    uint32_t windowSize = control.U32At(0x10);
    const uint32_t windowsPerReset = control.U32At(0x14);
    // CHMLib counts both in 32 KB units from version 2 on, in 32 bits.
    if (version == 2) {
        resetInterval *= 0x8000u;
        windowSize *= 0x8000u;
    }
    if (std::memcmp(data + 4, "LZXC", 4) != 0 || (version != 1 && version != 2))
        return Fail("control data kind");
    // LZX windows are 32 KB to 2 MB, powers of two.
    if ((windowSize & (windowSize - 1)) != 0 || windowSize < (1u << 15) || windowSize > (1u << 21))
        return Fail("control data window size");
    const uint32_t half = windowSize / 2;
    if (resetInterval == 0 || windowsPerReset == 0 || resetInterval % half != 0)
        return Fail("control data reset interval");
    // Blocks between two resets, as CHMLib counts them (in 32 bits); it divides by it.
    const uint64_t blocks = uint64_t(resetInterval / half) * windowsPerReset;
    if (blocks == 0 || blocks > UINT32_MAX)
        return Fail("control data reset interval");
    return true;
}

bool CGuard::CheckResetTable(const SObject& content) {
    const SObject& table = m_resetTable;
    if (table.length < kResetTableHeader || table.length > kMaxResetTable ||
        table.start > m_check.uncompressedSize ||
        table.length > m_check.uncompressedSize - table.start)
        return Fail("reset table");
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[table.length]);
    if (!data || !m_read(m_dataOffset + table.start, size_t(table.length), data.get()))
        return Fail("reset table");
    CByteReader t(data.get(), size_t(table.length));
    const uint32_t version = t.U32At(0);
    const uint64_t blocks = t.U32At(4);
    const uint32_t entrySize = t.U32At(8);
    const uint64_t entries = t.U32At(12);
    const uint64_t uncompressed = U64At(t, 0x10);
    const uint64_t compressed = U64At(t, 0x18);
    const uint64_t blockLength = U64At(t, 0x20);
    if (version != 2 || entrySize != 8 || blockLength != kLzxFrame)
        return Fail("reset table kind");
    if (entries > table.length || blocks > (table.length - entries) / 8)
        return Fail("reset table entries past the table");
    // The blocks cover the decompressed length; compilers may add one closing entry that holds
    // the compressed length.
    const uint64_t needed = uncompressed / kLzxFrame + (uncompressed % kLzxFrame != 0);
    if (blocks < needed || blocks > needed + 1)
        return Fail("reset table lengths");
    if (compressed > content.length || (needed > 0 && compressed == 0))
        return Fail("reset table compressed length");
    uint64_t previous = 0;
    for (uint64_t i = 0; i < blocks; ++i) {
        const uint64_t at = U64At(t, size_t(entries + i * 8));
        if (i == 0 ? at != 0 : at <= previous)
            return Fail("reset table entries out of order");
        // A block that holds bytes starts inside the section; the closing entry is its end.
        if (i < needed ? at >= compressed : at > compressed)
            return Fail("reset table entry past the section");
        // CHMLib reads a block's compressed bytes into block length + 6144 bytes.
        const uint64_t next = i + 1 < blocks ? U64At(t, size_t(entries + (i + 1) * 8)) : compressed;
        if (next > at && next - at > blockLength + kCompressedSlack)
            return Fail("reset table block too long");
        previous = at;
    }
    m_check.compressedSize = uncompressed;
    return true;
}

bool CGuard::CheckCompressedSection() {
    // CHMLib reads a compressed section only when all three objects lie uncompressed.
    const bool present = m_control.found && m_content.found && m_resetTable.found;
    if (!present)
        return true;
    // chm_open reads the three objects unless one lies in the compressed section; from any
    // other section it would read them as compressed before it can decompress anything. Copies
    // that disagree could give CHMLib either one.
    if (m_control.oddSpace || m_content.oddSpace || m_resetTable.oddSpace ||
        !m_control.consistent || (m_control.uncompressed && !ControlDataOpens())) {
        m_check.openable = false;
        return false;
    }
    if (!m_control.uncompressed || !m_content.uncompressed || !m_resetTable.uncompressed ||
        !m_control.consistent || !m_content.consistent || !m_resetTable.consistent)
        return Fail("compressed section objects");
    if (m_content.start > m_check.uncompressedSize ||
        m_content.length > m_check.uncompressedSize - m_content.start)
        return Fail("compressed content past the end of the file");
    return CheckControlData() && CheckResetTable(m_content);
}

SArchiveCheck CGuard::Run() {
    if (!ReadHeaders() || !ReadDirectory() || !WalkListingChain())
        return m_check;
    const int64_t root = m_indexRoot <= -1 ? m_firstListing : m_indexRoot;
    if (!WalkIndex(root, 0))
        return m_check;
    m_check.openable = true;
    m_check.compressedReadable = CheckCompressedSection();
    if (!m_check.compressedReadable)
        m_check.compressedSize = 0;
    return m_check;
}

} // namespace

SArchiveCheck CheckArchive(const char* file, size_t size) {
    const ReadAt read = [file, size](uint64_t offset, size_t n, unsigned char* out) {
        if (offset > size || n > size - offset)
            return false;
        std::memcpy(out, file + offset, n);
        return true;
    };
    return CGuard(read, size).Run();
}

SArchiveCheck CheckArchive(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return SArchiveCheck{false, false, 0, 0, "cannot be read"};
    const qint64 size = file.size();
    const ReadAt read = [&file, size](uint64_t offset, size_t n, unsigned char* out) {
        if (size < 0 || offset > uint64_t(size) || n > uint64_t(size) - offset ||
            !file.seek(qint64(offset)))
            return false;
        return file.read(reinterpret_cast<char*>(out), qint64(n)) == qint64(n);
    };
    return CGuard(read, size > 0 ? uint64_t(size) : 0).Run();
}
