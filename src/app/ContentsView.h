#pragma once

#include "book/ContentsTree.h"

#include <QByteArray>

#include <memory>

class QWidget;

// What the main frame and the document need of the contents tree view. The view fills its tree
// through Tree() while a book opens, and the book keeps its item list in ItemListSlot().
class IContentsView {
public:
    virtual ~IContentsView() = default;

    // The view's widget, placed in and owned by the frame.
    virtual QWidget* Widget() = 0;
    // The tree the book's contents are parsed into.
    virtual IContentsTree& Tree() = 0;
    // Where the book stores its list of items in contents order.
    virtual std::unique_ptr<TocItemList>& ItemListSlot() = 0;

    // Sets the view up on its first call (pictures, the topic view taken from the frame).
    virtual void OnInitialUpdate() = 0;

    // While set, a selection change opens nothing (a book is being opened or closed).
    virtual void SetLoading(bool loading) = 0;
    virtual bool IsLoading() const = 0;
    // The next selection change comes from the frame and opens nothing.
    virtual void SetSuppressSelOpen(bool suppress) = 0;
    virtual bool IsSuppressSelOpen() const = 0;
    // Back or Forward moved the topic view; previous/next first find the item on show again.
    virtual void SetPositionStale(bool stale) = 0;
    virtual bool IsPositionStale() const = 0;
    // Forgets the item of the topic on show.
    virtual void ClearCurrentItem() = 0;

    // Selects the item with that path (ASCII case ignored) and makes it the current item; no item
    // matches: nothing happens.
    virtual void SelectItemByPath(const QByteArray& path) = 0;
    virtual void ShowNextTopic() = 0;
    virtual void ShowPreviousTopic() = 0;
};
