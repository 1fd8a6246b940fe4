#pragma once

#include "book/ContentsTree.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A contents tree held in memory, for the command-line tool and the tests. Handles are the
// position of the item in adding order plus one, so they stay valid until RemoveAllItems.
class CMemoryContentsTree final : public IContentsTree {
public:
    struct Item {
        QString text;
        QByteArray path; // null when the item has no path
        int picture = 0;
        TocItemHandle parent = kTocRoot;
        int depth = 0; // 0 for the items under the root
        std::vector<TocItemHandle> children;
    };

    TocItemHandle AddItem(const QString& text, TocItemHandle parent) override;
    void SetItemPath(TocItemHandle item, QByteArray path) override;
    void SetItemPicture(TocItemHandle item, int picture) override;
    void RemoveAllItems() override;

    // Null for 0, the root or a handle that names no item.
    const Item* GetItem(TocItemHandle item) const;
    // 0 for the items under the root; -1 for a handle that names no item.
    int Depth(TocItemHandle item) const;
    // The children in adding order; kTocRoot gives the outermost items. Empty for an unknown
    // handle.
    const std::vector<TocItemHandle>& Children(TocItemHandle item) const;
    qsizetype Count() const { return qsizetype(m_items.size()); }

private:
    Item* Find(TocItemHandle item);

    std::vector<Item> m_items;
    std::vector<TocItemHandle> m_rootChildren;
};
