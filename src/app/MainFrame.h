#pragma once

#include "display/FrameServices.h"

#include <QMainWindow>

#include <array>

class CHtmlVIew;
class IBookSource;
class QAction;
class QStackedWidget;

// Command ids of the display settings.
enum EDisplayCommand : int {
    kCmdClearType = 32777,
    kCmdFitToWindow = 32779,
    kCmdTextSmallest = 32780,
    kCmdTextSmall = 32781,
    kCmdTextMedium = 32782,
    kCmdTextLarge = 32783,
    kCmdTextLargest = 32784,
};

// What the menu shows for one command.
struct CommandState {
    bool handled = false; // the frame has a rule for this id
    bool enabled = false;
    bool checked = false;
    bool radio = false; // the check is a radio mark
};

// The main window: shows one of its three views at a time and holds the display settings it
// applies to the topic view's HTML viewer control.
class CMainFrame : public QMainWindow, public IFrameServices {
    Q_OBJECT

public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Places a view in the frame under its own id; the frame owns it from then on. Each view can
    // be placed once; false when one is already there (the view is then not taken).
    bool SetSplashView(QWidget* view);
    bool SetContentsView(QWidget* view);
    bool SetTopicView(CHtmlVIew* view);
    // The document whose book gives the caption (not owned).
    void SetDocument(IBookSource* document) { m_pDocument = document; }

    // IFrameServices
    bool SwitchToView(int id) override;
    void ToggleFitToWindow() override;
    bool IsFitToWindow() const override { return m_bFitToWindow; }

    // id is 32780 (smallest) to 32784 (largest); other ids are ignored.
    void SetTextSize(int id);
    void ToggleClearType();

    // The menu state of a command id.
    CommandState State(int id) const;
    // The action of a command id, null when the frame has none.
    QAction* Action(int id) const;
    // Brings every action's enabled and check state in line with State().
    void UpdateCommandUI();

    // The id the view with that own id carries now: 59648 while it is on show, else its own id;
    // 0 when there is no such view.
    int PaneId(int viewId) const;
    QWidget* ViewOnShow() const;

    bool m_bBookOpen = false;
    bool m_bFitToWindow = true;
    int m_nTextSize = 2;
    int m_nActiveViewId = 0;
    QWidget* m_pSplashView = nullptr;
    QWidget* m_pContentsView = nullptr;
    CHtmlVIew* m_pTopicView = nullptr;
    bool m_bClearType = true;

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
    QAction* AddAction(int id, const QString& text);

    QStackedWidget* m_pStack = nullptr;
    IBookSource* m_pDocument = nullptr;
    std::array<ViewSlot, 3> m_views{};
    std::array<QAction*, 7> m_actions{};
};

// The one frame; set while it exists.
extern CMainFrame* g_pMainFrame;
