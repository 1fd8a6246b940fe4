#include "app/MainFrame.h"

#include "book/ChmBook.h"
#include "display/BookSource.h"
#include "display/HtmlControl.h"
#include "display/HtmlView.h"

#include <QAction>
#include <QActionGroup>
#include <QStackedWidget>

CMainFrame* g_pMainFrame = nullptr;

namespace {
constexpr int kCommandIds[] = {kCmdClearType,  kCmdFitToWindow, kCmdTextSmallest, kCmdTextSmall,
                               kCmdTextMedium, kCmdTextLarge,   kCmdTextLargest};
} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    m_pStack = new QStackedWidget(this);
    setCentralWidget(m_pStack);
    m_views[0].ownId = kSplashViewId;
    m_views[1].ownId = kContentsViewId;
    m_views[2].ownId = kTopicViewId;

    AddAction(kCmdClearType, QStringLiteral("ClearType"));
    AddAction(kCmdFitToWindow, QStringLiteral("Fit to Window"));
    auto* textSize = new QActionGroup(this);
    const QString sizes[] = {QStringLiteral("Smallest"), QStringLiteral("Small"),
                             QStringLiteral("Medium"), QStringLiteral("Large"),
                             QStringLiteral("Largest")};
    for (int n = 0; n < 5; ++n)
        textSize->addAction(AddAction(kCmdTextSmallest + n, sizes[n]));

    g_pMainFrame = this;
    SetFrameServices(this);
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() {
    if (g_pMainFrame == this)
        g_pMainFrame = nullptr;
    if (FrameServices() == this)
        SetFrameServices(nullptr);
}

QAction* CMainFrame::AddAction(int id, const QString& text) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, id] {
        if (id == kCmdClearType)
            ToggleClearType();
        else if (id == kCmdFitToWindow)
            ToggleFitToWindow();
        else
            SetTextSize(id);
        UpdateCommandUI();
    });
    for (size_t i = 0; i < std::size(kCommandIds); ++i)
        if (kCommandIds[i] == id)
            m_actions[i] = action;
    return action;
}

QAction* CMainFrame::Action(int id) const {
    for (size_t i = 0; i < std::size(kCommandIds); ++i)
        if (kCommandIds[i] == id)
            return m_actions[i];
    return nullptr;
}

CMainFrame::ViewSlot* CMainFrame::FindSlot(int id) {
    for (ViewSlot& slot : m_views)
        if (slot.ownId == id)
            return &slot;
    return nullptr;
}

const CMainFrame::ViewSlot* CMainFrame::FindSlot(int id) const {
    for (const ViewSlot& slot : m_views)
        if (slot.ownId == id)
            return &slot;
    return nullptr;
}

bool CMainFrame::PlaceView(int id, QWidget* view) {
    ViewSlot* slot = FindSlot(id);
    if (!view || !slot || slot->view)
        return false;
    slot->view = view;
    slot->paneId = id;
    // The stack shows its first page by itself; keep the page on show (or none) as it was.
    QWidget* current = m_nActiveViewId ? FindSlot(m_nActiveViewId)->view : nullptr;
    m_pStack->addWidget(view);
    if (current)
        m_pStack->setCurrentWidget(current);
    else
        view->hide();
    return true;
}

bool CMainFrame::SetSplashView(QWidget* view) {
    if (!PlaceView(kSplashViewId, view))
        return false;
    m_pSplashView = view;
    return true;
}

bool CMainFrame::SetContentsView(QWidget* view) {
    if (!PlaceView(kContentsViewId, view))
        return false;
    m_pContentsView = view;
    return true;
}

bool CMainFrame::SetTopicView(CHtmlVIew* view) {
    if (!PlaceView(kTopicViewId, view))
        return false;
    m_pTopicView = view;
    return true;
}

int CMainFrame::PaneId(int viewId) const {
    const ViewSlot* slot = FindSlot(viewId);
    return slot && slot->view ? slot->paneId : 0;
}

QWidget* CMainFrame::ViewOnShow() const {
    const ViewSlot* slot = FindSlot(m_nActiveViewId);
    return slot ? slot->view : nullptr;
}

bool CMainFrame::SwitchToView(int id) {
    if (id == m_nActiveViewId) {
        if (QWidget* active = ViewOnShow()) {
            m_pStack->setCurrentWidget(active);
            active->show();
        }
        return false;
    }
    // Views are found by their own ids: the view on show carries the first pane id, which is also
    // the splash view's own id, and must not be mistaken for it.
    ViewSlot* target = FindSlot(id);
    if (!target || !target->view)
        return false;
    if (ViewSlot* old = FindSlot(m_nActiveViewId); old && old->view) {
        old->paneId = old->ownId;
        old->view->hide();
    }
    m_nActiveViewId = id;
    target->paneId = kSplashViewId;
    m_pStack->setCurrentWidget(target->view);
    target->view->show();
    // A book whose open failed stays with the document until the next open; it has no title.
    if (id == kContentsViewId && m_bBookOpen && m_pDocument) {
        if (CChmBook* book = m_pDocument->Book())
            setWindowTitle(book->m_title);
    }
    return true;
}

void CMainFrame::SendSetting(int msg, int value) {
    if (m_pTopicView && m_pTopicView->m_hwndHtml)
        m_pTopicView->m_hwndHtml->Send(HtmlControlMessage::Setting(msg, value));
}

void CMainFrame::ToggleFitToWindow() {
    m_bFitToWindow = !m_bFitToWindow;
    SendSetting(kHtmlFitToWindow, m_bFitToWindow ? 1 : 0);
    UpdateCommandUI();
}

void CMainFrame::ToggleClearType() {
    m_bClearType = !m_bClearType;
    SendSetting(kHtmlClearType, m_bClearType ? 1 : 0);
    UpdateCommandUI();
}

void CMainFrame::SetTextSize(int id) {
    if (id < kCmdTextSmallest || id > kCmdTextLargest)
        return;
    const int n = id - kCmdTextSmallest;
    if (n == m_nTextSize)
        return;
    m_nTextSize = n;
    SendSetting(kHtmlTextSize, n);
    UpdateCommandUI();
}

CommandState CMainFrame::State(int id) const {
    CommandState state;
    switch (id) {
    case kCmdClearType:
        state = {true, m_bBookOpen, m_bClearType, false};
        break;
    case kCmdFitToWindow:
        state = {true, m_bBookOpen, m_bFitToWindow, false};
        break;
    case kCmdTextSmallest:
    case kCmdTextSmall:
    case kCmdTextMedium:
    case kCmdTextLarge:
    case kCmdTextLargest:
        // The radio mark sits where SetTextSize last put it, which is m_nTextSize.
        state = {true, true, id - kCmdTextSmallest == m_nTextSize, true};
        break;
    default:
        break;
    }
    return state;
}

void CMainFrame::UpdateCommandUI() {
    for (size_t i = 0; i < std::size(kCommandIds); ++i) {
        QAction* action = m_actions[i];
        if (!action)
            continue;
        const CommandState state = State(kCommandIds[i]);
        action->setEnabled(state.enabled);
        action->setChecked(state.checked);
    }
}
