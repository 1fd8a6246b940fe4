#pragma once

#include "search/FullTextIndex.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// Builds the five objects of a full-text index from a word list, so tests can state exact
// expectations: B-tree of any node length and depth, prefix-compressed words, location blocks in
// the scale-and-root bit code, topic, title and URL tables.

struct FtsTopic {
    QByteArray title;
    bool titleMissing = false; // the title offset points past the end of "/#STRINGS"
    QByteArray url;            // may be empty
};

struct FtsOccurrence {
    uint64_t topic = 0;
    std::vector<uint64_t> locations; // passed over by the reader, but encoded
};

struct FtsWord {
    QByteArray word;
    bool title = false;                // the entry lists occurrences in titles
    std::vector<FtsOccurrence> topics; // ascending topic numbers
    // Values written into the leaf entry instead of the real ones (malformed indexes).
    std::optional<uint32_t> storedTopicCount;
    std::optional<uint32_t> storedBlockOffset;
    std::optional<uint32_t> storedBlockLength;
};

struct FtsIndexOptions {
    uint32_t nodeLength = 4096;
    // The tree gets at least this many levels (single-entry index nodes are added on top).
    uint16_t minDepth = 1;
    uint8_t topicScale = 2, topicRoot = 2;
    uint8_t countScale = 2, countRoot = 2;
    uint8_t locationScale = 2, locationRoot = 2;
};

// Where the writer put things, so tests can check and damage them.
struct FtsEntryInfo {
    QByteArray word;
    bool title = false;
    uint32_t leaf = 0;        // offset of the leaf holding the entry
    uint32_t entryOffset = 0; // offset of the entry's length byte in "/$FIftiMain"
    uint32_t blockOffset = 0;
    uint32_t blockLength = 0;
};

struct FtsIndex {
    QByteArray main, topics, strings, urlTable, urlStrings;
    uint32_t rootOffset = 0;
    uint16_t depth = 0;
    std::vector<uint32_t> leafOffsets;              // in word order
    std::vector<std::vector<uint32_t>> indexLevels; // index node offsets, the root's level first
    std::vector<FtsEntryInfo> entries;              // in the order stored

    const QByteArray& Object(EIndexObject object) const;
    QByteArray& Object(EIndexObject object);
};

// Words are stored sorted by their bytes; entries of one word keep their given order. Every word
// must be 1..254 bytes and every topic it names must be in topics.
FtsIndex BuildFtsIndex(std::vector<FtsWord> words, const std::map<uint64_t, FtsTopic>& topics,
                       const FtsIndexOptions& options = {});

// The scale-and-root code of one value (scale 2), as the bits to write, most significant first.
std::vector<bool> EncodeScaledInt(uint64_t value, int root);

// Index objects held in memory; a missing object fails to resolve. Reads are counted.
class CMemoryIndexObjects : public IIndexObjects {
public:
    explicit CMemoryIndexObjects(const FtsIndex& index);
    bool Resolve(EIndexObject object) override;
    uint64_t Length(EIndexObject object) const override;
    uint64_t Read(EIndexObject object, uint8_t* buffer, uint64_t offset, uint64_t size) override;

    QByteArray objects[kIndexObjectCount];
    bool present[kIndexObjectCount] = {true, true, true, true, true};
    int resolveCalls = 0;
    std::vector<EIndexObject> resolveOrder;
    // Reads of "/$FIftiMain": offset and size asked for.
    std::vector<std::pair<uint64_t, uint64_t>> mainReads;
};

class CChmWriter;
// Adds the five objects to an archive being written.
void AddFtsIndex(CChmWriter& writer, const FtsIndex& index);
