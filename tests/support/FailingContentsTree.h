#pragma once

#include "book/MemoryContentsTree.h"

// A contents tree that refuses items once it holds a given number, as a tree that runs out of
// memory does: AddItem returns 0 from then on. Everything else goes to the in-memory tree it
// wraps, where the test reads the result.
class CFailingContentsTree final : public IContentsTree {
public:
    // A negative count never fails.
    CFailingContentsTree(CMemoryContentsTree& tree, qsizetype failAfter)
        : m_tree(tree), m_failAfter(failAfter) {}

    TocItemHandle AddItem(const QString& text, TocItemHandle parent) override {
        if (m_failAfter >= 0 && m_tree.Count() >= m_failAfter)
            return 0;
        return m_tree.AddItem(text, parent);
    }
    void SetItemPath(TocItemHandle item, QByteArray path) override {
        m_tree.SetItemPath(item, std::move(path));
    }
    void SetItemPicture(TocItemHandle item, int picture) override {
        m_tree.SetItemPicture(item, picture);
    }
    void RemoveAllItems() override { m_tree.RemoveAllItems(); }

    void FailAfter(qsizetype count) { m_failAfter = count; }

private:
    CMemoryContentsTree& m_tree;
    qsizetype m_failAfter;
};
