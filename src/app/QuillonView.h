#pragma once

#include "app/TocPictures.h"
#include "book/ContentsModel.h"
#include "book/ContentsTree.h"

#include <QByteArray>
#include <QIcon>
#include <QTreeView>

#include <array>
#include <memory>

class CCodePage;
class CHtmlVIew;
class IBookSource;

// A position in the view's TocItemList; kNoPosition when there is none.
using TocPosition = qsizetype;
inline constexpr TocPosition kNoPosition = -1;

// The contents view: the open book's table of contents as a tree with book and page pictures.
// The book fills it through the contents tree operations while it opens; selecting or tapping an
// item shows its topic in the topic view, and previous and next topic walk the items in contents
// order.
class CQuillonView : public QTreeView, public IContentsTree {
    Q_OBJECT

public:
    explicit CQuillonView(QWidget* parent = nullptr);
    ~CQuillonView() override;

    // The contents tree the book fills, and the slot in which it keeps its item list.
    IContentsTree& Tree() { return *this; }
    std::unique_ptr<TocItemList>& ItemListSlot() { return m_pItemList; }
    QWidget* Widget() { return this; }
    CContentsModel& Model() { return *m_pModel; }

    // IContentsTree, on the view's model.
    TocItemHandle AddItem(const QString& text, TocItemHandle parent) override;
    void SetItemPath(TocItemHandle item, QByteArray path) override;
    void SetItemPicture(TocItemHandle item, int picture) override;
    // Also forgets the current item.
    void RemoveAllItems() override;
    CContentsModel* ItemModel() override { return m_pModel; }

    // First update, once: pictures, buttons and lines, and the topic view from the main frame
    // unless SetTopicView gave one. Shows the items added so far.
    void OnInitialUpdate();
    // The topic view that shows the topics (not owned).
    void SetTopicView(CHtmlVIew* topicView) { m_pTopicView = topicView; }
    // The document whose book's code page converts item paths (not owned). Without one,
    // Windows-1252.
    void SetDocument(IBookSource* document) { m_pDocument = document; }
    // Shows the items added since the last call now; otherwise the next turn of the event loop
    // shows them.
    void ShowItems();

    // Selects the item whose path equals path (FindItemByPath) without opening it when the frame
    // has set m_bSuppressSelOpen, and makes it the current item. Nothing when no item matches.
    void SelectItemByPath(const QByteArray& path);
    // The first item in contents order whose path equals path, ignoring ASCII case; 0 for none.
    TocItemHandle FindItemByPath(const QByteArray& path) const;
    // Finds the item of the topic on show and makes it the current item (none when not found).
    void SyncToTopicView();
    // Select the next (previous) item with a topic in contents order, wrapping at the ends.
    void ShowNextTopic();
    void ShowPreviousTopic();
    // Shows the selected item's topic (a heading only becomes the current item).
    void OpenSelectedItem();

    // Flag access for the frame and the document.
    void SetLoading(bool on) { m_bLoading = on; }
    bool IsLoading() const { return m_bLoading; }
    void SetSuppressSelOpen(bool on) { m_bSuppressSelOpen = on; }
    bool IsSuppressSelOpen() const { return m_bSuppressSelOpen; }
    void SetPositionStale(bool on) { m_bPositionStale = on; }
    bool IsPositionStale() const { return m_bPositionStale; }
    void ClearCurrentItem() { m_posCurrentItem = kNoPosition; }
    // The handle at the current position, 0 when there is none.
    TocItemHandle CurrentItem() const;
    // The picture drawn for an index, null outside 0..41 or before the first update.
    QIcon PictureIcon(int index) const;

    bool m_bLoading = true;
    bool m_bSuppressSelOpen = false;
    bool m_bPositionStale = false;
    std::unique_ptr<TocItemList> m_pItemList;
    TocPosition m_posCurrentItem = kNoPosition;
    std::array<QIcon, TocPictures::kCount> m_imageList;
    bool m_bInitialised = false;
    CHtmlVIew* m_pTopicView = nullptr;
    bool m_bIgnoreNextSel = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void OnSelChanged();
    void OnItemExpanded(const QModelIndex& index);
    void OnItemCollapsed(const QModelIndex& index);
    void ShowStep(int direction);
    // Makes the item the tree's selected (caret) item, as a selection change does.
    void SelectItem(TocItemHandle item);
    // Clears the selection without opening anything or touching the current item.
    void ClearSelectionQuietly();
    TocPosition PositionOf(TocItemHandle item) const;
    bool IsValidPosition(TocPosition position) const;
    const CCodePage& CodePage() const;

    CContentsModel* m_pModel = nullptr;
    IBookSource* m_pDocument = nullptr;
    bool m_bClearingSelection = false;
    // A key is moving the selection: the item reached opens with Enter, not at once.
    bool m_bKeyboardMove = false;
};
