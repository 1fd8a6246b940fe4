#include "app/QuillonView.h"

#include "app/MainFrame.h"
#include "book/ChmBook.h"
#include "display/BookSource.h"
#include "display/FrameServices.h"
#include "display/HtmlView.h"
#include "display/WebLink.h"
#include "platform/CodePage.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws each item's picture from the view's picture list; the model, which knows no pictures,
// gives only the index.
class CContentsDelegate final : public QStyledItemDelegate {
public:
    explicit CContentsDelegate(const CQuillonView* view)
        : QStyledItemDelegate(const_cast<CQuillonView*>(view)), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QIcon icon = m_view->PictureIcon(index.data(CContentsModel::PictureRole).toInt());
        if (icon.isNull())
            return;
        option->icon = icon;
        option->features |= QStyleOptionViewItem::HasDecoration;
        if (!option->decorationSize.isValid() || option->decorationSize.isEmpty())
            option->decorationSize = QSize(TocPictures::kSize, TocPictures::kSize);
    }

private:
    const CQuillonView* m_view;
};

} // namespace

CQuillonView::CQuillonView(QWidget* parent)
    : QTreeView(parent), m_pModel(new CContentsModel(this)) {
    setModel(m_pModel);
    setItemDelegate(new CContentsDelegate(this));
    setHeaderHidden(true);
    // Every row has the same height, so a tree of 100,000 items lays out and scrolls at once.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);

    // The items the book adds reach the tree in one piece once the parse is over.
    connect(m_pModel, &CContentsModel::ItemsPending, m_pModel, &CContentsModel::Publish,
            Qt::QueuedConnection);
    // The selected item changes when an item becomes selected while it is the current one: a
    // click sets the current item first and selects it afterwards, the keyboard and
    // setCurrentIndex do both at once. Focus moving into the tree makes an item current without
    // selecting it; that is no choice of the user's and opens nothing.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                const QModelIndex current = currentIndex();
                if (current.isValid() && selected.contains(current))
                    OnSelChanged();
            });
    connect(this, &QTreeView::expanded, this, &CQuillonView::OnItemExpanded);
    connect(this, &QTreeView::collapsed, this, &CQuillonView::OnItemCollapsed);
}

CQuillonView::~CQuillonView() = default;

TocItemHandle CQuillonView::AddItem(const QString& text, TocItemHandle parent) {
    return m_pModel->AddItem(text, parent);
}

void CQuillonView::SetItemPath(TocItemHandle item, QByteArray path) {
    m_pModel->SetItemPath(item, std::move(path));
}

void CQuillonView::SetItemPicture(TocItemHandle item, int picture) {
    m_pModel->SetItemPicture(item, picture);
}

void CQuillonView::RemoveAllItems() {
    m_pModel->RemoveAllItems();
    m_posCurrentItem = kNoPosition;
}

void CQuillonView::OnInitialUpdate() {
    ShowItems();
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_imageList = TocPictures::All();
    setIconSize(QSize(TocPictures::kSize, TocPictures::kSize));
    // Buttons, lines, and lines at the root.
    setRootIsDecorated(true);
    if (!m_pTopicView && g_pMainFrame)
        m_pTopicView = g_pMainFrame->m_pTopicView;
    viewport()->update();
}

void CQuillonView::ShowItems() {
    m_pModel->Publish();
}

QIcon CQuillonView::PictureIcon(int index) const {
    if (index < 0 || index >= TocPictures::kCount)
        return {};
    return m_imageList[size_t(index)];
}

const CCodePage& CQuillonView::CodePage() const {
    if (m_pDocument) {
        if (const CChmBook* book = m_pDocument->Book())
            return book->CodePage();
    }
    static const CCodePage fallback;
    return fallback;
}

bool CQuillonView::IsValidPosition(TocPosition position) const {
    return m_pItemList && position >= 0 && position < qsizetype(m_pItemList->size());
}

TocItemHandle CQuillonView::CurrentItem() const {
    return IsValidPosition(m_posCurrentItem) ? (*m_pItemList)[size_t(m_posCurrentItem)] : 0;
}

TocPosition CQuillonView::PositionOf(TocItemHandle item) const {
    if (!m_pItemList || item == 0)
        return kNoPosition;
    const TocItemList& list = *m_pItemList;
    // The book lists every item in adding order, so an item's handle is its position plus one.
    if (item <= list.size() && list[item - 1] == item)
        return TocPosition(item - 1);
    const auto found = std::find(list.begin(), list.end(), item);
    return found == list.end() ? kNoPosition : TocPosition(found - list.begin());
}

TocItemHandle CQuillonView::FindItemByPath(const QByteArray& path) const {
    if (!m_pItemList)
        return 0;
    for (const TocItemHandle item : *m_pItemList) {
        if (m_pModel->PathEqualsIgnoringCase(item, path.constData(), path.size()))
            return item;
    }
    return 0;
}

void CQuillonView::SelectItemByPath(const QByteArray& path) {
    ShowItems();
    const TocItemHandle item = FindItemByPath(path);
    if (item != 0) {
        SelectItem(item);
        m_posCurrentItem = PositionOf(item);
    }
    // The suppression is meant for this selection only; when the item was selected already, or
    // none matched, no selection change came to use it up.
    m_bSuppressSelOpen = false;
}

void CQuillonView::SyncToTopicView() {
    if (!m_pTopicView) {
        m_posCurrentItem = kNoPosition;
        return;
    }
    const QByteArray path = CodePage().ToNarrow(m_pTopicView->m_strTopicPath);
    m_posCurrentItem = PositionOf(FindItemByPath(path));
}

void CQuillonView::ShowNextTopic() {
    ShowStep(1);
}

void CQuillonView::ShowPreviousTopic() {
    ShowStep(-1);
}

void CQuillonView::ShowStep(int direction) {
    ShowItems();
    if (!IsValidPosition(m_posCurrentItem) || m_bPositionStale) {
        SyncToTopicView();
        if (m_bPositionStale) {
            ClearSelectionQuietly();
            m_bPositionStale = false;
        }
    }
    if (!IsValidPosition(m_posCurrentItem))
        return;
    const TocItemList& list = *m_pItemList;
    const qsizetype count = qsizetype(list.size());
    TocPosition position = m_posCurrentItem;
    for (qsizetype step = 0; step < count; ++step) {
        position = (position + direction + count) % count;
        if (m_pModel->HasPath(list[size_t(position)])) {
            m_posCurrentItem = position;
            SelectItem(list[size_t(position)]);
            return;
        }
    }
}

void CQuillonView::SelectItem(TocItemHandle item) {
    const QModelIndex index = m_pModel->IndexOf(item);
    if (!index.isValid())
        return;
    if (index == currentIndex() && selectionModel()->isSelected(index)) {
        // Selecting the selected item again changes nothing in the tree, yet the caller asked for
        // what a selection change does.
        OnSelChanged();
    } else {
        setCurrentIndex(index);
    }
    scrollTo(index);
}

void CQuillonView::ClearSelectionQuietly() {
    m_bClearingSelection = true;
    selectionModel()->clear();
    m_bClearingSelection = false;
}

void CQuillonView::OnSelChanged() {
    if (m_bClearingSelection)
        return;
    if (!m_bLoading && !m_bSuppressSelOpen && !m_bKeyboardMove)
        OpenSelectedItem();
    m_bSuppressSelOpen = false;
}

void CQuillonView::OpenSelectedItem() {
    if (m_bIgnoreNextSel) {
        m_bIgnoreNextSel = false;
        return;
    }
    const TocItemHandle item = CContentsModel::HandleOf(currentIndex());
    m_posCurrentItem = PositionOf(item);
    const QString path = CodePage().ToWide(m_pModel->Path(item));
    if (path.isEmpty())
        return;
    if (const QString web = ContentsItemWebAddress(path); !web.isEmpty()) {
        // A web page opens in the browser; the reader stays where it is.
        if (m_pTopicView)
            m_pTopicView->ShowTopic(web);
        return;
    }
    if (IFrameServices* frame = FrameServices())
        frame->SwitchToView(kTopicViewId);
    if (m_pTopicView)
        m_pTopicView->ShowTopic(path);
}

void CQuillonView::OnItemExpanded(const QModelIndex& index) {
    const TocItemHandle item = CContentsModel::HandleOf(index);
    if (m_pModel->Picture(item) == 0)
        m_pModel->SetItemPicture(item, 1);
}

void CQuillonView::OnItemCollapsed(const QModelIndex& index) {
    const TocItemHandle item = CContentsModel::HandleOf(index);
    if (m_pModel->Picture(item) == 1)
        m_pModel->SetItemPicture(item, 0);
}

void CQuillonView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        // A tap on the selected item itself (not on its expand button) shows its topic again.
        if (index.isValid() && index == currentIndex() && selectionModel()->isSelected(index) &&
            at.x() >= visualRect(index).left())
            OpenSelectedItem();
    }
    QTreeView::mousePressEvent(event);
}

void CQuillonView::keyPressEvent(QKeyEvent* event) {
    // Enter shows the selected item again, as a tap on it does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        OpenSelectedItem();
        event->accept();
        return;
    }
    // Other keys walk the tree and only move the selection: opening every item passed would
    // leave the tree at the first key.
    m_bKeyboardMove = true;
    QTreeView::keyPressEvent(event);
    m_bKeyboardMove = false;
}

void CQuillonView::drawBranches(QPainter* painter, const QRect& rect,
                                const QModelIndex& index) const {
    // Dotted lines join each item to its parent and its siblings; the style draws the buttons.
    const int indent = indentation();
    if (indent > 0 && rootIsDecorated() && !isRightToLeft()) {
        painter->save();
        QPen pen(palette().color(QPalette::Mid), 1, Qt::DotLine);
        painter->setPen(pen);
        const int depth = rect.width() / indent - 1;
        const int midY = rect.top() + rect.height() / 2;
        auto centreX = [&](int level) { return rect.left() + level * indent + indent / 2; };
        // The item's own column: up to its parent's line, across to its picture, and down when a
        // sibling follows.
        const int x = centreX(depth);
        const bool hasNext = index.sibling(index.row() + 1, 0).isValid();
        const bool hasAbove = index.row() > 0 || index.parent().isValid();
        painter->drawLine(x, hasAbove ? rect.top() : midY, x, hasNext ? rect.bottom() : midY);
        painter->drawLine(x, midY, rect.left() + (depth + 1) * indent - 2, midY);
        // Columns of the ancestors whose own siblings follow further down.
        QModelIndex ancestor = index.parent();
        for (int level = depth - 1; level >= 0 && ancestor.isValid(); --level) {
            if (ancestor.sibling(ancestor.row() + 1, 0).isValid())
                painter->drawLine(centreX(level), rect.top(), centreX(level), rect.bottom());
            ancestor = ancestor.parent();
        }
        painter->restore();
    }
    QTreeView::drawBranches(painter, rect, index);
}
