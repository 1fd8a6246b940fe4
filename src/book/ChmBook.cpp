#include "book/ChmBook.h"

#include "book/ArchiveDirectory.h"
#include "book/ArchiveGuard.h"
#include "book/ArrivingText.h"
#include "platform/AppServices.h"
#include "platform/ByteReader.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "platform/LargeBlock.h"
#include "platform/StringTable.h"

#include <QFile>

#include <chm_lib.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {

const char kSystemPath[] = "/#SYSTEM";

// The system file begins with its version, then holds its records.
constexpr size_t kSystemVersionSize = 4;
enum ESystemCode : uint16_t {
    kSystemDefaultTopic = 2,
    kSystemTitle = 3,
    kSystemLanguage = 4,
};

bool EndsWith(const QByteArray& text, const char (&suffix)[5]) {
    return text.size() >= 4 && std::memcmp(text.constData() + text.size() - 4, suffix, 4) == 0;
}

// The part behind the last "/", or the whole path when it has none.
QByteArray BaseName(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Plain byte order, with a prefix before its extensions.
bool ByteOrderLess(const QByteArray& a, const QByteArray& b) {
    const int order =
        std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return order < 0 || (order == 0 && a.size() < b.size());
}

// Calls visit(code, data, length) for each whole record of a system file: a 4-byte version,
// then records of a 16-bit code, a 16-bit length and that many bytes. A record cut by the end of
// the data ends the walk.
template <typename Visit> void WalkSystemRecords(const ReadBuffer& buffer, Visit visit) {
    CByteReader reader(buffer.data.get(), size_t(buffer.size));
    uint16_t code, length;
    const uint8_t* data;
    reader.Skip(kSystemVersionSize);
    while (reader.U16(code) && reader.U16(length) && reader.Bytes(length, data))
        visit(code, data, qsizetype(length));
}

void FillUnitInfo(const ChmEntry& entry, chmUnitInfo& unit) {
    std::memset(&unit, 0, sizeof unit);
    unit.start = entry.start;
    unit.length = entry.length;
    unit.space = entry.space;
    const size_t n = std::min<size_t>(size_t(entry.path.size()), CHM_MAX_PATHLEN);
    std::memcpy(unit.path, entry.path.constData(), n);
}

// Reads the entry into data slice by slice and tells arriving after each. A failed read leaves a
// zero where the text stopped. True when the whole entry was read.
bool ReadSlices(chmFile* archive, chmUnitInfo unit, char* data, uint64_t slice,
                CArrivingText& arriving) {
    const uint64_t length = unit.length;
    uint64_t done = 0;
    while (done < length && !arriving.Stopped()) {
        const uint64_t count = std::min(slice, length - done);
        if (chm_retrieve_object(archive, &unit, reinterpret_cast<unsigned char*>(data) + done, done,
                                LONGINT64(count)) != LONGINT64(count))
            break;
        done += count;
        arriving.Arrived(size_t(done));
    }
    if (done < length)
        data[done] = 0;
    arriving.Ended();
    return done == length;
}

} // namespace

ContentsReading ContentsReading::ForLargeBooks() {
    ContentsReading reading;
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1)
        reading.alongsideFrom = uint64_t(1) << 20;
    return reading;
}

CChmBook::CChmBook(IContentsTree& contentsTree, std::unique_ptr<TocItemList>& itemListSlot)
    : m_contentsTree(&contentsTree), m_itemListSlot(&itemListSlot) {}

CChmBook::~CChmBook() {
    if (!m_closed)
        Close();
}

bool CChmBook::Open(const QString& path, const ContentsReading& reading) {
    // CHMLib trusts the archive's own fields: it divides by them, allocates by them and follows
    // them. A file whose headers, directory chain or index tree it cannot be trusted with never
    // reaches it; one whose compressed section is damaged opens with that section unreadable.
    const SArchiveCheck check = CheckArchive(path);
    if (!check.openable)
        return false;
    ArchiveLayout layout;
    ReadArchiveLayout(path, layout);
    m_archive = chm_open(QFile::encodeName(path).constData());
    if (!m_archive)
        return false;
    ListEntries(layout);
    // The guard read both sizes: the compressed section's is 0 when it is damaged, so every
    // read from it fails before CHMLib decompresses anything.
    m_sectionSize[0] = check.uncompressedSize;
    m_sectionSize[1] = check.compressedSize;
    // The contents' names are converted in the book's code page, so it is chosen first.
    ChooseCodePage();

    if (m_hasContents) {
        bool read = false;
        const bool parsed =
            m_contentsEntry->length >= reading.alongsideFrom
                ? ParseContentsWhileReading(std::max<uint64_t>(reading.slice, 1), read)
                : ReadThenParseContents(read);
        if (!read) {
            m_hasContents = false;
        } else if (!parsed) {
            m_hasContents = false;
            // A book without contents shows no half-built tree.
            m_contentsTree->RemoveAllItems();
            (*m_itemListSlot)->clear();
        }
    }

    // CHMLib keeps 5 decompressed blocks by default, too few for a search, which jumps between
    // five objects: 256 blocks (8 MB at the usual 32 KB, allocated only as blocks are used)
    // cover the whole index of a large book, and a search then takes milliseconds, not seconds.
    // Set only now: the contents are read once from start to end, and a large sitemap read
    // through 256 blocks would fill all of them (8 MB of fresh memory) for nothing.
    chm_set_param(m_archive, CHM_PARAM_MAX_BLOCKS_CACHED, CChmBook::kCachedBlocks);

    ExtractStyleSheets();
    if (m_systemEntry)
        ParseSystemFile();
    if (m_title.isEmpty())
        m_title = QString::fromLatin1(StringTable::kAppNameText);
    return true;
}

void CChmBook::ListEntries(const ArchiveLayout& layout) {
    // Every entry takes at least four bytes of the directory, so more cannot be real (a chunk
    // chain that loops would otherwise enumerate forever).
    const size_t limit =
        size_t((layout.headersRead ? layout.directoryLength : layout.fileSize) / 4) + 1;
    m_entryRoom = limit > m_entries.size() ? limit - m_entries.size() : 0;

    // The listing chunks in front of the first one the directory names come first, in order.
    for (const ArchiveDirectoryEntry& leading : layout.leadingEntries) {
        // The listing entry's own figures are what resolving the name through CHMLib's index
        // would give, without a walk down the index per name.
        chmUnitInfo unit;
        std::memset(&unit, 0, sizeof unit);
        std::memcpy(unit.path, leading.path.constData(), size_t(leading.path.size()));
        unit.space = leading.space > uint64_t(INT32_MAX) ? -1 : int(leading.space);
        unit.start = leading.start;
        unit.length = leading.length;
        OnEnumEntry(unit);
        m_leadingPaths.insert(leading.path);
        if (ByteOrderLess(m_lastLeadingPath, leading.path))
            m_lastLeadingPath = leading.path;
    }
    chm_enumerate(m_archive, CHM_ENUMERATE_ALL, &CChmBook::EnumerateCallback, this);
    m_leadingPaths.clear();
    m_lastLeadingPath.clear();
}

bool CChmBook::NewPathBlock(size_t need) {
    // Large enough for a few hundred paths, small enough to stay out of separate mappings.
    constexpr size_t kBlockSize = 64 * 1024;
    const size_t size = std::max(kBlockSize, need);
    char* block = new (std::nothrow) char[size];
    if (!block) {
        AppServices().OutOfMemoryExit();
        return false;
    }
    m_pathBlocks.emplace_back(block);
    m_pathFree = block;
    m_pathRoom = size;
    return true;
}

// Called for every entry of the book, so kept small enough to be inlined.
inline const char* CChmBook::StorePath(const char* path, size_t length) {
    const size_t need = length + 1;
    if (need > m_pathRoom && !NewPathBlock(need))
        return nullptr;
    char* stored = m_pathFree;
    std::memcpy(stored, path, length);
    stored[length] = 0;
    m_pathFree += need;
    m_pathRoom -= need;
    return stored;
}

int CChmBook::EnumerateCallback(chmFile*, chmUnitInfo* unit, void* context) {
    return static_cast<CChmBook*>(context)->OnEnumEntry(*unit);
}

int CChmBook::OnEnumEntry(const chmUnitInfo& unit) {
    // Every entry CHMLib reports counts, also one listed ahead already.
    if (m_entryRoom == 0)
        return CHM_ENUMERATOR_SUCCESS;
    --m_entryRoom;
    const QByteArray name =
        QByteArray::fromRawData(unit.path, qsizetype(strnlen(unit.path, CHM_MAX_PATHLEN + 1)));
    // An entry listed already is not listed again. Directories are sorted, so nearly every name
    // CHMLib enumerates lies behind all leading ones and needs no lookup.
    if (!m_leadingPaths.isEmpty() && !ByteOrderLess(m_lastLeadingPath, name) &&
        m_leadingPaths.contains(name))
        return CHM_ENUMERATOR_CONTINUE;

    const char* stored = StorePath(name.constData(), size_t(name.size()));
    if (!stored)
        return CHM_ENUMERATOR_SUCCESS;
    ChmEntry& added = m_entries.emplace_back(ChmEntry{QByteArray::fromRawData(stored, name.size()),
                                                      uint32_t(unit.length), int32_t(unit.space),
                                                      uint32_t(unit.start)});

    if (!m_hasContents && EndsWith(added.path, ".hhc")) {
        m_contentsEntry = &added;
        m_hasContents = true;
    }
    if (EndsWith(added.path, ".css"))
        m_styleSheets.push_back(StyleSheetRef{&added, BaseName(added.path)});
    if (!m_systemEntry && added.path == kSystemPath)
        m_systemEntry = &added;
    return CHM_ENUMERATOR_CONTINUE;
}

bool CChmBook::FitsItsSection(const ChmEntry& entry) const {
    return FitsItsSection(entry.space, entry.start, entry.length);
}

bool CChmBook::FitsItsSection(int32_t space, uint64_t start, uint64_t length) const {
    if (space != CHM_UNCOMPRESSED && space != CHM_COMPRESSED)
        return false;
    const uint64_t size = m_sectionSize[space];
    return length <= size && start <= size - length;
}

void CChmBook::ChooseCodePage() {
    QByteArray name = CCodePage::DefaultName();
    ReadBuffer buffer;
    if (m_systemEntry && ReadEntry(m_systemEntry, buffer, false)) {
        WalkSystemRecords(buffer, [&name](uint16_t code, const uint8_t* data, qsizetype length) {
            CByteReader record(data, size_t(length));
            uint32_t lcid;
            if (code == kSystemLanguage && record.U32(lcid))
                name = CCodePage::NameForLcid(lcid);
        });
    }
    m_codePage.SetName(name);
}

bool CChmBook::CanRead(const ChmEntry* entry) const {
    // A damaged archive can claim any length; such a claim is not allocated.
    return entry && (entry->length == 0 || (m_archive && FitsItsSection(*entry)));
}

EReadResult CChmBook::Read(const ChmEntry* entry, ReadBuffer& buffer, bool addNul) {
    if (!CanRead(entry))
        return EReadResult::kDamaged;
    const size_t size = size_t(entry->length) + (addNul ? 1 : 0);
    char* data = new (std::nothrow) char[size];
    if (!data) {
        AppServices().OutOfMemoryExit();
        return EReadResult::kOutOfMemory;
    }
    buffer.data.reset(data);
    buffer.size = qsizetype(size);
    if (addNul)
        data[entry->length] = 0;
    return Retrieve(*entry, data);
}

EReadResult CChmBook::AllocateContentsText(LargeBlockPtr<char>& text) {
    const ChmEntry* entry = m_contentsEntry;
    if (!CanRead(entry))
        return EReadResult::kDamaged;
    text.reset(static_cast<char*>(AllocateLargeBlock(size_t(entry->length) + 1)));
    if (!text) {
        AppServices().OutOfMemoryExit();
        return EReadResult::kOutOfMemory;
    }
    text.get()[entry->length] = 0;
    return EReadResult::kOk;
}

bool CChmBook::ReadThenParseContents(bool& read) {
    // A large book's sitemap runs to many megabytes, written once and parsed once from start to
    // end: in a large block it costs a few page faults instead of one every 4 KB.
    LargeBlockPtr<char> text;
    read = AllocateContentsText(text) == EReadResult::kOk &&
           Retrieve(*m_contentsEntry, text.get()) == EReadResult::kOk;
    *m_itemListSlot = std::make_unique<TocItemList>();
    return read && ParseContents(text.get());
}

bool CChmBook::ParseContentsWhileReading(uint64_t slice, bool& read) {
    LargeBlockPtr<char> text;
    read = AllocateContentsText(text) == EReadResult::kOk;
    *m_itemListSlot = std::make_unique<TocItemList>();
    if (!read)
        return false;
    // The second thread gets the archive to itself until it is joined: this one parses and does
    // not touch the archive meanwhile.
    chmUnitInfo unit;
    FillUnitInfo(*m_contentsEntry, unit);
    CArrivingText arriving;
    bool whole = false;
    std::thread reader;
    try {
        reader =
            std::thread([archive = m_archive, unit, data = text.get(), slice, &arriving, &whole] {
                whole = ReadSlices(archive, unit, data, slice, arriving);
            });
    } catch (const std::system_error&) {
        read = Retrieve(*m_contentsEntry, text.get()) == EReadResult::kOk;
        return read && ParseContents(text.get());
    }
    // The reader ends and is joined before the text goes, whatever way this function is left.
    // Left early (an exception), it is told to stop first.
    struct Joiner {
        std::thread& thread;
        CArrivingText& arriving;
        bool parseOver = false;
        ~Joiner() {
            if (!parseOver)
                arriving.Stop();
            thread.join();
        }
    };
    bool parsed = false;
    {
        Joiner joiner{reader, arriving};
        parsed = ParseContents(text.get(), arriving);
        // The read still goes to the end of the entry: only a whole read keeps the items.
        joiner.parseOver = true;
    }
    read = whole;
    // Read whole then parsed, these items would never have been added.
    if (!read && !(*m_itemListSlot)->empty()) {
        m_contentsTree->RemoveAllItems();
        (*m_itemListSlot)->clear();
    }
    return parsed;
}

EReadResult CChmBook::Retrieve(const ChmEntry& entry, char* data) {
    if (entry.length == 0)
        return EReadResult::kOk;
    chmUnitInfo unit;
    FillUnitInfo(entry, unit);
    // Only the whole entry is a success: a short read would hand out bytes never written.
    return chm_retrieve_object(m_archive, &unit, reinterpret_cast<unsigned char*>(data), 0,
                               LONGINT64(entry.length)) == LONGINT64(entry.length)
               ? EReadResult::kOk
               : EReadResult::kDamaged;
}

bool CChmBook::FindObject(const char* path, ChmObject& object) const {
    // An object claiming more than its section holds cannot be real: nothing is allocated for
    // it and nothing is read (a compressed one of a damaged section included).
    return FindObject(m_archive, path, object) &&
           FitsItsSection(object.space, object.start, object.length);
}

uint64_t CChmBook::ReadObject(const ChmObject& object, uint8_t* buffer, uint64_t offset,
                              uint64_t size) const {
    if (!FitsItsSection(object.space, object.start, object.length))
        return 0;
    return ReadObject(m_archive, object, buffer, offset, size);
}

bool CChmBook::FindObject(chmFile* archive, const char* path, ChmObject& object) {
    object = ChmObject();
    chmUnitInfo unit;
    if (!archive || chm_resolve_object(archive, path, &unit) != CHM_RESOLVE_SUCCESS)
        return false;
    object.start = unit.start;
    object.length = unit.length;
    object.space = unit.space;
    return true;
}

uint64_t CChmBook::ReadObject(chmFile* archive, const ChmObject& object, uint8_t* buffer,
                              uint64_t offset, uint64_t size) {
    if (!archive || offset >= object.length || size == 0)
        return 0;
    size = std::min<uint64_t>(size, object.length - offset);
    // CHMLib reads by position alone; the path is not needed.
    chmUnitInfo unit;
    unit.start = object.start;
    unit.length = object.length;
    unit.space = object.space;
    unit.flags = 0;
    unit.path[0] = 0;
    const LONGINT64 got = chm_retrieve_object(archive, &unit, buffer, offset, LONGINT64(size));
    return got > 0 ? uint64_t(got) : 0;
}

void CChmBook::ParseSystemFile() {
    ReadBuffer buffer;
    if (!ReadEntry(m_systemEntry, buffer, false)) {
        m_title.clear();
        return;
    }
    WalkSystemRecords(buffer, [this](uint16_t code, const uint8_t* data, qsizetype length) {
        if (code != kSystemDefaultTopic && code != kSystemTitle)
            return;
        const char* text = reinterpret_cast<const char*>(data);
        const QString value = m_codePage.ToWide(text, qsizetype(strnlen(text, size_t(length))));
        if (code == kSystemDefaultTopic)
            m_defaultTopic = value;
        else
            m_title = value;
    });
}

void CChmBook::ExtractStyleSheets() {
    if (m_styleSheets.empty()) {
        m_styleSheetsExtracted = true;
        return;
    }
    // Without a temp folder (the command-line tool only reads) there is nowhere to copy to.
    const QString tempFolder = AppServices().TempFolder();
    if (tempFolder.isEmpty())
        return;
    const QString folder = tempFolder + QLatin1Char('/');
    for (const StyleSheetRef& sheet : m_styleSheets) {
        ReadBuffer buffer;
        const bool read = ReadEntry(sheet.entry, buffer, false);
        const QString file = folder + EntryName(sheet.baseName);
        if (FileSystem().WriteFile(file, read ? buffer.data.get() : nullptr,
                                   read ? buffer.size : 0) != kFileOk)
            return;
    }
    m_styleSheetsExtracted = true;
}

void CChmBook::RemoveStyleSheets() {
    m_styleSheetsExtracted = false;
    const QString tempFolder = AppServices().TempFolder();
    if (tempFolder.isEmpty())
        return;
    const QString folder = tempFolder + QLatin1Char('/');
    for (const StyleSheetRef& sheet : m_styleSheets)
        FileSystem().DeleteFile(folder + EntryName(sheet.baseName));
}

const ChmEntry* CChmBook::FindEntry(const QString& path, bool byBaseName) const {
    if (!m_index.IsBuilt())
        m_index.Build(m_entries);
    const auto find = [this, byBaseName](const QByteArray& key) {
        return byBaseName ? m_index.FindBaseName(key) : m_index.FindPath(key);
    };
    // Archives store names in UTF-8, whatever the book's language.
    const QByteArray utf8 = path.toUtf8();
    if (const ChmEntry* entry = find(utf8))
        return entry;
    if (utf8.size() == path.size())
        return nullptr; // ASCII reads the same in every code page
    // Some compilers wrote names in the book's code page. Only an exact conversion is tried: a
    // character the code page lacks would otherwise stand for "?" or a look-alike letter.
    QByteArray narrow;
    if (!m_codePage.ToNarrowExactly(path, narrow) || narrow == utf8)
        return nullptr;
    return find(narrow);
}

QString CChmBook::EntryName(const QByteArray& path) const {
    return m_codePage.NameToWide(path);
}

void CChmBook::Close() {
    if (m_hasContents)
        m_contentsTree->RemoveAllItems();
    m_hasContents = false;
    if (m_styleSheetsExtracted)
        RemoveStyleSheets();
    m_styleSheetsExtracted = false;
    m_styleSheets.clear();
    m_index.Clear();
    m_contentsEntry = nullptr;
    m_systemEntry = nullptr;
    m_entries.clear();
    // Nothing refers to the paths any more.
    m_pathBlocks.clear();
    m_pathFree = nullptr;
    m_pathRoom = 0;
    if (m_archive) {
        chm_close(m_archive);
        m_archive = nullptr;
    }
    if (*m_itemListSlot)
        m_itemListSlot->reset();
    m_closed = true;
}
