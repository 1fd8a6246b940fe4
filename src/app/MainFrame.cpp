/*
 * Holds the main window: a menu bar, a toolbar, and a stack for the splash, contents and topic
 * views, with all user actions reduced to integer command ids. Menu items and buttons call
 * RunCommand directly, while window shortcuts pass through OnCommand, which first asks State
 * whether the id is handled and enabled. State derives each command's enabled and checked marks
 * from the frame's flags and the topic view's history. UpdateCommandUI pushes those marks into the
 * actions every 200 ms, before the File and Settings menus and the Text Size submenu show, and
 * after each command. Create must follow construction: it makes each view once from its factory
 * and leaves the splash view on show. Opening books is left to whoever handles OpenFileRequested
 * and OpenRecentFileRequested.
 */
#include "app/MainFrame.h"

#include "app/ContentsView.h"
#include "app/SearchDlg.h"
#include "app/ToolbarIcons.h"
#include "book/ChmBook.h"
#include "display/BookSource.h"
#include "display/HtmlControl.h"
#include "display/HtmlView.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <utility>

// The frame in force. Create sets it directly, and SetMainFrame swaps in a new value and returns
// the old one so a caller can put it back.
CMainFrame* g_pMainFrame = nullptr;

CMainFrame* SetMainFrame(CMainFrame* frame) {
    return std::exchange(g_pMainFrame, frame);
}

namespace {

// How often the toolbar asks for its buttons' states while the program is idle.
constexpr int kIdleUpdateMs = 200;

const char kCssWarning[] = "Disabling the CSS may result in better readability";
const char kCssWarningCaption[] = "Warning...";
const char kOpenFilter[] = "CHM files (*.chm)";

// Every view keeps the size of the stack, not only the one on show: a page laid out in the topic
// view while another view is on show is then laid out at the width it will be shown at.
class CViewStack final : public QStackedWidget {
public:
    explicit CViewStack(QWidget* parent) : QStackedWidget(parent) {}

protected:
    // The base class lays out only the page on show. Every other page then gets that page's
    // geometry, or contentsRect when no page is current. Pages already at that geometry are
    // skipped so they get no needless resize.
    void resizeEvent(QResizeEvent* event) override {
        QStackedWidget::resizeEvent(event);
        const QWidget* current = currentWidget();
        const QRect area = current ? current->geometry() : contentsRect();
        for (int i = 0; i < count(); ++i) {
            QWidget* view = widget(i);
            if (view != current && view->geometry() != area)
                view->setGeometry(area);
        }
    }
};

// Runs a modal dialog that accepts only an existing file. It returns an empty string on cancel or
// when nothing was selected, and otherwise the first selected path.
QString RunOpenFileDialog(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromLatin1(kOpenFilter));
    dialog.setDefaultSuffix(QStringLiteral("chm"));
    dialog.setWindowTitle(QString::fromLatin1(StringTable::kOpenText));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

// The three slots get their own ids in a fixed order (splash, contents, topic), and FindSlot
// searches by these ids. The views themselves arrive later in Create. Until then m_pTopicView is
// null, which State and SendSetting check for.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    m_pStack = new CViewStack(this);
    setCentralWidget(m_pStack);
    m_views[0].ownId = kSplashViewId;
    m_views[1].ownId = kContentsViewId;
    m_views[2].ownId = kTopicViewId;
    setWindowTitle(QString::fromLatin1(StringTable::kAppNameText));
    // The first size of the window at each start; nothing about it is saved.
    resize(1000, 720);

    CreateMenu();
    CreateToolbar();
    CreateShortcuts();

    // The toolbar has no menu that asks before it shows: it asks while the program is idle.
    m_pIdleTimer = new QTimer(this);
    m_pIdleTimer->setInterval(kIdleUpdateMs);
    connect(m_pIdleTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    m_pIdleTimer->start();

    m_installAsMainFrame.emplace(this);
    m_installAsFrameServices.emplace(this);
    UpdateCommandUI();
}

// The installs undo themselves: the frame (and frame services) in force before come back.
CMainFrame::~CMainFrame() = default;

// Records the action under its id in m_actions, where a later action with the same id would
// replace it. The triggered handler calls RunCommand without asking State, so menu items rely on
// UpdateCommandUI having disabled them.
QAction* CMainFrame::AddMenuAction(QMenu* menu, int id, const QString& text, bool checkable) {
    auto* action = new QAction(text, this);
    action->setData(id);
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    menu->addAction(action);
    m_actions[id] = action;
    return action;
}

// Buttons go into m_buttons, a map separate from m_actions. The search button therefore has its
// own id and rule, distinct from the Search menu item.
QAction* CMainFrame::AddButton(int id, const QString& text, const QIcon& icon) {
    auto* action = new QAction(icon, text, this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_pToolBar->addAction(action);
    m_buttons[id] = action;
    return action;
}

void CMainFrame::CreateMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QString::number(kMenuId));

    m_pFileMenu = bar->addMenu(QStringLiteral("&File"));
    AddMenuAction(m_pFileMenu, kCmdFileOpen, QStringLiteral("&Open...\tCtrl+O"), false)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_pFileMenu->addSeparator();
    // The placeholder is stored in m_actions under kCmdRecentFile, the same id the first recent
    // entry carries. Action() picks between the two by whether the entry is visible.
    m_pRecentPlaceholder =
        AddMenuAction(m_pFileMenu, kCmdRecentFile, QStringLiteral("Recent File"), false);
    for (int i = 0; i < kRecentFileCount; ++i) {
        auto* entry = new QAction(this);
        const int index = i;
        // Each entry's id is kCmdRecentFile + i. index is captured by value, so each lambda keeps
        // its own slot number.
        entry->setData(kCmdRecentFile + i);
        entry->setVisible(false);
        connect(entry, &QAction::triggered, this,
                [this, index] { RunCommand(kCmdRecentFile + index); });
        m_pFileMenu->addAction(entry);
        m_pRecentActions[i] = entry;
    }
    m_pRecentSeparator = m_pFileMenu->addSeparator();
    auto* viewGroup = new QActionGroup(this);
    // ExclusiveOptional lets both radio items be unchecked. The mark itself is set from
    // m_nContentsRadio in State.
    viewGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    viewGroup->addAction(
        AddMenuAction(m_pFileMenu, kCmdContentsRadio, QStringLiteral("Table of contents"), true));
    viewGroup->addAction(AddMenuAction(m_pFileMenu, kCmdTextRadio, QStringLiteral("Text"), true));
    // "Search" belongs to the group but never carries its mark.
    AddMenuAction(m_pFileMenu, kCmdSearchMenu, QStringLiteral("Search"), false);
    m_pFileMenu->addSeparator();
    AddMenuAction(m_pFileMenu, kCmdAbout, QStringLiteral("&About Quillon..."), false);
    AddMenuAction(m_pFileMenu, kCmdExit, QStringLiteral("E&xit"), false);
    // Refreshing here brings the recent list and the marks up to date as the menu opens, not at
    // the next idle tick.
    connect(m_pFileMenu, &QMenu::aboutToShow, this, [this] {
        UpdateRecentFiles();
        UpdateCommandUI();
    });

    QMenu* settings = bar->addMenu(QStringLiteral("Settings"));
    AddMenuAction(settings, kCmdClearType, QStringLiteral("ClearType"), true);
    QMenu* textSize = settings->addMenu(QStringLiteral("Text Size"));
    auto* sizeGroup = new QActionGroup(this);
    const char* const sizes[] = {"Smallest", "Small", "Medium", "Large", "Largest"};
    // Entry n carries id kCmdTextSmallest + n. n is the value kept in m_nTextSize, and it is what
    // SetTextSize sends to the control.
    for (int n = 0; n < 5; ++n)
        sizeGroup->addAction(
            AddMenuAction(textSize, kCmdTextSmallest + n, QString::fromLatin1(sizes[n]), true));
    AddMenuAction(settings, kCmdFitToWindow, QStringLiteral("Fit to Window"), true);
    AddMenuAction(settings, kCmdShowImages, QStringLiteral("Show Images"), true);
    AddMenuAction(settings, kCmdEnableCss, QStringLiteral("Enable CSS"), true);
    AddMenuAction(settings, kCmdHideTaskbar, QStringLiteral("Hide Taskbar"), false);
    connect(settings, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    connect(textSize, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

void CMainFrame::CreateToolbar() {
    m_pToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    m_pToolBar->setObjectName(QString::number(kToolbarId));
    m_pToolBar->setMovable(false);
    m_pToolBar->setFloatable(false);
    m_pToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    const struct {
        int id;
        const char* tip;
    } buttons[] = {
        {kCmdToggleContents, "Contents / Topic"},
        {kCmdPreviousTopic, "Previous Topic"},
        {kCmdNextTopic, "Next Topic"},
        {kCmdBack, "Back"},
        {kCmdForward, "Forward"},
        {kCmdSearchButton, "Search"},
    };
    for (const auto& b : buttons)
        AddButton(b.id, QString::fromLatin1(b.tip), ToolbarIcon(b.id));
    // Nothing to do with them until a book is open.
    for (auto& [id, button] : m_buttons)
        button->setVisible(false);
    // Every button is hidden at this point, so the toolbar itself starts hidden.
    ShowToolbarWithItsButtons();
}

void CMainFrame::ShowToolbarWithItsButtons() {
    // A bar whose buttons are all hidden would be an empty strip under the menu.
    bool any = false;
    for (const auto& [id, button] : m_buttons)
        any = any || button->isVisible();
    m_pToolBar->setVisible(any);
}

void CMainFrame::CreateShortcuts() {
    // The desktop's usual keys. They live on the window, not on the buttons: a hidden button's
    // shortcut does nothing, and the rules decide whether the command runs.
    const struct {
        QKeySequence::StandardKey key;
        int id;
    } keys[] = {{QKeySequence::Back, kCmdBack},
                {QKeySequence::Forward, kCmdForward},
                {QKeySequence::Find, kCmdSearchMenu},
                {QKeySequence::Quit, kCmdExit}};
    for (const auto& k : keys) {
        // A platform may bind several sequences to one standard key, and each sequence gets its
        // own shortcut. A platform that binds none gets no shortcut, except Quit.
        QList<QKeySequence> bindings = QKeySequence::keyBindings(k.key);
        // Some desktops have no Quit key of their own; Ctrl+Q is what users try.
        if (bindings.isEmpty() && k.key == QKeySequence::Quit)
            bindings.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
        for (const QKeySequence& sequence : bindings) {
            auto* shortcut = new QShortcut(sequence, this);
            const int id = k.id;
            // These shortcuts go through OnCommand, so a disabled command is refused here even
            // though the shortcut still fires.
            connect(shortcut, &QShortcut::activated, this, [this, id] { OnCommand(id); });
        }
    }
}

// Looks in the recent range first, then the menu actions, then the toolbar buttons. With an empty
// list, id kCmdRecentFile yields the placeholder and kCmdRecentFile + 1 yields null.
QAction* CMainFrame::Action(int id) const {
    if (id >= kCmdRecentFile && id < kCmdRecentFile + kRecentFileCount) {
        const int index = id - kCmdRecentFile;
        if (m_pRecentActions[index] && m_pRecentActions[index]->isVisible())
            return m_pRecentActions[index];
        return index == 0 ? m_pRecentPlaceholder : nullptr;
    }
    if (auto it = m_actions.find(id); it != m_actions.end())
        return it->second;
    return ToolbarButton(id);
}

QAction* CMainFrame::ToolbarButton(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CChmBook* CMainFrame::Book() const {
    return m_pDocument ? m_pDocument->Book() : nullptr;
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

// Fails on a null view, an unknown id, or a slot that already holds a view, so each slot is filled
// once. The new view's pane id starts as its own id.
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

// The stack holds the interface's widget, while the frame keeps the interface for its calls.
bool CMainFrame::SetContentsView(IContentsView* view) {
    if (!view || !PlaceView(kContentsViewId, view->Widget()))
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

// Makes and places the views in order: splash, contents, topic. On a failure it deletes only the
// view just made and returns false. Views already placed stay in the stack, which owns them.
bool CMainFrame::Create(const FrameViews& views) {
    // The toolbar buttons are hidden and the text size is Medium from the constructor on.
    g_pMainFrame = this;
    QWidget* splash = views.splash ? views.splash() : nullptr;
    if (!SetSplashView(splash)) {
        delete splash;
        return false;
    }
    IContentsView* contents = views.contents ? views.contents() : nullptr;
    if (!contents || !SetContentsView(contents)) {
        if (contents)
            delete contents->Widget();
        return false;
    }
    CHtmlVIew* topic = views.topic ? views.topic() : nullptr;
    if (!SetTopicView(topic)) {
        delete topic;
        return false;
    }
    // The topic view's update runs first, because the contents view's update takes the topic view
    // from the frame.
    InitialUpdateViews();
    // The first switch makes the contents view active and gives it the first pane id. The second
    // hands the first pane id back to the splash view and hides the contents view, leaving the
    // splash view on show.
    SwitchToView(kContentsViewId);
    SwitchToView(kSplashViewId);
    UpdateCommandUI();
    return true;
}

void CMainFrame::InitialUpdateViews() {
    if (m_pTopicView)
        m_pTopicView->OnInitialUpdate();
    if (m_pContentsView)
        m_pContentsView->OnInitialUpdate();
}

// Returns 0 for an empty slot, kSplashViewId for the view on show, and the view's own id
// otherwise.
int CMainFrame::PaneId(int viewId) const {
    const ViewSlot* slot = FindSlot(viewId);
    return slot && slot->view ? slot->paneId : 0;
}

QWidget* CMainFrame::ViewOnShow() const {
    const ViewSlot* slot = FindSlot(m_nActiveViewId);
    return slot ? slot->view : nullptr;
}

bool CMainFrame::SwitchToView(int id) {
    // For the active id, the view is brought back to the front and shown again, and the call
    // returns false because nothing changed.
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
        // Going from splash to contents, the splash view's own id equals the first pane id, so for
        // that moment both slots carry kSplashViewId.
        old->paneId = old->ownId;
        old->view->hide();
    }
    m_nActiveViewId = id;
    target->paneId = kSplashViewId;
    m_pStack->setCurrentWidget(target->view);
    target->view->show();
    // Focus moves with the view so that keys go to the view now on show.
    target->view->setFocus();
    // A book whose open failed stays with the document until the next open; it has no title.
    if (id == kContentsViewId && m_bBookOpen) {
        if (CChmBook* book = Book())
            setWindowTitle(book->m_title);
    }
    return true;
}

// A setting is sent only once the topic view and its control exist. Before that only the frame's
// flag changes, and the value is not sent later.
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

// Ids outside the size range are ignored. Choosing the size already in force sends nothing and
// skips the state update.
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

void CMainFrame::SetContentsRadio(int id) {
    if (id != kCmdContentsRadio && id != kCmdTextRadio)
        return;
    m_nContentsRadio = id;
    UpdateCommandUI();
}

// Only the first three buttons are shown here. contentsReady then decides, through State, whether
// they are enabled.
void CMainFrame::ShowContentsButtons(bool contentsReady) {
    m_bContentsReady = contentsReady;
    for (int id : {kCmdToggleContents, kCmdPreviousTopic, kCmdNextTopic})
        m_buttons[id]->setVisible(true);
    ShowToolbarWithItsButtons();
    UpdateCommandUI();
}

void CMainFrame::ShowHistoryButtons() {
    for (int id : {kCmdBack, kCmdForward, kCmdSearchButton})
        m_buttons[id]->setVisible(true);
    ShowToolbarWithItsButtons();
    UpdateCommandUI();
}

// From the topic view, first selects the contents item of the topic on show and then switches
// views. From the contents view, switches to the topic view. From the splash view, does nothing.
void CMainFrame::ToggleContentsView() {
    if (m_nActiveViewId == kTopicViewId) {
        if (m_pContentsView && m_pTopicView) {
            const CChmBook* book = Book();
            // Item paths are narrow bytes in the book's code page. Without a book, UTF-8 is used
            // instead.
            const QByteArray path = book ? book->CodePage().ToNarrow(m_pTopicView->m_strTopicPath)
                                         : m_pTopicView->m_strTopicPath.toUtf8();
            // Only the selection moves: the topic on show is not loaded again.
            m_pContentsView->SetSuppressSelOpen(true);
            m_pContentsView->SelectItemByPath(path);
            m_pContentsView->SetSuppressSelOpen(false);
        }
        SwitchToView(kContentsViewId);
    } else if (m_nActiveViewId == kContentsViewId) {
        SwitchToView(kTopicViewId);
    }
}

void CMainFrame::OnBackOrForward(int id) {
    if (!m_pTopicView)
        return;
    // From the contents view, the topic view is brought up before the history moves.
    if (m_nActiveViewId == kContentsViewId)
        SwitchToView(kTopicViewId);
    if (id == kCmdBack)
        m_pTopicView->GoBack();
    else
        m_pTopicView->GoForward();
    // This button follows at once; the other one at the next state update.
    if (QAction* button = ToolbarButton(id))
        button->setEnabled(id == kCmdBack ? m_pTopicView->CanGoBack()
                                          : m_pTopicView->CanGoForward());
    // Makes the contents view find the current item again before the next previous/next command.
    if (m_pContentsView)
        m_pContentsView->SetPositionStale(true);
}

// Flips the topic view's CSS flag. Turning it off shows the warning, then removes the book's style
// sheets; turning it on extracts them again. The topic is reloaded in every case, even without a
// book.
void CMainFrame::OnEnableCss() {
    if (!m_pTopicView)
        return;
    m_pTopicView->m_bCssEnabled = !m_pTopicView->m_bCssEnabled;
    CChmBook* book = Book();
    if (!m_pTopicView->m_bCssEnabled) {
        ShowMessageBox(QString::fromLatin1(kCssWarning), QString::fromLatin1(kCssWarningCaption));
        if (book)
            book->RemoveStyleSheets();
    } else if (book) {
        book->ExtractStyleSheets();
    }
    m_pTopicView->ReloadTopic();
}

// The frame's flag is kept even while no topic view exists, and State reads it from there. The
// topic view only gets its flag set; nothing is reloaded.
void CMainFrame::OnShowImages() {
    m_bImagesOn = !m_bImagesOn;
    if (m_pTopicView)
        m_pTopicView->m_bShowImages = m_bImagesOn;
}

// Seeds the dialog with the last options and runs it through m_runSearchDialog when that is set,
// else modally. The two checkboxes are saved whatever the outcome, but the word and selection are
// saved only when a topic was chosen. The search button is always enabled by State, so the book
// check is made here.
void CMainFrame::OnSearch() {
    CChmBook* book = Book();
    if (!m_bBookOpen || !book)
        return;
    CSearchDlg dialog(*book, this);
    dialog.m_bSimilarWords = m_bSimilarWords;
    dialog.m_bTitlesOnly = m_bTitlesOnly;
    dialog.m_strLastWord = m_strLastSearchWord;
    dialog.m_nLastSel = m_nLastSearchSel;
    if (m_runSearchDialog)
        m_runSearchDialog(dialog);
    else
        dialog.exec();
    m_bSimilarWords = dialog.m_bSimilarWords;
    m_bTitlesOnly = dialog.m_bTitlesOnly;
    if (!dialog.m_bTopicChosen || dialog.m_strChosenUrl.isEmpty())
        return;
    m_strLastSearchWord = dialog.m_strLastWord;
    m_nLastSearchSel = dialog.m_nLastSel;
    if (!m_pTopicView)
        return;
    // The topic path is reset to "/" before the chosen URL is shown.
    m_pTopicView->m_strTopicPath = QStringLiteral("/");
    m_pTopicView->ShowTopic(dialog.m_strChosenUrl);
    SwitchToView(kTopicViewId);
}

void CMainFrame::SetTaskbarHidden(bool hide) {
    // Full screen stands in for hiding the task bar and start button: the window covers them.
    if (hide) {
        if (!isFullScreen()) {
            // The saved state leaves out full screen, so leaving restores what was there. For
            // example, a maximized window goes back to maximized. Minimized is cleared so the
            // window actually comes up.
            m_stateBeforeFullScreen = windowState() & ~Qt::WindowFullScreen;
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        }
    } else if (isFullScreen()) {
        setWindowState(m_stateBeforeFullScreen);
    }
}

void CMainFrame::OnFileOpen() {
    const QString saved = windowTitle();
    setWindowTitle(QString::fromLatin1(StringTable::kOpenText));
    const QString path = m_openFileDialog ? m_openFileDialog(this) : RunOpenFileDialog(this);
    if (path.isEmpty()) {
        setWindowTitle(saved);
        return;
    }
    // The title check below relies on the open handlers having finished when emit returns, as they
    // do over a direct connection.
    emit OpenFileRequested(path);
    // A successful open has put the book's title there. One that failed before the previous book
    // went leaves it open under its caption; one that failed after has no book to name.
    if (windowTitle() == QLatin1String(StringTable::kOpenText))
        setWindowTitle(m_bBookOpen ? saved : QString::fromLatin1(StringTable::kAppNameText));
}

// Used by the shortcuts. Returns false without running anything for an id that State does not
// handle or does not enable.
bool CMainFrame::OnCommand(int id) {
    const CommandState state = State(id);
    if (!state.handled || !state.enabled)
        return false;
    RunCommand(id);
    return true;
}

// Runs the command without asking State, and ends with UpdateCommandUI so every mark follows the
// change.
void CMainFrame::RunCommand(int id) {
    switch (id) {
    case kCmdFileOpen:
        OnFileOpen();
        break;
    case kCmdAbout:
        emit AboutRequested();
        break;
    case kCmdExit:
        close();
        break;
    case kCmdContentsRadio:
        SetContentsRadio(kCmdContentsRadio);
        // Choosing "Table of contents" from the topic view goes through ToggleContentsView, so the
        // topic's item is selected on the way.
        if (m_nActiveViewId == kTopicViewId)
            ToggleContentsView();
        break;
    case kCmdTextRadio:
        SetContentsRadio(kCmdTextRadio);
        if (m_nActiveViewId == kContentsViewId)
            SwitchToView(kTopicViewId);
        break;
    case kCmdSearchMenu:
    case kCmdSearchButton:
        OnSearch();
        break;
    case kCmdToggleContents:
        ToggleContentsView();
        break;
    case kCmdPreviousTopic:
        if (m_pContentsView)
            m_pContentsView->ShowPreviousTopic();
        break;
    case kCmdNextTopic:
        if (m_pContentsView)
            m_pContentsView->ShowNextTopic();
        break;
    case kCmdBack:
    case kCmdForward:
        OnBackOrForward(id);
        break;
    case kCmdClearType:
        ToggleClearType();
        break;
    case kCmdFitToWindow:
        ToggleFitToWindow();
        break;
    case kCmdTextSmallest:
    case kCmdTextSmall:
    case kCmdTextMedium:
    case kCmdTextLarge:
    case kCmdTextLargest:
        SetTextSize(id);
        break;
    case kCmdShowImages:
        OnShowImages();
        break;
    case kCmdEnableCss:
        OnEnableCss();
        break;
    case kCmdHideTaskbar:
        m_bTaskbarHidden = !m_bTaskbarHidden;
        SetTaskbarHidden(m_bTaskbarHidden);
        break;
    default:
        if (id >= kCmdRecentFile && id < kCmdRecentFile + kRecentFileCount)
            emit OpenRecentFileRequested(id - kCmdRecentFile);
        break;
    }
    UpdateCommandUI();
}

CommandState CMainFrame::State(int id) const {
    // Builds a handled state. checked and radio default to false, so a call like rule(x) gives a
    // plain command.
    auto rule = [](bool enabled, bool checked = false, bool radio = false) {
        CommandState state;
        state.handled = true;
        state.enabled = enabled;
        state.checked = checked;
        state.radio = radio;
        return state;
    };
    const bool canGoBack = m_pTopicView && m_pTopicView->CanGoBack();
    const bool canGoForward = m_pTopicView && m_pTopicView->CanGoForward();
    // Without a topic view, CSS counts as on.
    const bool css = m_pTopicView ? m_pTopicView->m_bCssEnabled : true;
    switch (id) {
    case kCmdFileOpen:
    case kCmdAbout:
    case kCmdExit:
    // The search button is always enabled here, unlike the Search menu item, which needs an open
    // book.
    case kCmdSearchButton:
        return rule(true);
    case kCmdContentsRadio:
    case kCmdTextRadio:
        return rule(id == kCmdContentsRadio ? m_bBookOpen && m_bContentsReady : m_bBookOpen,
                    m_nContentsRadio == id, true);
    case kCmdSearchMenu:
        return rule(m_bBookOpen);
    case kCmdToggleContents:
    case kCmdPreviousTopic:
    case kCmdNextTopic:
        return rule(m_bContentsReady);
    case kCmdBack:
        return rule(canGoBack);
    case kCmdForward:
        return rule(canGoForward);
    case kCmdClearType:
        return rule(m_bBookOpen, m_bClearType);
    case kCmdFitToWindow:
        return rule(m_bBookOpen, m_bFitToWindow);
    case kCmdTextSmallest:
    case kCmdTextSmall:
    case kCmdTextMedium:
    case kCmdTextLarge:
    case kCmdTextLargest:
        // The radio mark sits where SetTextSize last put it, which is m_nTextSize.
        return rule(true, id - kCmdTextSmallest == m_nTextSize, true);
    case kCmdShowImages:
        return rule(m_bBookOpen, m_bImagesOn);
    case kCmdEnableCss:
        return rule(m_bBookOpen, css);
    case kCmdHideTaskbar: {
        CommandState state = rule(true);
        state.text = QString::fromLatin1(m_bTaskbarHidden ? "Show Taskbar" : "Hide Taskbar");
        return state;
    }
    default:
        break;
    }
    // An entry is enabled only when the list reaches its index. With two files, offsets 0 and 1
    // are enabled and offset 2 is not. With no files, the placeholder at offset 0 is disabled.
    if (id >= kCmdRecentFile && id < kCmdRecentFile + kRecentFileCount) {
        const QStringList files = m_recentFiles ? m_recentFiles() : QStringList();
        // Without any file the first entry is the grayed "Recent File" item.
        return rule(id - kCmdRecentFile < files.size());
    }
    return CommandState();
}

// Applies State to every menu action and every button. checked is set only on checkable actions,
// and the text only when the state gives one, which here is only the taskbar item. The recent list
// is rebuilt last.
void CMainFrame::UpdateCommandUI() {
    auto apply = [this](int id, QAction* action) {
        const CommandState state = State(id);
        if (!state.handled)
            return;
        action->setEnabled(state.enabled);
        if (action->isCheckable())
            action->setChecked(state.checked);
        if (!state.text.isEmpty())
            action->setText(state.text);
    };
    for (auto& [id, action] : m_actions)
        apply(id, action);
    for (auto& [id, button] : m_buttons)
        apply(id, button);
    UpdateRecentFiles();
}

// The placeholder is shown only for an empty list. Each '&' in a path is doubled so that it shows
// instead of marking a mnemonic, and the number in front becomes the mnemonic. For example,
// "a&b.chm" at index 0 becomes "&1 a&&b.chm", shown as "1 a&b.chm".
void CMainFrame::UpdateRecentFiles() {
    const QStringList files = m_recentFiles ? m_recentFiles() : QStringList();
    // The grayed "Recent File" item stands in for an empty list.
    m_pRecentPlaceholder->setVisible(files.isEmpty());
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* entry = m_pRecentActions[i];
        entry->setEnabled(i < files.size());
        if (i < files.size()) {
            QString label = files[i];
            label.replace(QLatin1Char('&'), QLatin1String("&&"));
            entry->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(label));
            entry->setVisible(true);
        } else {
            entry->setVisible(false);
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // The document closes before the window goes.
    emit Closing();
    // The base handler runs after Closing has been emitted and handled.
    QMainWindow::closeEvent(e);
}
