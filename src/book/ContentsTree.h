#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Handle of one contents item. 0 is "no item" (AddItem's failure), kTocRoot the invisible root.
using TocItemHandle = std::uintptr_t;
inline constexpr TocItemHandle kTocRoot = ~TocItemHandle(0);

class CContentsModel;

// Every contents item handle in contents-file order.
using TocItemList = std::vector<TocItemHandle>;

// What the book and the sitemap parser need of the contents tree. The tree view implements it on
// its tree widget; tests and the command-line tool use an in-memory tree.
class IContentsTree {
public:
    virtual ~IContentsTree() = default;
    // Adds an item as parent's last child, with picture 0 and no path; 0 when it cannot be added.
    virtual TocItemHandle AddItem(const QString& text, TocItemHandle parent) = 0;
    // The item owns the path from now on; a second call replaces the first path.
    virtual void SetItemPath(TocItemHandle item, QByteArray path) = 0;
    virtual void SetItemPicture(TocItemHandle item, int picture) = 0;
    // Deletes every item with its path.
    virtual void RemoveAllItems() = 0;
    // The item model that holds this tree's items, when there is one (it can take over the items
    // of a tree filled elsewhere); null otherwise.
    virtual CContentsModel* ItemModel() { return nullptr; }
};
