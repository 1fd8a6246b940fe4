#pragma once

#include "app/ContentsView.h"
#include "book/MemoryContentsTree.h"

#include <QList>
#include <QWidget>

#include <functional>

// A contents view that keeps its items in memory and records what the frame and the document ask
// of it. Selecting by path finds an item the way the tree view does (ASCII case ignored).
class CFakeContentsView final : public QWidget, public IContentsView {
    // Hands every call on to the memory tree, after m_onAddItem for additions and
    // m_onRemoveAllItems for removals.
    class CForwardingTree final : public IContentsTree {
    public:
        explicit CForwardingTree(CFakeContentsView& view) : m_view(view) {}
        TocItemHandle AddItem(const QString& text, TocItemHandle parent) override {
            if (m_view.m_onAddItem)
                m_view.m_onAddItem();
            return m_view.m_tree.AddItem(text, parent);
        }
        void SetItemPath(TocItemHandle item, QByteArray path) override {
            m_view.m_tree.SetItemPath(item, std::move(path));
        }
        void SetItemPicture(TocItemHandle item, int picture) override {
            m_view.m_tree.SetItemPicture(item, picture);
        }
        void RemoveAllItems() override {
            if (m_view.m_onRemoveAllItems)
                m_view.m_onRemoveAllItems();
            m_view.m_tree.RemoveAllItems();
        }

    private:
        CFakeContentsView& m_view;
    };

public:
    QWidget* Widget() override { return this; }
    IContentsTree& Tree() override { return m_forward; }
    std::unique_ptr<TocItemList>& ItemListSlot() override { return m_items; }
    void OnInitialUpdate() override { ++m_nInitialUpdates; }
    void SetLoading(bool loading) override { m_bLoading = loading; }
    bool IsLoading() const override { return m_bLoading; }
    void SetSuppressSelOpen(bool suppress) override { m_bSuppressSelOpen = suppress; }
    bool IsSuppressSelOpen() const override { return m_bSuppressSelOpen; }
    void SetPositionStale(bool stale) override { m_bPositionStale = stale; }
    bool IsPositionStale() const override { return m_bPositionStale; }
    void ClearCurrentItem() override {
        m_current = 0;
        ++m_nCurrentCleared;
    }
    void SelectItemByPath(const QByteArray& path) override {
        m_selectRequests.append(path);
        m_suppressWhileSelecting.append(m_bSuppressSelOpen);
        if (!m_items)
            return;
        for (TocItemHandle item : *m_items) {
            const CMemoryContentsTree::Item* data = m_tree.GetItem(item);
            if (data && !data->path.isNull() &&
                data->path.compare(path, Qt::CaseInsensitive) == 0) {
                m_current = item;
                return;
            }
        }
    }
    void ShowNextTopic() override { ++m_nNext; }
    void ShowPreviousTopic() override { ++m_nPrevious; }

    CMemoryContentsTree m_tree;
    // Run before each item is added, and before all items are removed.
    std::function<void()> m_onAddItem;
    std::function<void()> m_onRemoveAllItems;
    std::unique_ptr<TocItemList> m_items;
    bool m_bLoading = true;
    bool m_bSuppressSelOpen = false;
    bool m_bPositionStale = false;
    TocItemHandle m_current = 0;
    int m_nCurrentCleared = 0;
    int m_nInitialUpdates = 0;
    int m_nNext = 0;
    int m_nPrevious = 0;
    QList<QByteArray> m_selectRequests;
    QList<bool> m_suppressWhileSelecting;

private:
    CForwardingTree m_forward{*this};
};
