/*
 * Keeps contents items in one vector in adding order, each handle being its position plus one,
 * plus a separate list of the outermost items. AddItem links each new item into its parent's child
 * list or that root list, and GetItem maps a handle back to its slot, which Find reuses for
 * writing. After RemoveAllItems, old handles name nothing until new items reuse their numbers.
 */
#include "book/MemoryContentsTree.h"

#include <utility>

namespace {
// Children returns this for an unknown handle, so it can always hand back a reference.
const std::vector<TocItemHandle> g_noChildren;
}

TocItemHandle CMemoryContentsTree::AddItem(const QString& text, TocItemHandle parent) {
    // The handle is known before the push: with 3 items held, the new item gets handle 4 and lands
    // at index 3.
    const TocItemHandle handle = TocItemHandle(m_items.size() + 1);
    int depth = 0;
    // The parent learns of its child before the item is added, which may move every item.
    if (parent != kTocRoot) {
        Item* parentItem = Find(parent);
        // An unknown parent fails with 0 before anything is pushed, so no list changes.
        if (!parentItem)
            return 0;
        depth = parentItem->depth + 1;
        parentItem->children.push_back(handle);
    } else {
        m_rootChildren.push_back(handle);
    }
    Item& item = m_items.emplace_back();
    item.text = text;
    item.parent = parent;
    item.depth = depth;
    return handle;
}

void CMemoryContentsTree::SetItemPath(TocItemHandle item, QByteArray path) {
    if (Item* found = Find(item))
        found->path = std::move(path);
}

void CMemoryContentsTree::SetItemPicture(TocItemHandle item, int picture) {
    if (Item* found = Find(item))
        found->picture = picture;
}

void CMemoryContentsTree::RemoveAllItems() {
    m_items.clear();
    m_rootChildren.clear();
}

const CMemoryContentsTree::Item* CMemoryContentsTree::GetItem(TocItemHandle item) const {
    // This catches the two reserved values and handles past the end, such as ones kept from before
    // RemoveAllItems.
    if (item == 0 || item == kTocRoot || item > m_items.size())
        return nullptr;
    return &m_items[item - 1];
}

CMemoryContentsTree::Item* CMemoryContentsTree::Find(TocItemHandle item) {
    return const_cast<Item*>(std::as_const(*this).GetItem(item));
}

int CMemoryContentsTree::Depth(TocItemHandle item) const {
    const Item* found = GetItem(item);
    return found ? found->depth : -1;
}

const std::vector<TocItemHandle>& CMemoryContentsTree::Children(TocItemHandle item) const {
    if (item == kTocRoot)
        return m_rootChildren;
    const Item* found = GetItem(item);
    return found ? found->children : g_noChildren;
}
