#pragma once

#include "book/ContentsTree.h"
#include "platform/LargeBlock.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The contents tree as an item model. Every item is a small fixed record in one chunked array; the
// texts and paths of all items share one character pool each, so a book with 100,000 contents
// items costs a few dozen allocations, not several per item.
//
// Handles are the item's position in adding order plus one; they stay valid until
// RemoveAllItems. The handle-based reads (Text, Path, ...) see every item at once. Views see the
// items through the model interface only once they are published: adding items emits nothing per
// item, ItemsPending tells that there is something to publish, and Publish shows everything added
// since the last call in one model reset. A view connects ItemsPending to Publish with a queued
// connection, so a whole book's contents reach it at once when the parse is over.
class CContentsModel final : public QAbstractItemModel, public IContentsTree {
    Q_OBJECT

public:
    enum ERole : int {
        PictureRole = Qt::UserRole + 1, // int: index into the contents pictures
        PathRole,                       // QByteArray: the topic path, null for a heading
        HandleRole,                     // quintptr: the item's handle
    };

    explicit CContentsModel(QObject* parent = nullptr);
    ~CContentsModel() override;

    // IContentsTree. AddItem returns 0 for a parent that names no item or when memory runs out.
    TocItemHandle AddItem(const QString& text, TocItemHandle parent) override;
    void SetItemPath(TocItemHandle item, QByteArray path) override;
    void SetItemPicture(TocItemHandle item, int picture) override;
    void RemoveAllItems() override;
    CContentsModel* ItemModel() override { return this; }

    // Takes over every item of source, which is left empty, with the same handles; as many
    // allocations as the items took, nothing copied. Only an empty model takes items, and only
    // from a model that published none: false leaves both as they were. Signals as the first
    // AddItem would (ItemsPending) when there are items.
    bool TakeItems(CContentsModel& source);

    // Items added so far, published or not.
    qsizetype Count() const { return qsizetype(m_count); }
    bool IsItem(TocItemHandle item) const { return item != 0 && item <= m_count; }
    // Reads of one item; empty or 0 (Depth and Picture: -1 and 0) for a handle that names none.
    QString Text(TocItemHandle item) const;
    // Null when the item has no path.
    QByteArray Path(TocItemHandle item) const;
    bool HasPath(TocItemHandle item) const;
    // Whether the item's path equals path, ignoring the case of ASCII letters. False without path.
    bool PathEqualsIgnoringCase(TocItemHandle item, const char* path, qsizetype length) const;
    int Picture(TocItemHandle item) const;
    // 0 for the items under the root.
    int Depth(TocItemHandle item) const;
    // kTocRoot for the items under the root, 0 for a handle that names no item.
    TocItemHandle Parent(TocItemHandle item) const;

    // Makes every item added since the last call visible to views, in one model reset.
    void Publish();
    bool HasUnpublished() const { return m_published != m_count; }
    // Items views can see.
    qsizetype PublishedCount() const { return qsizetype(m_published); }
    // The index of a published item; invalid for the root, an unpublished or an unknown handle.
    QModelIndex IndexOf(TocItemHandle item) const;
    // The handle behind an index of this model; 0 for an invalid index.
    static TocItemHandle HandleOf(const QModelIndex& index);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Emitted by the first AddItem after a Publish (or after RemoveAllItems).
    void ItemsPending();

private:
    struct Node {
        const char16_t* text = nullptr; // in m_text
        const char* path = nullptr;     // in m_paths
        std::uint32_t parent = 0;       // handle; 0 under the root
        std::uint32_t row = 0;          // position among its siblings
        std::uint32_t depth = 0;
        std::uint32_t childCount = 0; // children added so far
        std::int32_t picture = 0;
        std::uint32_t textLength = 0;
        std::int32_t pathLength = -1; // -1: no path
    };

    // Memory for the pools and the item chunks. Blocks of 2 MB and more are aligned to 2 MB and
    // offered to the kernel for huge pages: a large book's tree then costs a few page faults
    // instead of thousands.
    struct FreeBlock {
        void operator()(void* block) const;
    };
    using Block = std::unique_ptr<void, FreeBlock>;
    // Null when memory ran out.
    static Block AllocateBlock(size_t bytes);

    // Append-only storage in blocks of 64 KB, 128 KB, then 2 MB: what is stored never moves, and growing
    // copies nothing (a growing array would copy everything and touch twice the memory).
    template <typename T>
    class CPool {
    public:
        // A copy of data, or null when memory ran out (or length is 0).
        const T* Store(const T* data, size_t length);
        void Clear();

    private:
        std::vector<Block> m_blocks;
        T* m_free = nullptr;
        size_t m_room = 0;
        size_t m_nextBytes = size_t(64) << 10;
    };

    // Items live in chunks: the first holds 4096 items, every further one fills 2 MB, so a
    // small book stays small and a large one gets huge pages.
    static constexpr size_t kFirstChunk = 4096;
    static constexpr size_t kChunk = kHugePageSize / sizeof(Node);
    static size_t ChunkOf(size_t position) {
        return position < kFirstChunk ? 0 : 1 + (position - kFirstChunk) / kChunk;
    }
    static size_t ChunkStart(size_t chunk) {
        return chunk == 0 ? 0 : kFirstChunk + (chunk - 1) * kChunk;
    }
    static size_t ChunkCapacity(size_t chunk) { return chunk == 0 ? kFirstChunk : kChunk; }
    Node& NodeAt(size_t position) {
        const size_t chunk = ChunkOf(position);
        return static_cast<Node*>(m_chunks[chunk].get())[position - ChunkStart(chunk)];
    }
    const Node& NodeAt(size_t position) const {
        const size_t chunk = ChunkOf(position);
        return static_cast<const Node*>(m_chunks[chunk].get())[position - ChunkStart(chunk)];
    }
    const Node* Find(TocItemHandle item) const { return IsItem(item) ? &NodeAt(item - 1) : nullptr; }
    // The published children of a slot (0 the root, else a handle).
    std::uint32_t ChildCount(std::uint32_t slot) const;
    void BuildChildIndex();

    std::vector<Block> m_chunks;
    size_t m_count = 0;
    CPool<char16_t> m_text;
    CPool<char> m_paths;
    // Children of every slot in order: those of slot s are m_children[m_childBegin[s]] up to
    // m_childBegin[s + 1]. Built by Publish over the published items.
    std::vector<std::uint32_t> m_childBegin;
    std::vector<std::uint32_t> m_children;
    std::uint32_t m_rootCount = 0; // children of the root added so far
    size_t m_published = 0;
};
