#include "search/FullTextIndex.h"

#include "book/ChmBook.h"
#include "platform/AppServices.h"
#include "platform/ByteReader.h"
#include "platform/CodePage.h"
#include "platform/StringTable.h"
#include "search/BitReader.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* kObjectPaths[kIndexObjectCount] = {"/$FIftiMain", "/#TOPICS", "/#STRINGS",
                                                         "/#URLTBL", "/#URLSTR"};
constexpr uint64_t kTextLimit = 1024;

int Slot(EIndexObject object) {
    return static_cast<int>(object);
}

// Where the fields of the index sit. Header of "/$FIftiMain":
constexpr size_t kHeaderRootOffset = 0x14; // 4 bytes: offset of the B-tree's root node
constexpr size_t kHeaderTreeDepth = 0x18;  // 2 bytes: levels, the leaves included
// One byte each: scale and root of the topic numbers, of the location-code counts and of the
// location codes.
constexpr size_t kHeaderTopicScale = 0x1E;
constexpr size_t kHeaderTopicRoot = 0x1F;
constexpr size_t kHeaderCountScale = 0x20;
constexpr size_t kHeaderCountRoot = 0x21;
constexpr size_t kHeaderLocationScale = 0x22;
constexpr size_t kHeaderLocationRoot = 0x23;
constexpr size_t kHeaderNodeLength = 0x2E; // 4 bytes: length of every index and leaf node
// An index node: its free bytes (2), then entries. A leaf node: the next leaf's offset (4), two
// unused bytes, its free bytes (2), then entries. The entries of both hold, behind their word, an
// offset (4) followed by two unused bytes.
constexpr size_t kIndexNodeEntries = 2;
constexpr size_t kLeafUnused = 2;
constexpr size_t kLeafNodeEntries = 8;
constexpr size_t kUnusedBehindOffset = 2;
// "/#TOPICS" records: the title's offset in "/#STRINGS" at byte 4, the offset of the topic's
// "/#URLTBL" record at byte 8.
constexpr uint64_t kTopicRecordSize = 16;
constexpr size_t kTopicTitle = 4;
constexpr size_t kTopicUrlRecord = 8;
// "/#URLTBL" records: the offset of the topic's "/#URLSTR" record at byte 8.
constexpr size_t kUrlRecordSize = 12;
constexpr size_t kUrlRecordUrlString = 8;
// "/#URLSTR" records: the URL text begins 8 bytes in.
constexpr uint64_t kUrlStringText = 8;

// A variable-length integer (ReadVarInt) at the reader's cursor.
bool ReadVarInt(CByteReader& reader, uint32_t& value) {
    size_t used = 0;
    return ::ReadVarInt(reader.Here(), reader.Left(), value, used) && reader.Skip(used);
}

// A buffer whose size a book decides; null after OutOfMemoryExit has been asked for.
std::unique_ptr<uint8_t[]> AllocateBookSized(uint64_t size) {
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer)
        AppServices().OutOfMemoryExit();
    return buffer;
}

// True when every byte is below 0x80; such bytes mean the same character in every code page a
// book can name, so they need no converter. Eight bytes at a time.
bool IsAscii(const uint8_t* text, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, text + i, sizeof chunk);
        if (chunk & 0x8080808080808080ull)
            return false;
    }
    uint8_t rest = 0;
    for (; i < size; ++i)
        rest |= text[i];
    return rest < 0x80;
}

// The order the tree's words are sorted in: unsigned bytes, a word before the words it begins.
int CompareBytes(QByteArrayView a, QByteArrayView b) {
    const qsizetype common = std::min(a.size(), b.size());
    const int order = common > 0 ? std::memcmp(a.data(), b.data(), size_t(common)) : 0;
    if (order != 0)
        return order;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool StartsWith(QByteArrayView word, QByteArrayView prefix) {
    return word.size() >= prefix.size() &&
           (prefix.isEmpty() ||
            std::memcmp(word.data(), prefix.data(), size_t(prefix.size())) == 0);
}

// A text of at most 1024 bytes that ends at its first NUL: the first return value bytes of text
// are valid; 0 when nothing could be read.
uint64_t ReadText(IIndexObjects& objects, EIndexObject object, uint64_t offset,
                  char (&text)[1025]) {
    const uint64_t size = std::min(
        objects.Read(object, reinterpret_cast<uint8_t*>(text), offset, kTextLimit), kTextLimit);
    text[size] = '\0';
    return size;
}

} // namespace

const char* IndexObjectPath(EIndexObject object) {
    return kObjectPaths[Slot(object)];
}

bool CChmIndexObjects::Resolve(EIndexObject object) {
    const int slot = Slot(object);
    const char* path = kObjectPaths[slot];
    m_resolved[slot] = m_book ? m_book->FindObject(path, m_objects[slot])
                              : CChmBook::FindObject(m_archive, path, m_objects[slot]);
    return m_resolved[slot];
}

uint64_t CChmIndexObjects::Length(EIndexObject object) const {
    const int slot = Slot(object);
    return m_resolved[slot] ? m_objects[slot].length : 0;
}

uint64_t CChmIndexObjects::Read(EIndexObject object, uint8_t* buffer, uint64_t offset,
                                uint64_t size) {
    const int slot = Slot(object);
    if (!m_resolved[slot])
        return 0;
    return m_book ? m_book->ReadObject(m_objects[slot], buffer, offset, size)
                  : CChmBook::ReadObject(m_archive, m_objects[slot], buffer, offset, size);
}

CFullTextIndex::CFullTextIndex(const CChmBook& book)
    : CFullTextIndex(std::make_unique<CChmIndexObjects>(book), book.CodePage()) {}

CFullTextIndex::CFullTextIndex(chmFile* archive, const CCodePage& codePage)
    : CFullTextIndex(std::make_unique<CChmIndexObjects>(archive), codePage) {}

CFullTextIndex::CFullTextIndex(std::unique_ptr<IIndexObjects> objects, const CCodePage& codePage)
    : m_objects(std::move(objects)), m_codePage(codePage) {}

CFullTextIndex::~CFullTextIndex() = default;

// Reads the word part of a node entry (L, P, L - 1 bytes of text) at the cursor and rebuilds the
// word in place from the word read before it. False when the entry is malformed or runs past the
// node's end.
bool CFullTextIndex::ReadEntryWord(CByteReader& node, EntryWord& word) const {
    uint8_t length = 0, shared = 0;
    if (!node.U8(length) || !node.U8(shared) || length == 0 || shared > word.length)
        return false;
    const size_t textLength = length - 1u;
    const uint8_t* text;
    if (!node.Bytes(textLength, text))
        return false;
    // P counts bytes, and the bytes taken over may end inside a multi-byte character: the word
    // stays in the code page's bytes. 255 + 254 bytes always fit.
    std::memcpy(word.text + shared, text, textLength);
    word.length = int(shared + textLength);
    return true;
}

QString CFullTextIndex::ToWide(const char* text, size_t size) const {
    if (IsAscii(reinterpret_cast<const uint8_t*>(text), size))
        return QString::fromLatin1(text, qsizetype(size));
    return m_codePage.ToWide(text, qsizetype(size));
}

QString CFullTextIndex::UrlToWide(const char* url, size_t size) const {
    if (IsAscii(reinterpret_cast<const uint8_t*>(url), size))
        return QString::fromLatin1(url, qsizetype(size));
    return m_codePage.NameToWide(QByteArray(url, qsizetype(size)));
}

uint8_t* CFullTextIndex::NodeBuffer() {
    if (NodeLimit() == 0)
        return nullptr;
    const uint32_t nodeLength = NodeLength();
    if (!m_node || m_nodeSize != nodeLength) {
        m_node = AllocateBookSized(nodeLength);
        m_nodeSize = m_node ? nodeLength : 0;
    }
    return m_node.get();
}

uint32_t CFullTextIndex::RootOffset() const {
    return CByteReader(m_header, kHeaderSize).U32At(kHeaderRootOffset);
}
uint16_t CFullTextIndex::TreeDepth() const {
    return CByteReader(m_header, kHeaderSize).U16At(kHeaderTreeDepth);
}
uint32_t CFullTextIndex::NodeLength() const {
    return CByteReader(m_header, kHeaderSize).U32At(kHeaderNodeLength);
}

bool CFullTextIndex::Open() {
    m_bOpen = false;
    m_node.reset();
    m_nodeSize = 0;
    for (int slot = 0; slot < kIndexObjectCount; ++slot) {
        if (!m_objects->Resolve(static_cast<EIndexObject>(slot)))
            return false;
    }
    std::memset(m_header, 0, sizeof m_header);
    if (m_objects->Read(EIndexObject::Main, m_header, 0, kHeaderSize) == 0)
        return false;
    CByteReader header(m_header, kHeaderSize);
    m_topicScale = header.U8At(kHeaderTopicScale);
    m_topicRoot = header.U8At(kHeaderTopicRoot);
    m_countScale = header.U8At(kHeaderCountScale);
    m_countRoot = header.U8At(kHeaderCountRoot);
    m_locationScale = header.U8At(kHeaderLocationScale);
    m_locationRoot = header.U8At(kHeaderLocationRoot);
    m_bOpen = m_topicScale == 2 && m_countScale == 2 && m_locationScale == 2;
    return m_bOpen;
}

// The number of nodes that fit into the main object: no real descent or leaf chain is longer, so
// it bounds both on malformed data. 0 when the node length cannot be real.
uint64_t CFullTextIndex::NodeLimit() const {
    const uint64_t nodeLength = NodeLength();
    const uint64_t mainLength = m_objects->Length(EIndexObject::Main);
    if (nodeLength < 8 || nodeLength > mainLength)
        return 0;
    return mainLength / nodeLength;
}

uint64_t CFullTextIndex::FindLeaf(const QString& word) {
    QByteArray bytes;
    if (!m_codePage.ToNarrowExactly(word, bytes))
        return 0;
    return FindLeaf(QByteArrayView(bytes));
}

uint64_t CFullTextIndex::FindLeaf(QByteArrayView word) {
    EntryWord entryWord;
    bool afterAll = false;
    return FindLeaf(word, entryWord, afterAll);
}

uint64_t CFullTextIndex::FindLeaf(QByteArrayView word, EntryWord& entryWord, bool& afterAll) {
    afterAll = false;
    if (!m_bOpen)
        return 0;
    const uint16_t depth = TreeDepth();
    const uint64_t nodeLimit = NodeLimit();
    if (depth == 0 || nodeLimit == 0 || depth > nodeLimit)
        return 0;
    uint64_t current = RootOffset();
    if (depth == 1)
        return current;

    const uint32_t nodeLength = NodeLength();
    uint8_t* node = NodeBuffer();
    if (!node)
        return 0;
    uint64_t previous = 0;
    entryWord.length = 0;
    for (unsigned level = 1; level < depth; ++level) {
        if (current == previous)
            return 0;
        previous = current;
        const uint64_t size = m_objects->Read(EIndexObject::Main, node, current, nodeLength);
        CByteReader reader(node, size_t(size));
        uint16_t freeBytes = 0;
        if (!reader.U16(freeBytes) || freeBytes > nodeLength - kIndexNodeEntries)
            return 0;
        const size_t end = nodeLength - freeBytes;
        bool descended = false;
        while (reader.Offset() < end) {
            uint32_t child = 0;
            if (!ReadEntryWord(reader, entryWord) || !reader.U32(child) ||
                !reader.Skip(kUnusedBehindOffset))
                return 0;
            if (CompareBytes(word, entryWord.View()) <= 0) {
                current = child;
                descended = true;
                break;
            }
        }
        if (!descended) {
            // Each entry holds the last word under its child: past the last entry the word
            // is in no leaf at all.
            afterAll = reader.Offset() == end && entryWord.length > 0;
            return 0;
        }
    }
    return current == previous ? 0 : current;
}

int CFullTextIndex::Search(const QString& word, bool similar, bool titlesOnly,
                           SearchResults& results) {
    switch (Find(word, similar, titlesOnly, results)) {
    case ESearchResult::kFound:
        return 1;
    case ESearchResult::kNotFound:
        return 0;
    case ESearchResult::kIndexError:
        break;
    }
    return -1;
}

ESearchResult CFullTextIndex::Find(const QString& word, bool similar, bool titlesOnly,
                                   SearchResults& results) {
    if (word.isEmpty())
        return ESearchResult::kNotFound;
    if (!m_bOpen)
        return ESearchResult::kIndexError;
    uint64_t leavesLeft = NodeLimit();
    if (leavesLeft == 0)
        return ESearchResult::kIndexError;
    const uint32_t nodeLength = NodeLength();
    uint8_t* node = NodeBuffer();
    if (!node)
        return ESearchResult::kIndexError;
    // The index's words are bytes of the book's code page; a word with a character the code page
    // lacks cannot be one of them.
    QByteArray bytes;
    if (!m_codePage.ToNarrowExactly(word, bytes))
        return ESearchResult::kNotFound;
    const QByteArrayView searched(bytes);
    EntryWord entryWord;
    bool afterAll = false;
    uint64_t leaf = FindLeaf(searched, entryWord, afterAll);
    if (leaf == 0)
        return afterAll ? ESearchResult::kNotFound : ESearchResult::kIndexError;

    const qsizetype wordLength = searched.size();
    bool found = false;
    bool collectFailed = false;
    // Each location block is decoded once per search: a damaged index can name one block from
    // every entry of its leaves, and decoding it again would add nothing but time.
    QSet<quint64> blocksDecoded;
    const auto collect = [&](uint32_t topicCount, uint32_t blockOffset, uint32_t blockLength) {
        const quint64 key = quint64(blockOffset) << 32 | blockLength;
        if (blocksDecoded.contains(key))
            return true;
        blocksDecoded.insert(key);
        return CollectTopics(topicCount, blockOffset, blockLength, results);
    };
    entryWord.length = 0;
    for (;;) {
        // A chain longer than the object can hold leaves goes round in a loop.
        if (leavesLeft-- == 0)
            return ESearchResult::kIndexError;
        const uint64_t size = m_objects->Read(EIndexObject::Main, node, leaf, nodeLength);
        CByteReader reader(node, size_t(size));
        uint32_t nextLeaf = 0;
        uint16_t freeBytes = 0;
        if (!reader.U32(nextLeaf) || !reader.Skip(kLeafUnused) || !reader.U16(freeBytes) ||
            freeBytes > nodeLength - kLeafNodeEntries)
            return ESearchResult::kIndexError;
        const size_t end = nodeLength - freeBytes;
        while (reader.Offset() < end) {
            uint8_t context = 0;
            uint32_t topicCount = 0, blockOffset = 0, blockLength = 0;
            if (!ReadEntryWord(reader, entryWord) || !reader.U8(context) ||
                !ReadVarInt(reader, topicCount) || !reader.U32(blockOffset) ||
                !reader.Skip(kUnusedBehindOffset) || !ReadVarInt(reader, blockLength))
                return ESearchResult::kIndexError;

            if (titlesOnly && context == 0)
                continue;
            if (!similar) {
                // A word can have a title entry and a text entry, one after the other: both
                // count, so a word in the text of topics is found also where it is in a title.
                const int order = CompareBytes(searched, entryWord.View());
                if (order == 0) {
                    found = true;
                    if (!collect(topicCount, blockOffset, blockLength))
                        collectFailed = true;
                } else if (found || order < 0) {
                    return found && !collectFailed ? ESearchResult::kFound
                                                   : ESearchResult::kNotFound;
                }
            } else if (StartsWith(entryWord.View(), searched)) {
                found = true;
                collect(topicCount, blockOffset, blockLength);
            } else if (CompareBytes(searched, entryWord.View().first(std::min(
                                                  wordLength, qsizetype(entryWord.length)))) < 0) {
                break;
            }
            if (results.size() >= kMaxSearchResults)
                break;
        }
        // The matching words may go on in the next leaf. Once the map is full no later word can
        // change it.
        const bool wordsGoOn = similar ? StartsWith(entryWord.View(), searched)
                                       : CompareBytes(searched, entryWord.View()) == 0;
        if (results.size() >= kMaxSearchResults || nextLeaf == 0 || !wordsGoOn)
            return found && !(collectFailed && !similar) ? ESearchResult::kFound
                                                         : ESearchResult::kNotFound;
        leaf = nextLeaf;
    }
}

bool CFullTextIndex::CollectTopics(uint32_t topicCount, uint32_t blockOffset, uint32_t blockLength,
                                   SearchResults& results) {
    if (!m_bOpen)
        return false;
    // A block that does not fit into the main object cannot be real; it is not allocated.
    const uint64_t mainLength = m_objects->Length(EIndexObject::Main);
    if (blockLength == 0 || blockOffset >= mainLength || blockLength > mainLength - blockOffset)
        return false;
    std::unique_ptr<uint8_t[]> largeBlock;
    uint8_t* block = nullptr;
    if (blockLength <= kKeptBlockSize) {
        if (!m_block)
            m_block = AllocateBookSized(kKeptBlockSize);
        block = m_block.get();
    } else {
        largeBlock = AllocateBookSized(blockLength);
        block = largeBlock.get();
    }
    if (!block)
        return false;
    const uint64_t size = m_objects->Read(EIndexObject::Main, block, blockOffset, blockLength);
    if (size == 0)
        return false;
    if (topicCount == 0)
        return true;

    BitPosition pos;
    uint64_t topic = 0;
    char title[kTextLimit + 1];
    char url[kTextLimit + 1];
    for (uint32_t record = 0; record < topicCount; ++record) {
        if (pos.bit != 7) {
            ++pos.byte;
            pos.bit = 7;
        }
        uint64_t difference = 0;
        if (!ReadScaledInt(block, size, pos, m_topicScale, m_topicRoot, difference))
            return false;
        topic += difference;
        if (topic > UINT64_MAX / kTopicRecordSize)
            return false;

        uint8_t topicRecord[kTopicRecordSize] = {};
        if (m_objects->Read(EIndexObject::Topics, topicRecord, topic * kTopicRecordSize,
                            sizeof topicRecord) == 0)
            return false;
        CByteReader topicFields(topicRecord, sizeof topicRecord);
        const uint64_t titleSize =
            ReadText(*m_objects, EIndexObject::Strings, topicFields.U32At(kTopicTitle), title);

        uint8_t urlRecord[kUrlRecordSize] = {};
        if (m_objects->Read(EIndexObject::UrlTable, urlRecord, topicFields.U32At(kTopicUrlRecord),
                            sizeof urlRecord) == 0)
            return false;
        const uint64_t urlString =
            CByteReader(urlRecord, sizeof urlRecord).U32At(kUrlRecordUrlString);
        const uint64_t urlSize =
            ReadText(*m_objects, EIndexObject::UrlStrings, urlString + kUrlStringText, url);
        if (urlSize == 0)
            return false;

        // Texts are turned into wide text only for a topic that is listed.
        const size_t urlLength = strnlen(url, urlSize);
        if (urlLength != 0) {
            const QString titleText = titleSize == 0
                                          ? QString::fromLatin1(StringTable::kUntitledText)
                                          : ToWide(title, strnlen(title, titleSize));
            if (!titleText.isEmpty()) {
                if (results.size() >= kMaxSearchResults)
                    return true;
                // A URL names an archive entry, and archives store names in UTF-8.
                results.insert(UrlToWide(url, urlLength), titleText);
            }
        }

        uint64_t codes = 0;
        if (!ReadScaledInt(block, size, pos, m_countScale, m_countRoot, codes))
            return false;
        for (uint64_t code = 0; code < codes; ++code) {
            uint64_t location = 0;
            if (!ReadScaledInt(block, size, pos, m_locationScale, m_locationRoot, location))
                return false;
        }
    }
    return true;
}
