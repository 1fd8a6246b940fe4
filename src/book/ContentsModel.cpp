/*
 * Stores a contents tree as fixed records in raw chunks, with each item's text and path copied
 * into append-only pools, and presents it as a Qt item model. AddItem places each record in adding
 * order and takes its row from the parent's running child count, emitting ItemsPending only when
 * nothing was unpublished before. Publish builds a flat child index over all items and resets the
 * model, so the model interface sees only published items, while handle-based reads see every
 * item. RemoveAllItems frees chunks, pools and index inside one reset.
 */
#include "book/ContentsModel.h"

#include "platform/AppServices.h"
#include "platform/LargeBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// AddItem stops here, so the largest handle (position plus one) still fits in a std::uint32_t.
constexpr size_t kMaxItems = std::numeric_limits<std::uint32_t>::max() - 1;

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Swapping with an empty vector gives back the capacity too, which clear() would keep.
template <typename T>
void Release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

} // namespace

void CContentsModel::FreeBlock::operator()(void* block) const {
    std::free(block);
}

CContentsModel::Block CContentsModel::AllocateBlock(size_t bytes) {
    return Block(AllocateLargeBlock(bytes));
}

// Data is never split across blocks. When the current block has too little room, its rest is
// abandoned and a new block of at least m_nextBytes is used. Example: the first Store of 10
// char16_t finds no room, takes 65536 bytes (32768 units) and sets the next size to 131072. The
// growth after that goes to kHugePageSize.
template <typename T>
const T* CContentsModel::CPool<T>::Store(const T* data, size_t length) {
    if (length == 0)
        return nullptr;
    if (length > m_room) {
        // A single value larger than the planned block gets a block of exactly its own size.
        const size_t bytes = std::max(m_nextBytes, length * sizeof(T));
        if (length > std::numeric_limits<size_t>::max() / sizeof(T))
            return nullptr;
        Block block = AllocateBlock(bytes);
        if (!block)
            return nullptr;
        try {
            m_blocks.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        m_free = static_cast<T*>(m_blocks.back().get());
        // The room is counted in elements of T, not in bytes.
        m_room = bytes / sizeof(T);
        // A pool past its first two blocks belongs to a large book: straight to huge pages.
        m_nextBytes = m_nextBytes >= (size_t(128) << 10) ? kHugePageSize : m_nextBytes * 2;
    }
    T* stored = m_free;
    std::memcpy(stored, data, length * sizeof(T));
    m_free += length;
    m_room -= length;
    return stored;
}

template <typename T>
void CContentsModel::CPool<T>::Clear() {
    Release(m_blocks);
    m_free = nullptr;
    m_room = 0;
    m_nextBytes = size_t(64) << 10;
}

CContentsModel::CContentsModel(QObject* parent) : QAbstractItemModel(parent) {}

CContentsModel::~CContentsModel() = default;

// Returns 0, with nothing counted, for an unknown parent, for too many items or a text too long
// for textLength, or when memory runs out.
TocItemHandle CContentsModel::AddItem(const QString& text, TocItemHandle parent) {
    std::uint32_t parentSlot = 0;
    if (parent != kTocRoot) {
        if (!IsItem(parent))
            return 0;
        parentSlot = std::uint32_t(parent);
    }
    const size_t length = size_t(text.size());
    if (m_count >= kMaxItems || length > std::numeric_limits<std::uint32_t>::max())
        return 0;
    // A new chunk is needed exactly when the next position is the first one of a chunk. Example:
    // m_count 4096 gives ChunkOf 1 while only chunk 0 exists.
    if (ChunkOf(m_count) == m_chunks.size()) {
        // A later chunk gets a whole huge page: its items fill all but its last few bytes, and a
        // block a little smaller than a huge page would get none (4 KB faults, 512 of them).
        Block chunk = AllocateBlock(m_chunks.empty() ? kFirstChunk * sizeof(Node) : kHugePageSize);
        if (!chunk)
            return 0;
        try {
            m_chunks.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    // The text is stored before the record is made, so a failure leaves m_count and the parent's
    // child count untouched.
    const char16_t* stored = m_text.Store(reinterpret_cast<const char16_t*>(text.constData()), length);
    if (length != 0 && !stored)
        return 0;

    // This is read before m_count grows, so ItemsPending fires once per batch of unpublished
    // items.
    const bool firstPending = !HasUnpublished();
    // The chunk's memory is raw: the record is made in place.
    Node& node = *new (&NodeAt(m_count)) Node();
    node.text = stored;
    node.textLength = std::uint32_t(length);
    node.parent = parentSlot;
    if (parentSlot != 0) {
        // The parent's record sits at position parentSlot - 1. Its running child count gives the
        // new item's row, so siblings keep their adding order.
        Node& up = NodeAt(parentSlot - 1);
        node.depth = up.depth + 1;
        node.row = up.childCount++;
    } else {
        node.row = m_rootCount++;
    }
    ++m_count;
    if (firstPending)
        emit ItemsPending();
    // After the increment, m_count equals the new item's position plus one, which is its handle.
    return TocItemHandle(m_count);
}

// The child index is not swapped: neither model has published anything, so neither has one built.
// The source gets this model's empty chunks and pools.
bool CContentsModel::TakeItems(CContentsModel& source) {
    if (&source == this || m_count != 0 || m_published != 0 || source.m_published != 0)
        return false;
    // Nothing of this model's is published, so no view knows any of it.
    std::swap(m_chunks, source.m_chunks);
    std::swap(m_count, source.m_count);
    std::swap(m_text, source.m_text);
    std::swap(m_paths, source.m_paths);
    std::swap(m_rootCount, source.m_rootCount);
    if (m_count != 0)
        emit ItemsPending();
    return true;
}

void CContentsModel::SetItemPath(TocItemHandle item, QByteArray path) {
    if (!IsItem(item))
        return;
    const size_t length = size_t(path.size());
    // pathLength is a std::int32_t, so any longer path cannot be recorded.
    if (length > size_t(std::numeric_limits<std::int32_t>::max())) {
        AppServices().OutOfMemoryExit();
        return;
    }
    // A replaced path stays in the pool unused; the pool goes with RemoveAllItems.
    const char* stored = m_paths.Store(path.constData(), length);
    if (length != 0 && !stored) {
        AppServices().OutOfMemoryExit();
        return;
    }
    Node& node = NodeAt(item - 1);
    node.path = stored;
    node.pathLength = std::int32_t(length);
}

void CContentsModel::SetItemPicture(TocItemHandle item, int picture) {
    if (!IsItem(item))
        return;
    Node& node = NodeAt(item - 1);
    if (node.picture == picture)
        return;
    node.picture = picture;
    // Views know only published items, so unpublished ones change without a signal.
    if (item <= m_published) {
        const QModelIndex changed = IndexOf(item);
        emit dataChanged(changed, changed, {Qt::DecorationRole, PictureRole});
    }
}

void CContentsModel::RemoveAllItems() {
    // The reset brackets the freeing, so views drop their indexes before the records they point at
    // are gone.
    beginResetModel();
    Release(m_chunks);
    m_count = 0;
    m_text.Clear();
    m_paths.Clear();
    Release(m_childBegin);
    Release(m_children);
    m_rootCount = 0;
    m_published = 0;
    endResetModel();
}

QString CContentsModel::Text(TocItemHandle item) const {
    const Node* node = Find(item);
    if (!node)
        return {};
    return QString(reinterpret_cast<const QChar*>(node->text), qsizetype(node->textLength));
}

QByteArray CContentsModel::Path(TocItemHandle item) const {
    const Node* node = Find(item);
    // A pathLength of -1 marks an item without a path, and it yields a null QByteArray.
    if (!node || node->pathLength < 0)
        return {};
    if (node->pathLength == 0)
        return QByteArray(""); // empty, not null
    return QByteArray(node->path, node->pathLength);
}

bool CContentsModel::HasPath(TocItemHandle item) const {
    const Node* node = Find(item);
    return node && node->pathLength >= 0;
}

bool CContentsModel::PathEqualsIgnoringCase(TocItemHandle item, const char* path,
                                            qsizetype length) const {
    const Node* node = Find(item);
    if (!node || node->pathLength < 0 || qsizetype(node->pathLength) != length)
        return false;
    const char* own = node->path;
    for (qsizetype i = 0; i < length; ++i) {
        // Only A to Z are folded, so other bytes must match exactly.
        if (FoldAscii(own[i]) != FoldAscii(path[i]))
            return false;
    }
    return true;
}

int CContentsModel::Picture(TocItemHandle item) const {
    const Node* node = Find(item);
    return node ? node->picture : 0;
}

int CContentsModel::Depth(TocItemHandle item) const {
    const Node* node = Find(item);
    return node ? int(node->depth) : -1;
}

TocItemHandle CContentsModel::Parent(TocItemHandle item) const {
    const Node* node = Find(item);
    if (!node)
        return 0;
    return node->parent == 0 ? kTocRoot : TocItemHandle(node->parent);
}

// Works as a counting sort. Example: items 1 and 2 under the root and item 3 under item 1 give
// m_childBegin {0, 2, 3, 3, 3} and m_children {1, 2, 3}. Each item lands at its parent's begin
// plus its row.
void CContentsModel::BuildChildIndex() {
    const size_t count = m_count;
    // Holds count + 2 entries: slots 0 to count, plus the end of the last slot.
    m_childBegin.assign(count + 2, 0);
    m_children.assign(count, 0);
    // Slot 0 is the root, slot h the item with handle h.
    std::uint32_t next = m_rootCount;
    m_childBegin[1] = next;
    for (size_t i = 0; i < count; ++i) {
        next += NodeAt(i).childCount;
        m_childBegin[i + 2] = next;
    }
    for (size_t i = 0; i < count; ++i) {
        const Node& node = NodeAt(i);
        m_children[m_childBegin[node.parent] + node.row] = std::uint32_t(i + 1);
    }
}

void CContentsModel::Publish() {
    if (!HasUnpublished())
        return;
    // The index is rebuilt over every item, not just the new ones, so a single reset covers all of
    // them.
    beginResetModel();
    try {
        BuildChildIndex();
        m_published = m_count;
    } catch (const std::bad_alloc&) {
        // Without an index, views must see nothing, so m_published falls back to 0 before the
        // reset ends.
        Release(m_childBegin);
        Release(m_children);
        m_published = 0;
        endResetModel();
        AppServices().OutOfMemoryExit();
        return;
    }
    endResetModel();
}

std::uint32_t CContentsModel::ChildCount(std::uint32_t slot) const {
    // Also covers an index that has not been built: the empty vector gives 0.
    if (size_t(slot) + 1 >= m_childBegin.size())
        return 0;
    return m_childBegin[slot + 1] - m_childBegin[slot];
}

QModelIndex CContentsModel::IndexOf(TocItemHandle item) const {
    if (!IsItem(item) || item > m_published)
        return {};
    // The internal id carries the handle, which HandleOf reads back.
    return createIndex(int(NodeAt(item - 1).row), 0, quintptr(item));
}

TocItemHandle CContentsModel::HandleOf(const QModelIndex& index) {
    return index.isValid() ? TocItemHandle(index.internalId()) : 0;
}

QModelIndex CContentsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0)
        return {};
    // An invalid parent gives 0, which is the root slot in the child index.
    const TocItemHandle slot = HandleOf(parent);
    // A parent handle beyond the published items has no entry in the index.
    if (slot > m_published)
        return {};
    const std::uint32_t children = ChildCount(std::uint32_t(slot));
    if (std::uint32_t(row) >= children)
        return {};
    return createIndex(row, 0, quintptr(m_children[m_childBegin[slot] + std::uint32_t(row)]));
}

QModelIndex CContentsModel::parent(const QModelIndex& child) const {
    const Node* node = Find(HandleOf(child));
    if (!node || node->parent == 0)
        return {};
    // The parent's index uses the parent's own row among its siblings, not the child's row.
    return createIndex(int(NodeAt(node->parent - 1).row), 0, quintptr(node->parent));
}

int CContentsModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, since the model has a single column.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TocItemHandle slot = HandleOf(parent);
    if (slot > m_published)
        return 0;
    return int(ChildCount(std::uint32_t(slot)));
}

int CContentsModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool CContentsModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CContentsModel::data(const QModelIndex& index, int role) const {
    const TocItemHandle item = HandleOf(index);
    // Unpublished items are hidden from views even when a stale index names them.
    if (!IsItem(item) || item > m_published)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(item);
    case PictureRole:
        return Picture(item);
    case PathRole:
        return Path(item);
    case HandleRole:
        return QVariant::fromValue(quintptr(item));
    default:
        return {};
    }
}

Qt::ItemFlags CContentsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
