#pragma once

#include "book/ChmEntry.h"
#include "book/ContentsTree.h"
#include "book/EntryIndex.h"
#include "platform/CodePage.h"
#include "platform/LargeBlock.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

struct ArchiveLayout;
class CArrivingText;
class CContentsText;
struct chmFile;
struct chmUnitInfo;

// A style sheet of the book; its copy in the temp folder bears baseName.
struct StyleSheetRef {
    const ChmEntry* entry = nullptr; // not owned
    QByteArray baseName;             // the part of entry->path behind its last "/"
};

// How CChmBook::Open reads the book's contents.
struct ContentsReading {
    // Contents of at least this many bytes are read on a second thread, slice by slice, while the
    // opening thread parses what has arrived; smaller ones (all, by default) are read whole and
    // then parsed. The book comes out the same either way.
    uint64_t alongsideFrom = std::numeric_limits<uint64_t>::max();
    // Bytes read at a time by the second thread.
    uint64_t slice = uint64_t(256) << 10;

    // The reading for a large book on this machine: alongside from 1 MB when the process may run
    // on more than one processor, else never.
    static ContentsReading ForLargeBooks();
};

// One opened CHM file: the archive, every entry, the contents, title, default topic and style
// sheets. A book is opened once and never reopened.
class CChmBook {
public:
    // Decompressed blocks CHMLib keeps per book.
    static constexpr int kCachedBlocks = 256;

    CChmBook(IContentsTree& contentsTree, std::unique_ptr<TocItemList>& itemListSlot);
    virtual ~CChmBook();
    CChmBook(const CChmBook&) = delete;
    CChmBook& operator=(const CChmBook&) = delete;

    // True when the archive could be opened, whatever else it lacks.
    bool Open(const QString& path, const ContentsReading& reading = {});
    // Moves the book over to another contents tree and item list slot, which take over the items
    // and list of the ones it had (see CPreparedBook).
    void RebindContents(IContentsTree& contentsTree, std::unique_ptr<TocItemList>& itemListSlot) {
        m_contentsTree = &contentsTree;
        m_itemListSlot = &itemListSlot;
    }
    // Reads the whole entry into a new buffer, with a zero byte behind it when addNul is set.
    // A zero-length entry reads as empty data with success.
    EReadResult Read(const ChmEntry* entry, ReadBuffer& buffer, bool addNul);
    // The same, true only for kOk.
    bool ReadEntry(const ChmEntry* entry, ReadBuffer& buffer, bool addNul) {
        return Read(entry, buffer, addNul) == EReadResult::kOk;
    }
    // Looks an object of the archive up by its exact path (e.g. "/$FIftiMain"), whether the entry
    // list holds it or not; false when there is none or the book is closed.
    bool FindObject(const char* path, ChmObject& object) const;
    // Copies at most size bytes of the object, from offset on, into buffer (room for size bytes)
    // and returns how many were copied; 0 is failure, which includes an offset at or past the
    // object's end.
    uint64_t ReadObject(const ChmObject& object, uint8_t* buffer, uint64_t offset,
                        uint64_t size) const;
    // The same on an archive opened with CHMLib alone (a null archive has no objects), for tools
    // and for comparisons with CHMLib.
    static bool FindObject(chmFile* archive, const char* path, ChmObject& object);
    static uint64_t ReadObject(chmFile* archive, const ChmObject& object, uint8_t* buffer,
                               uint64_t offset, uint64_t size);
    // Exact path without regard to ASCII case, or the first entry of non-zero length whose base
    // name matches when byBaseName is set. The path is compared in UTF-8, as archives store
    // names, and then in the book's code page, for archives whose compiler wrote it there.
    const ChmEntry* FindEntry(const QString& path, bool byBaseName) const;
    // An entry's path or name as wide text: UTF-8 unless invalid, else the book's code page.
    QString EntryName(const QByteArray& path) const;
    QString GetDefaultTopic() const { return m_defaultTopic; }
    void ExtractStyleSheets();
    void RemoveStyleSheets();
    void Close();

    // Contents parsing, run by Open on the contents text (zero-terminated).
    bool ParseContents(const char* text);
    // The same on a text that is still arriving: it waits for what it needs and gives what the
    // whole text would give.
    bool ParseContents(const char* text, CArrivingText& arriving);
    bool ParseList(const char*& cursor, TocItemHandle parent, int depth);

    // The book's 8-bit text converter (the code page of its language id, else Windows-1252).
    const CCodePage& CodePage() const { return m_codePage; }
    // Every entry in directory order.
    const std::deque<ChmEntry>& Entries() const { return m_entries; }

    bool m_hasContents = false;
    bool m_styleSheetsExtracted = false;
    QString m_title;
    std::vector<StyleSheetRef> m_styleSheets;
    chmFile* m_archive = nullptr;
    std::deque<ChmEntry> m_entries;
    bool m_closed = false;
    const ChmEntry* m_contentsEntry = nullptr;
    const ChmEntry* m_systemEntry = nullptr;
    IContentsTree* m_contentsTree; // never null
    QString m_defaultTopic;
    std::unique_ptr<TocItemList>* m_itemListSlot; // never null
    bool m_upperCaseObjectEnd = true;

private:
    static int EnumerateCallback(chmFile* archive, chmUnitInfo* unit, void* context);
    int OnEnumEntry(const chmUnitInfo& unit);
    void ListEntries(const ArchiveLayout& layout);
    void ChooseCodePage();
    void ParseSystemFile();
    // Whether the entry's declared extent lies inside its content section.
    bool FitsItsSection(const ChmEntry& entry) const;
    bool FitsItsSection(int32_t space, uint64_t start, uint64_t length) const;
    // Whether the entry is there and its declared extent can be read, before anything is
    // allocated for it.
    bool CanRead(const ChmEntry* entry) const;
    // Room for the contents entry with a zero byte behind it, in a large block (see LargeBlock.h).
    EReadResult AllocateContentsText(LargeBlockPtr<char>& text);
    // Reads the contents into a new item list and the tree: whole, then parsed; read tells
    // whether the whole entry was read, and nothing is parsed when it was not.
    bool ReadThenParseContents(bool& read);
    // The same, the reading on a second thread while this one parses what has arrived. Items
    // the parse added are taken away again when the read fails.
    bool ParseContentsWhileReading(uint64_t slice, bool& read);
    // Reads the whole entry into data, which has room for it.
    EReadResult Retrieve(const ChmEntry& entry, char* data);
    // A copy of the path with a zero byte behind it, in book-owned storage; null when out of
    // memory.
    const char* StorePath(const char* path, size_t length);
    // Starts a block with room for at least need bytes; false when out of memory.
    bool NewPathBlock(size_t need);

    CCodePage m_codePage;
    bool ParseContents(CContentsText& text);
    // The contents text while it is parsed; null otherwise.
    CContentsText* m_contentsText = nullptr;

    // Bytes of content sections 0 (uncompressed) and 1 (compressed), found at Open.
    uint64_t m_sectionSize[2] = {0, 0};
    // Directory entries that CHMLib's enumeration does not reach, listed ahead of it.
    QSet<QByteArray> m_leadingPaths;
    QByteArray m_lastLeadingPath; // the greatest of them in byte order
    // How many more entries a directory of this size can hold; guards against cycles. Counted
    // down rather than compared with the list's size, which is dearer to get for every entry.
    size_t m_entryRoom = 0;
    // Entries by path and by base name; built on first use.
    mutable CEntryIndex m_index;
    // Blocks holding every entry's path (ChmEntry::path refers into them): one allocation for
    // many paths instead of one each. Released by Close, after everything that refers to them.
    std::vector<std::unique_ptr<char[]>> m_pathBlocks;
    char* m_pathFree = nullptr;
    size_t m_pathRoom = 0;
};
