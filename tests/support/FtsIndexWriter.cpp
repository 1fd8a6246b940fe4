/*
 * Writes the five objects of a full-text index into byte arrays. BuildFtsIndex first sorts the
 * words and lays out the topic, title and URL tables. It then bit-packs each word's occurrences
 * into a location block after a 64-byte header in the main object. Next it packs prefix-compressed
 * leaf entries into fixed-length leaves and stacks index levels until one root remains and the
 * minimum depth is met, then patches the header. FtsIndex keeps every offset chosen so tests can
 * check or damage the bytes, CMemoryIndexObjects serves the arrays to a reader while logging its
 * calls, and AddFtsIndex copies them into an archive.
 */
#include "support/FtsIndexWriter.h"

#include "support/ChmWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the low 16 bits at at, low byte first; the two bytes must already exist, since indexing
// never grows the array.
void PutU16(QByteArray& bytes, qsizetype at, uint32_t value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

// Writes four bytes low byte first, so 0x11223344 becomes 44 33 22 11; the bytes must already
// exist.
void PutU32(QByteArray& bytes, qsizetype at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Grows by four zero bytes first so that PutU32 writes inside the array.
void AppendU32(QByteArray& bytes, uint32_t value) {
    const qsizetype at = bytes.size();
    bytes.append(4, '\0');
    PutU32(bytes, at, value);
}

// Emits 7 bits per byte, lowest group first, with the high bit set on every byte but the last: 300
// gives 0xAC 0x02, and 0 still gives one byte 0x00 because of the do-while.
QByteArray VarInt(uint32_t value) {
    QByteArray bytes;
    do {
        uint8_t group = value & 0x7F;
        value >>= 7;
        if (value)
            group |= 0x80;
        bytes.append(char(group));
    } while (value);
    return bytes;
}

// Fills each byte from its most significant bit down; m_bit is the position the next bit takes,
// and 7 means a new byte must be opened first.
class CBitWriter {
public:
    void Append(const std::vector<bool>& bits) {
        for (bool bit : bits) {
            // A byte is added only when a bit is actually written at position 7, so no bits means
            // no bytes, and the unused low bits of a byte stay zero.
            if (m_bit == 7)
                m_bytes.append('\0');
            if (bit)
                m_bytes[m_bytes.size() - 1] = char(uint8_t(m_bytes.back()) | (1u << m_bit));
            // After bit 0 the position wraps to 7 so the next bit opens a new byte.
            m_bit = m_bit == 0 ? 7 : m_bit - 1;
        }
    }
    // The next record starts on a fresh byte.
    void Align() { m_bit = 7; }
    const QByteArray& Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_bit = 7;
};

// Capped at 255 so the count fits the single byte WordPart stores it in; "sample" against "same"
// gives 3.
qsizetype SharedPrefix(const QByteArray& a, const QByteArray& b) {
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && n < 255 && a[n] == b[n])
        ++n;
    return n;
}

// The word part of a node entry: L, P and the unshared rest.
QByteArray WordPart(const QByteArray& word, const QByteArray& previous) {
    const qsizetype shared = SharedPrefix(word, previous);
    const QByteArray rest = word.mid(shared);
    QByteArray bytes;
    // The length byte counts itself, so "sample" after "same" (shared 3, rest "ple") becomes 04 03
    // 'p' 'l' 'e'.
    bytes.append(char(rest.size() + 1));
    bytes.append(char(shared));
    bytes.append(rest);
    return bytes;
}

struct PendingEntry {
    QByteArray word;
    QByteArray tail; // everything after the word part
};

// Packs entries (word plus tail) into nodes of nodeLength bytes with headerSize bytes of header;
// returns the nodes as lists of entry indexes.
std::vector<std::vector<size_t>> Pack(const std::vector<PendingEntry>& entries, uint32_t nodeLength,
                                      uint32_t headerSize) {
    // Greedy packing in entry order: a node is closed when the next entry would push it past
    // nodeLength.
    std::vector<std::vector<size_t>> nodes;
    std::vector<size_t> current;
    uint32_t used = headerSize;
    QByteArray previous;
    for (size_t i = 0; i < entries.size(); ++i) {
        uint32_t size =
            uint32_t(WordPart(entries[i].word, previous).size() + entries[i].tail.size());
        // The non-empty check puts an entry that is larger than a whole node alone into a fresh
        // node instead of leaving it out.
        if (!current.empty() && used + size > nodeLength) {
            nodes.push_back(std::move(current));
            current.clear();
            used = headerSize;
            previous.clear();
            // Prefix compression restarts in each node, so the size is measured again against an
            // empty previous word, which can only make it longer.
            size = uint32_t(WordPart(entries[i].word, previous).size() + entries[i].tail.size());
        }
        current.push_back(i);
        used += size;
        previous = entries[i].word;
    }
    if (!current.empty())
        nodes.push_back(std::move(current));
    return nodes;
}

} // namespace

// Values below 2^root are a 0 followed by root bits. Larger values write (n - root + 1) ones,
// where n is the index of the top set bit, then a 0, then the n bits below that top bit. With root
// 2, 3 gives 0 1 1, 4 gives 1 0 0 0 and 5 gives 1 0 0 1.
std::vector<bool> EncodeScaledInt(uint64_t value, int root) {
    std::vector<bool> bits;
    unsigned n = unsigned(root);
    uint64_t rest = value;
    // The root < 64 test keeps the shift defined; with a larger root every value takes the short
    // form.
    if (root < 64 && value >= (uint64_t(1) << root)) {
        n = 63;
        // value is non-zero here, so the downward scan stops at its top set bit.
        while (!(value >> n))
            --n;
        for (unsigned k = n - unsigned(root) + 1; k > 0; --k)
            bits.push_back(true);
        rest = value - (uint64_t(1) << n);
    }
    bits.push_back(false);
    for (unsigned i = n; i > 0; --i)
        bits.push_back(i - 1 < 64 && ((rest >> (i - 1)) & 1));
    return bits;
}

// UrlStrings, and any value outside the listed cases, falls through to urlStrings.
const QByteArray& FtsIndex::Object(EIndexObject object) const {
    switch (object) {
    case EIndexObject::Main:
        return main;
    case EIndexObject::Topics:
        return topics;
    case EIndexObject::Strings:
        return strings;
    case EIndexObject::UrlTable:
        return urlTable;
    case EIndexObject::UrlStrings:
        break;
    }
    return urlStrings;
}

// Returns the same member as the const overload, made writable so tests can damage it.
QByteArray& FtsIndex::Object(EIndexObject object) {
    return const_cast<QByteArray&>(static_cast<const FtsIndex&>(*this).Object(object));
}

FtsIndex BuildFtsIndex(std::vector<FtsWord> words, const std::map<uint64_t, FtsTopic>& topics,
                       const FtsIndexOptions& options) {
    FtsIndex index;
    // A stable sort keeps entries of an identical word in the order given, which tests that repeat
    // one word rely on.
    std::stable_sort(words.begin(), words.end(),
                     [](const FtsWord& a, const FtsWord& b) { return a.word < b.word; });

    // Topic tables. "/#STRINGS" starts with a NUL so that offset 0 is the empty title.
    index.strings.append('\0');
    index.urlStrings.append('\0');
    // One 16-byte record for every number up to the highest, so topics {0, 5} give six records (96
    // bytes), and gaps stay zero-filled.
    const uint64_t topicCount = topics.empty() ? 0 : topics.rbegin()->first + 1;
    index.topics.fill('\0', qsizetype(topicCount * 16));
    for (const auto& [number, topic] : topics) {
        const qsizetype record = qsizetype(number * 16);
        // A missing title gets offset 0xFFFFFFFF, and an empty title gets offset 0, which points
        // at the leading NUL.
        uint32_t titleOffset = 0xFFFFFFFF;
        if (!topic.titleMissing) {
            titleOffset = topic.title.isEmpty() ? 0 : uint32_t(index.strings.size());
            if (!topic.title.isEmpty()) {
                index.strings.append(topic.title);
                index.strings.append('\0');
            }
        }
        // Each URL string record is 8 zero bytes and the NUL-terminated URL. The URL table entry
        // is 8 zero bytes and that record's offset. The topic record holds the title offset at +4
        // and the URL table offset at +8, leaving the other 8 bytes zero.
        const uint32_t urlRecord = uint32_t(index.urlStrings.size());
        index.urlStrings.append(8, '\0');
        index.urlStrings.append(topic.url);
        index.urlStrings.append('\0');
        const uint32_t urlTableOffset = uint32_t(index.urlTable.size());
        index.urlTable.append(8, '\0');
        AppendU32(index.urlTable, urlRecord);
        PutU32(index.topics, record + 4, titleOffset);
        PutU32(index.topics, record + 8, urlTableOffset);
    }

    // Header, then the location blocks, then the leaves, then the index levels up to the root.
    index.main.fill('\0', 64);
    // The 64 zero header bytes are filled in at the end, once the root offset and depth are known.
    std::vector<PendingEntry> leafEntries;
    for (const FtsWord& word : words) {
        CBitWriter bits;
        uint64_t previousTopic = 0;
        for (const FtsOccurrence& occurrence : word.topics) {
            // Each occurrence starts on a fresh byte. It writes the topic as the difference from
            // the previous topic (starting from 0), then the location count, then each location.
            bits.Align();
            bits.Append(EncodeScaledInt(occurrence.topic - previousTopic, options.topicRoot));
            previousTopic = occurrence.topic;
            bits.Append(EncodeScaledInt(occurrence.locations.size(), options.countRoot));
            for (uint64_t location : occurrence.locations)
                bits.Append(EncodeScaledInt(location, options.locationRoot));
        }
        // Blocks are packed back to back after the header in word order, so the first word's block
        // starts at 64.
        const uint32_t blockOffset = uint32_t(index.main.size());
        const uint32_t blockLength = uint32_t(bits.Bytes().size());
        index.main.append(bits.Bytes());

        FtsEntryInfo info;
        info.word = word.word;
        info.title = word.title;
        // Stored overrides change only what the leaf entry and the entry info claim; the block
        // bytes written stay the real ones.
        info.blockOffset = word.storedBlockOffset.value_or(blockOffset);
        info.blockLength = word.storedBlockLength.value_or(blockLength);
        index.entries.push_back(info);

        PendingEntry entry;
        entry.word = word.word;
        // Tail layout: a title flag byte, a VarInt topic count, a 4-byte block offset, two zero
        // bytes and a VarInt block length.
        entry.tail.append(char(word.title ? 1 : 0));
        entry.tail.append(VarInt(word.storedTopicCount.value_or(uint32_t(word.topics.size()))));
        AppendU32(entry.tail, info.blockOffset);
        entry.tail.append(2, '\0');
        entry.tail.append(VarInt(info.blockLength));
        leafEntries.push_back(std::move(entry));
    }

    const uint32_t nodeLength = options.nodeLength;
    // Leaves reserve 8 header bytes and follow the last location block contiguously, each exactly
    // nodeLength bytes.
    std::vector<std::vector<size_t>> leaves = Pack(leafEntries, nodeLength, 8);
    const uint32_t firstLeaf = uint32_t(index.main.size());
    // Children of the level being built: (last word, offset).
    std::vector<std::pair<QByteArray, uint32_t>> children;
    for (size_t n = 0; n < leaves.size(); ++n) {
        const uint32_t offset = firstLeaf + uint32_t(n) * nodeLength;
        QByteArray node(qsizetype(nodeLength), '\0');
        // Bytes 0–3 link each leaf to the next one, and the last leaf gets 0.
        const uint32_t next = n + 1 < leaves.size() ? offset + nodeLength : 0;
        PutU32(node, 0, next);
        qsizetype at = 8;
        QByteArray previous;
        for (size_t i : leaves[n]) {
            const QByteArray part = WordPart(leafEntries[i].word, previous) + leafEntries[i].tail;
            // entries and leafEntries were filled in the same loop, so index i names the same word
            // in both.
            index.entries[i].leaf = offset;
            index.entries[i].entryOffset = offset + uint32_t(at);
            node.replace(at, part.size(), part);
            at += part.size();
            previous = leafEntries[i].word;
        }
        // Bytes 6–7 hold the unused space: a 4096-byte leaf with 100 bytes of entries stores 4096
        // - 108 = 3988.
        PutU16(node, 6, uint32_t(nodeLength - at));
        index.main.append(node);
        index.leafOffsets.push_back(offset);
        // Each leaf's last word and offset become one entry in the level above.
        children.emplace_back(previous, offset);
    }

    // Each pass builds one index level, whose entries are the child's last word, its 4-byte offset
    // and two zero bytes. Passes continue while more than one node remains or depth is below
    // minDepth, so minDepth 3 over a single leaf adds two single-entry nodes. depth counts the
    // leaf level as 1.
    uint16_t depth = 1;
    std::vector<std::vector<uint32_t>> levels;
    while (children.size() > 1 || depth < options.minDepth) {
        std::vector<PendingEntry> entries;
        for (const auto& [word, offset] : children) {
            PendingEntry entry;
            entry.word = word;
            AppendU32(entry.tail, offset);
            entry.tail.append(2, '\0');
            entries.push_back(std::move(entry));
        }
        std::vector<std::pair<QByteArray, uint32_t>> parents;
        std::vector<uint32_t> level;
        for (const std::vector<size_t>& members : Pack(entries, nodeLength, 2)) {
            const uint32_t offset = uint32_t(index.main.size());
            QByteArray node(qsizetype(nodeLength), '\0');
            qsizetype at = 2;
            QByteArray previous;
            for (size_t i : members) {
                const QByteArray part = WordPart(entries[i].word, previous) + entries[i].tail;
                node.replace(at, part.size(), part);
                at += part.size();
                previous = entries[i].word;
            }
            // Index nodes have only a 2-byte header, which holds the unused space.
            PutU16(node, 0, uint32_t(nodeLength - at));
            index.main.append(node);
            parents.emplace_back(previous, offset);
            level.push_back(offset);
        }
        children = std::move(parents);
        levels.push_back(std::move(level));
        ++depth;
    }
    // Levels were built bottom-up, so they are reversed to put the root's level first.
    index.indexLevels.assign(levels.rbegin(), levels.rend());
    index.depth = depth;
    // With no words there are no leaves, so the root offset stays 0.
    index.rootOffset = children.empty() ? 0 : children.front().second;

    PutU32(index.main, 0x14, index.rootOffset);
    PutU16(index.main, 0x18, depth);
    index.main[0x1E] = char(options.topicScale);
    index.main[0x1F] = char(options.topicRoot);
    index.main[0x20] = char(options.countScale);
    index.main[0x21] = char(options.countRoot);
    index.main[0x22] = char(options.locationScale);
    index.main[0x23] = char(options.locationRoot);
    PutU32(index.main, 0x2E, nodeLength);
    return index;
}

// Copies each object by enum number; present starts all true, so a test clears an entry to make
// that object fail to resolve.
CMemoryIndexObjects::CMemoryIndexObjects(const FtsIndex& index) {
    for (int i = 0; i < kIndexObjectCount; ++i)
        objects[i] = index.Object(static_cast<EIndexObject>(i));
}

// Records every call in order and answers from present alone.
bool CMemoryIndexObjects::Resolve(EIndexObject object) {
    ++resolveCalls;
    resolveOrder.push_back(object);
    return present[int(object)];
}

uint64_t CMemoryIndexObjects::Length(EIndexObject object) const {
    return uint64_t(objects[int(object)].size());
}

// Every read of the main object is logged, even one that then returns 0. A missing object, an
// offset at or past the end, or a zero size returns 0; otherwise the copy stops at the end, so
// length 100, offset 90 and size 20 copy 10 bytes.
uint64_t CMemoryIndexObjects::Read(EIndexObject object, uint8_t* buffer, uint64_t offset,
                                   uint64_t size) {
    if (object == EIndexObject::Main)
        mainReads.emplace_back(offset, size);
    const QByteArray& bytes = objects[int(object)];
    if (!present[int(object)] || offset >= uint64_t(bytes.size()) || size == 0)
        return 0;
    const uint64_t count = std::min<uint64_t>(size, uint64_t(bytes.size()) - offset);
    std::memcpy(buffer, bytes.constData() + offset, count);
    return count;
}

// Each object goes in under the path IndexObjectPath gives it, with its bytes as built or damaged.
void AddFtsIndex(CChmWriter& writer, const FtsIndex& index) {
    for (int i = 0; i < kIndexObjectCount; ++i) {
        const auto object = static_cast<EIndexObject>(i);
        writer.AddFile(IndexObjectPath(object), index.Object(object));
    }
}
