#pragma once

#include "display/FrameServices.h"
#include "platform/ScopedInstall.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class CHtmlVIew;
class CSearchDlg;
class IBookSource;
class IContentsView;
class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolBar;
class CMainFrame;

// The one frame; set while it exists, null before the frame is made and after it goes.
extern CMainFrame* g_pMainFrame;
// Installs frame as g_pMainFrame and returns the one it replaces. The frame installs itself.
CMainFrame* SetMainFrame(CMainFrame* frame);

// Command ids of the menu 128 and the toolbar 184.
enum ECommand : int {
    kCmdFileOpen = 57601,
    kCmdRecentFile = 57616, // the first of the four recent-file entries
    kCmdAbout = 57664,
    kCmdExit = 57665,
    kCmdContentsRadio = 32809, // "Table of contents"
    kCmdTextRadio = 32810,     // "Text"
    kCmdSearchMenu = 32811,    // "Search"
    kCmdSearchButton = 32812,
    kCmdToggleContents = 32774,
    kCmdPreviousTopic = 32775,
    kCmdNextTopic = 32776,
    kCmdBack = 32804,
    kCmdForward = 32806,
    kCmdClearType = 32777,
    kCmdFitToWindow = 32779,
    kCmdTextSmallest = 32780,
    kCmdTextSmall = 32781,
    kCmdTextMedium = 32782,
    kCmdTextLarge = 32783,
    kCmdTextLargest = 32784,
    kCmdShowImages = 32794,
    kCmdEnableCss = 32807,
    kCmdHideTaskbar = 32814,
};

// Kept for the code that knows the display settings by this name.
using EDisplayCommand = ECommand;

inline constexpr int kMenuId = 128;
inline constexpr int kToolbarId = 184;
inline constexpr int kRecentFileCount = 4;

// What the menu shows for one command.
struct CommandState {
    bool handled = false; // the frame has a rule for this id
    bool enabled = false;
    bool checked = false;
    bool radio = false; // the check is a radio mark
    QString text;       // empty: the text does not change
};

// Makes the three client views; each returns null when its view cannot be made.
struct FrameViews {
    std::function<QWidget*()> splash;
    std::function<IContentsView*()> contents;
    std::function<CHtmlVIew*()> topic;
};

// Runs the file-open dialog and returns the chosen path, or an empty text on cancel.
using OpenFileDialog = std::function<QString(QWidget* parent)>;
// Runs the search dialog modally (tests drive it instead).
using SearchDialogRunner = std::function<void(CSearchDlg& dialog)>;

// The main window: menus, toolbar and the three views, one of them on show; holds the reading
// settings of the run and serves every command except About, the recent files and Exit.
class CMainFrame : public QMainWindow, public IFrameServices {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds menu 128 and toolbar 184 and makes the three views in order, then brings the
    // splash view on show. False when any of them cannot be made.
    bool Create(const FrameViews& views);

    // Places a view in the frame under its own id; the frame owns it from then on. Each view can
    // be placed once; false when one is already there (the view is then not taken).
    bool SetSplashView(QWidget* view);
    bool SetContentsView(IContentsView* view);
    bool SetTopicView(CHtmlVIew* view);
    // The document whose book the commands read (not owned).
    void SetDocument(IBookSource* document) { m_pDocument = document; }

    // IFrameServices
    bool SwitchToView(int id) override;
    void ToggleFitToWindow() override;
    bool IsFitToWindow() const override { return m_bFitToWindow; }

    // id is 32780 (smallest) to 32784 (largest); other ids are ignored.
    void SetTextSize(int id);
    void ToggleClearType();
    void ToggleContentsView();
    void OnSearch();
    void SetTaskbarHidden(bool hide);
    // Stores whether the book has a contents tree and unhides buttons 32774, 32775 and 32776.
    void ShowContentsButtons(bool contentsReady);
    // Unhides buttons 32804, 32806 and 32812.
    void ShowHistoryButtons();
    // Puts the radio mark of "Table of contents", "Text" and "Search" on id.
    void SetContentsRadio(int id);
    int ContentsRadio() const { return m_nContentsRadio; }

    // Runs a command as its menu item or button would: only when its rule enables it; the states
    // are brought up to date afterwards. False when the command is disabled or unknown.
    bool OnCommand(int id);
    // The state of any command id, as the update rules give it.
    CommandState State(int id) const;
    // The menu or toolbar action of a command id, null when the frame has none. For the ids that
    // are both, the menu item.
    QAction* Action(int id) const;
    // The toolbar button of a command id, null when the toolbar has none.
    QAction* ToolbarButton(int id) const;
    // Brings every action's enabled, check and text state in line with State().
    void UpdateCommandUI();
    // The views' update: the topic view's, then the contents view's. Run after the views are made
    // and after every opened book.
    void InitialUpdateViews();
    // Rebuilds the recent-file entries of the File menu from the application's list.
    void UpdateRecentFiles();

    // The id the view with that own id carries now: 59648 while it is on show, else its own id;
    // 0 when there is no such view.
    int PaneId(int viewId) const;
    QWidget* ViewOnShow() const;

    // Tests replace the dialogs.
    void SetOpenFileDialog(OpenFileDialog dialog) { m_openFileDialog = std::move(dialog); }
    void SetSearchDialogRunner(SearchDialogRunner runner) { m_runSearchDialog = std::move(runner); }

    QMenu* FileMenu() const { return m_pFileMenu; }
    QToolBar* CommandBar() const { return m_pToolBar; }

    // Part of the display settings.
    bool m_bBookOpen = false;
    bool m_bFitToWindow = true;
    int m_nTextSize = 2;
    int m_nActiveViewId = 0;
    QWidget* m_pSplashView = nullptr;
    IContentsView* m_pContentsView = nullptr;
    CHtmlVIew* m_pTopicView = nullptr;
    bool m_bClearType = true;

    // The frame's own reading settings.
    QString m_strLastSearchWord;
    int m_nLastSearchSel = 0;
    bool m_bContentsReady = false;
    bool m_bImagesOn = true;
    bool m_bTaskbarHidden = false;
    bool m_bSimilarWords = true;
    bool m_bTitlesOnly = false;

signals:
    // The Open dialog gave a file, or a recent-file entry was chosen.
    void OpenFileRequested(const QString& path);
    void OpenRecentFileRequested(int index);
    void AboutRequested();
    // The window is about to close: the document closes first.
    void Closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ViewSlot {
        int ownId = 0;
        int paneId = 0;
        QWidget* view = nullptr;
    };
    ViewSlot* FindSlot(int id);
    const ViewSlot* FindSlot(int id) const;
    bool PlaceView(int id, QWidget* view);
    void SendSetting(int msg, int value);
    QAction* AddMenuAction(QMenu* menu, int id, const QString& text, bool checkable);
    QAction* AddButton(int id, const QString& text, const QIcon& icon);
    void CreateMenu();
    void CreateToolbar();
    void CreateShortcuts();
    void ShowToolbarWithItsButtons();
    void RunCommand(int id);
    void OnFileOpen();
    void OnBackOrForward(int id);
    void OnEnableCss();
    void OnShowImages();
    class CChmBook* Book() const;

    QStackedWidget* m_pStack = nullptr;
    IBookSource* m_pDocument = nullptr;
    ViewSlot m_views[3];
    std::map<int, QAction*> m_actions;
    std::map<int, QAction*> m_buttons;
    QMenu* m_pFileMenu = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QAction* m_pRecentPlaceholder = nullptr;
    QAction* m_pRecentSeparator = nullptr;
    QAction* m_pRecentActions[kRecentFileCount] = {};
    QTimer* m_pIdleTimer = nullptr;
    int m_nContentsRadio = 0; // no mark until a book opens
    Qt::WindowStates m_stateBeforeFullScreen = Qt::WindowNoState;
    OpenFileDialog m_openFileDialog;
    SearchDialogRunner m_runSearchDialog;
    // Set at the end of construction: the frame in force while it exists.
    std::optional<CScopedInstall<SetMainFrame>> m_installAsMainFrame;
    std::optional<CScopedInstall<SetFrameServices>> m_installAsFrameServices;

public:
    // The recent-file list shown in the File menu (not owned); set by the application.
    std::function<QStringList()> m_recentFiles;
};
