#pragma once

#include "book/ChmEntry.h"

#include <QByteArrayView>
#include <QMap>
#include <QString>

#include <cstdint>
#include <memory>

class CByteReader;
class CChmBook;
class CCodePage;
struct chmFile;

// Topic URL, exactly as the book stores it, to the topic's title. Never more than
// kMaxSearchResults entries; a URL found again through another word keeps one entry.
using SearchResults = QMap<QString, QString>;
inline constexpr int kMaxSearchResults = 200;

// The five archive objects that make up a book's full-text index.
enum class EIndexObject { Main, Topics, Strings, UrlTable, UrlStrings };
inline constexpr int kIndexObjectCount = 5;
// "/$FIftiMain", "/#TOPICS", "/#STRINGS", "/#URLTBL", "/#URLSTR".
const char* IndexObjectPath(EIndexObject object);

// How a search ended. kNotFound also when a word's topics could not all be collected: the
// results then hold those collected before.
enum class ESearchResult { kFound, kNotFound, kIndexError };

// Where the index reader takes its bytes from: the book's archive in the program, plain bytes in
// tests, a recording wrapper in the benchmark.
class IIndexObjects {
public:
    virtual ~IIndexObjects() = default;
    // Looks the object up; false when the archive has no such object.
    virtual bool Resolve(EIndexObject object) = 0;
    // Length in bytes of a resolved object.
    virtual uint64_t Length(EIndexObject object) const = 0;
    // Copies at most size bytes from offset into buffer and returns how many were copied; 0 means
    // failure, which includes an offset at or past the object's end.
    virtual uint64_t Read(EIndexObject object, uint8_t* buffer, uint64_t offset, uint64_t size) = 0;
};

// The objects inside an open book, or inside an archive opened with CHMLib alone (both
// borrowed, never closed here).
class CChmIndexObjects : public IIndexObjects {
public:
    explicit CChmIndexObjects(const CChmBook& book) : m_book(&book) {}
    explicit CChmIndexObjects(chmFile* archive) : m_archive(archive) {}
    bool Resolve(EIndexObject object) override;
    uint64_t Length(EIndexObject object) const override;
    uint64_t Read(EIndexObject object, uint8_t* buffer, uint64_t offset, uint64_t size) override;

private:
    const CChmBook* m_book = nullptr;
    chmFile* m_archive = nullptr; // when there is no book
    ChmObject m_objects[kIndexObjectCount] = {};
    bool m_resolved[kIndexObjectCount] = {};
};

// Reader of a book's full-text index: finds the topics holding a word (or, in similar mode, any
// word beginning with it) by walking the stored B-tree one node at a time; nothing of the index
// is kept beyond the header (only the node buffer and a small block buffer are reused). Index
// words are bytes of the book's code page, sorted by bytes, and their shared-prefix counts count
// bytes: words are rebuilt and compared as unsigned bytes, the word searched for is converted to
// the code page first, and only what is shown becomes wide text (titles in the code page, URLs as
// archive names: UTF-8 unless invalid). Malformed index data ends a search with kIndexError, never
// reads outside a buffer and never loops without end.
class CFullTextIndex {
public:
    // The index of an open book; the book must outlive the index.
    explicit CFullTextIndex(const CChmBook& book);
    // The index inside an open archive; archive and code page must outlive the index.
    CFullTextIndex(chmFile* archive, const CCodePage& codePage);
    // The index held by other objects (tests, benchmarks).
    CFullTextIndex(std::unique_ptr<IIndexObjects> objects, const CCodePage& codePage);
    ~CFullTextIndex();
    CFullTextIndex(const CFullTextIndex&) = delete;
    CFullTextIndex& operator=(const CFullTextIndex&) = delete;

    // Resolves the five objects and reads the header; false when the book cannot be searched.
    bool Open();
    bool IsOpen() const { return m_bOpen; }

    // Adds to results the topics of word (whole word, or every word beginning with it when
    // similar is set; title entries only when titlesOnly is set). kIndexError when the index
    // cannot be walked for this word (the caller reports "Error while searching !"); otherwise
    // the caller looks only at how many results there are. A word the book's code page cannot
    // hold is in no index: kNotFound.
    ESearchResult Find(const QString& word, bool similar, bool titlesOnly, SearchResults& results);
    // The same as -1 for kIndexError, 1 for kFound and 0 for kNotFound.
    int Search(const QString& word, bool similar, bool titlesOnly, SearchResults& results);

    // Offset of the leaf that can hold word (wide text, or bytes of the book's code page), or 0
    // when there is none (also for a word that sorts after every word of the index).
    uint64_t FindLeaf(const QString& word);
    uint64_t FindLeaf(QByteArrayView word);
    // Adds the topics of one location block; false when the block or a topic cannot be read.
    bool CollectTopics(uint32_t topicCount, uint32_t blockOffset, uint32_t blockLength,
                       SearchResults& results);

    // Header fields, for tests and tools.
    uint32_t RootOffset() const;
    uint16_t TreeDepth() const;
    uint32_t NodeLength() const;

    static constexpr int kHeaderSize = 50;

private:
    // The longest word an entry can rebuild: 255 bytes taken over plus 254 stored bytes.
    static constexpr int kMaxWordLength = 512;

    // A word rebuilt from node entries as bytes, kept in place so that entries cost no
    // allocation.
    struct EntryWord {
        char text[kMaxWordLength];
        int length = 0;
        QByteArrayView View() const { return QByteArrayView(text, length); }
    };

    uint64_t NodeLimit() const;
    // The node buffer shared by the descent and the leaf walk; null when the header's node
    // length cannot be real.
    uint8_t* NodeBuffer();
    bool ReadEntryWord(CByteReader& node, EntryWord& word) const;
    // afterAll is set when the word sorts after every word of an index node it read whole.
    uint64_t FindLeaf(QByteArrayView word, EntryWord& entryWord, bool& afterAll);
    QString ToWide(const char* text, size_t size) const;
    // A topic's URL: an archive entry's name, UTF-8 unless invalid (then the code page).
    QString UrlToWide(const char* url, size_t size) const;

    std::unique_ptr<IIndexObjects> m_objects;
    const CCodePage& m_codePage;
    bool m_bOpen = false;
    uint8_t m_header[kHeaderSize] = {};
    uint8_t m_topicScale = 0, m_topicRoot = 0;
    uint8_t m_countScale = 0, m_countRoot = 0;
    uint8_t m_locationScale = 0, m_locationRoot = 0;
    std::unique_ptr<uint8_t[]> m_node;
    uint32_t m_nodeSize = 0;
    // Small location blocks reuse one buffer; larger ones are allocated per word and freed.
    std::unique_ptr<uint8_t[]> m_block;
    static constexpr uint32_t kKeptBlockSize = 64 * 1024;
};
