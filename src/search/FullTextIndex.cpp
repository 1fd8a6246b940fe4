#include "search/FullTextIndex.h"

#include "book/ChmBook.h"
#include "platform/AppServices.h"
#include "platform/CodePage.h"
#include "search/BitReader.h"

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

uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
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
    m_resolved[slot] = m_archive && chm_resolve_object(m_archive, kObjectPaths[slot],
                                                       &m_units[slot]) == CHM_RESOLVE_SUCCESS;
    return m_resolved[slot];
}

uint64_t CChmIndexObjects::Length(EIndexObject object) const {
    const int slot = Slot(object);
    return m_resolved[slot] ? m_units[slot].length : 0;
}

uint64_t CChmIndexObjects::Read(EIndexObject object, uint8_t* buffer, uint64_t offset,
                                uint64_t size) {
    const int slot = Slot(object);
    if (!m_resolved[slot] || offset >= m_units[slot].length || size == 0)
        return 0;
    size = std::min<uint64_t>(size, m_units[slot].length - offset);
    const LONGINT64 got =
        chm_retrieve_object(m_archive, &m_units[slot], buffer, offset, LONGINT64(size));
    return got > 0 ? uint64_t(got) : 0;
}

CFullTextIndex::CFullTextIndex(const CChmBook& book)
    : CFullTextIndex(book.m_archive, book.CodePage()) {}

CFullTextIndex::CFullTextIndex(chmFile* archive, const CCodePage& codePage)
    : CFullTextIndex(std::make_unique<CChmIndexObjects>(archive), codePage) {}

CFullTextIndex::CFullTextIndex(std::unique_ptr<IIndexObjects> objects, const CCodePage& codePage)
    : m_objects(std::move(objects)), m_codePage(codePage) {}

CFullTextIndex::~CFullTextIndex() = default;

// Reads the word part of a node entry (L, P, L - 1 bytes of text) at pos and rebuilds the word
// in place from the word read before it. False when the entry is malformed or runs past size.
bool CFullTextIndex::ReadEntryWord(const uint8_t* node, size_t size, size_t& pos,
                                   EntryWord& word) const {
    if (pos > size || size - pos < 2)
        return false;
    const unsigned length = node[pos];
    const unsigned shared = node[pos + 1];
    if (length == 0)
        return false;
    const size_t textLength = length - 1;
    if (size - pos - 2 < textLength)
        return false;
    if (shared > unsigned(word.length))
        return false;
    const uint8_t* text = node + pos + 2;
    if (IsAscii(text, textLength)) {
        for (size_t i = 0; i < textLength; ++i)
            word.text[shared + i] = char16_t(text[i]);
        word.length = int(shared + textLength);
    } else {
        const QString wide =
            m_codePage.ToWide(reinterpret_cast<const char*>(text), qsizetype(textLength));
        if (wide.size() > kMaxWordLength - qsizetype(shared))
            return false;
        std::memcpy(word.text + shared, wide.utf16(), size_t(wide.size()) * sizeof(char16_t));
        word.length = int(shared + size_t(wide.size()));
    }
    pos += 2 + textLength;
    return true;
}

QString CFullTextIndex::ToWide(const char* text, size_t size) const {
    if (IsAscii(reinterpret_cast<const uint8_t*>(text), size))
        return QString::fromLatin1(text, qsizetype(size));
    return m_codePage.ToWide(text, qsizetype(size));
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
    return U32(m_header + 0x14);
}
uint16_t CFullTextIndex::TreeDepth() const {
    return U16(m_header + 0x18);
}
uint32_t CFullTextIndex::NodeLength() const {
    return U32(m_header + 0x2E);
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
    m_topicScale = m_header[0x1E];
    m_topicRoot = m_header[0x1F];
    m_countScale = m_header[0x20];
    m_countRoot = m_header[0x21];
    m_locationScale = m_header[0x22];
    m_locationRoot = m_header[0x23];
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
    EntryWord entryWord;
    return FindLeaf(QStringView(word), entryWord);
}

uint64_t CFullTextIndex::FindLeaf(QStringView word, EntryWord& entryWord) {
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
        if (size < 2)
            return 0;
        const uint16_t freeBytes = U16(node);
        if (freeBytes > nodeLength - 2)
            return 0;
        const size_t end = nodeLength - freeBytes;
        size_t pos = 2;
        while (pos < end) {
            if (!ReadEntryWord(node, size, pos, entryWord))
                return 0;
            if (size - pos < 6)
                return 0;
            const uint32_t child = U32(node + pos);
            pos += 6;
            if (word.compare(entryWord.View()) <= 0) {
                current = child;
                break;
            }
        }
    }
    return current == previous ? 0 : current;
}

int CFullTextIndex::Search(const QString& word, bool similar, bool titlesOnly,
                           SearchResults& results) {
    if (word.isEmpty())
        return 0;
    if (!m_bOpen)
        return -1;
    uint64_t leavesLeft = NodeLimit();
    if (leavesLeft == 0)
        return -1;
    const uint32_t nodeLength = NodeLength();
    uint8_t* node = NodeBuffer();
    if (!node)
        return -1;
    const QStringView searched(word);
    EntryWord entryWord;
    uint64_t leaf = FindLeaf(searched, entryWord);
    if (leaf == 0)
        return -1;

    const qsizetype wordLength = searched.size();
    bool found = false;
    bool collectFailed = false;
    entryWord.length = 0;
    for (;;) {
        // A chain longer than the object can hold leaves goes round in a loop.
        if (leavesLeft-- == 0)
            return -1;
        const uint64_t size = m_objects->Read(EIndexObject::Main, node, leaf, nodeLength);
        if (size < 8)
            return -1;
        const uint32_t nextLeaf = U32(node);
        const uint16_t freeBytes = U16(node + 6);
        if (freeBytes > nodeLength - 8)
            return -1;
        const size_t end = nodeLength - freeBytes;
        size_t pos = 8;
        while (pos < end) {
            if (!ReadEntryWord(node, size, pos, entryWord))
                return -1;
            if (size - pos < 1)
                return -1;
            const uint8_t context = node[pos++];
            uint32_t topicCount = 0, blockLength = 0;
            size_t used = 0;
            if (!ReadVarInt(node + pos, size - pos, topicCount, used))
                return -1;
            pos += used;
            if (size - pos < 6)
                return -1;
            const uint32_t blockOffset = U32(node + pos);
            pos += 6;
            if (!ReadVarInt(node + pos, size - pos, blockLength, used))
                return -1;
            pos += used;

            if (titlesOnly && context == 0)
                continue;
            if (!similar) {
                // A word can have a title entry and a text entry, one after the other: both
                // count, so a word in the text of topics is found also where it is in a title.
                const int order = searched.compare(entryWord.View());
                if (order == 0) {
                    found = true;
                    if (!CollectTopics(topicCount, blockOffset, blockLength, results))
                        collectFailed = true;
                } else if (found || order < 0) {
                    return found && !collectFailed ? 1 : 0;
                }
            } else if (entryWord.View().startsWith(searched)) {
                found = true;
                CollectTopics(topicCount, blockOffset, blockLength, results);
            } else if (searched.compare(entryWord.View().left(wordLength)) < 0) {
                break;
            }
            if (results.size() >= kMaxSearchResults)
                break;
        }
        // The matching words may go on in the next leaf. Once the map is full no later word can
        // change it.
        const bool wordsGoOn = similar ? entryWord.View().startsWith(searched)
                                       : searched.compare(entryWord.View()) == 0;
        if (results.size() >= kMaxSearchResults || nextLeaf == 0 || !wordsGoOn)
            return found && !(collectFailed && !similar) ? 1 : 0;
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
        if (topic > UINT64_MAX / 16)
            return false;

        uint8_t topicRecord[16] = {};
        if (m_objects->Read(EIndexObject::Topics, topicRecord, topic * 16, sizeof topicRecord) == 0)
            return false;
        const uint64_t titleSize =
            ReadText(*m_objects, EIndexObject::Strings, U32(topicRecord + 4), title);

        uint8_t urlRecord[12] = {};
        if (m_objects->Read(EIndexObject::UrlTable, urlRecord, U32(topicRecord + 8),
                            sizeof urlRecord) == 0)
            return false;
        const uint64_t urlSize =
            ReadText(*m_objects, EIndexObject::UrlStrings, uint64_t(U32(urlRecord + 8)) + 8, url);
        if (urlSize == 0)
            return false;

        // Texts are turned into wide text only for a topic that is listed.
        const size_t urlLength = strnlen(url, urlSize);
        if (urlLength != 0) {
            const QString titleText = titleSize == 0 ? QStringLiteral("Untitled in index")
                                                     : ToWide(title, strnlen(title, titleSize));
            if (!titleText.isEmpty()) {
                if (results.size() >= kMaxSearchResults)
                    return true;
                results.insert(ToWide(url, urlLength), titleText);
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
