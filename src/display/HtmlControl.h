#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

class QWidget;

// Message numbers the topic view sends to the HTML viewer control, and the notification codes the
// control raises on its host. The numbers are the control's own (WM_USER based).
enum EHtmlMessage : int {
    kHtmlImageAnswer = 1127,  // an inline image, answering a request
    kHtmlFitToWindow = 1131,  // value 1 or 0
    kHtmlImageMissing = 1133, // value: the cookie of a request that gets no image
    kHtmlContextMenu = 1134,  // value 1
    kHtmlClearType = 1138,    // value 1 or 0
    kHtmlScripting = 1139,    // value 1
    kHtmlTextSize = 1140,     // value 0 (smallest) to 4 (largest), 2 medium
    kHtmlNavigate = 1144,     // url: "file://" + path, optionally "#" + anchor
};

enum EHtmlNotification : int {
    kHtmlNotifyLink = 1125,  // a link was activated
    kHtmlNotifyImage = 1126, // the page needs an inline image
};

// The flag word that goes with kHtmlNavigate.
constexpr int kHtmlNavigateFlags = 4128;

// The answer to an inline image request. The control owns the bitmap from then on.
struct HtmlImageAnswer {
    int cookie = 0;
    int height = 0;
    int width = 0;
    QImage bitmap; // null for a picture that did not decode
    int ownerFlag = 1;
};

// One message to the control. Only the fields that belong to msg are meaningful: value for the
// settings and kHtmlImageMissing, url for kHtmlNavigate, image for kHtmlImageAnswer.
struct HtmlControlMessage {
    int msg = 0;
    int wParam = 0;
    qintptr value = 0;
    QString url;
    HtmlImageAnswer image;

    // kHtmlFitToWindow, kHtmlContextMenu, kHtmlClearType, kHtmlScripting, kHtmlTextSize.
    static HtmlControlMessage Setting(int msg, int value);
    static HtmlControlMessage Navigate(const QString& url);
    static HtmlControlMessage ImageAnswer(int cookie, const QImage& bitmap);
    static HtmlControlMessage ImageMissing(int cookie);
};

// What the control raises on its host. The target is the reference as 8-bit text, exactly as the
// control has it.
struct HtmlNotification {
    int code = 0;
    QByteArray target;
    int cookie = 0;
};

// The control's host (the topic view). Notifications are delivered synchronously: an image
// request is answered with kHtmlImageAnswer or kHtmlImageMissing (through the control's Send)
// before OnNotify returns. The result is 1 when handled; 0 for an image request means "not
// answered, load it yourself", and for codes the host does not know.
class IHtmlControlHost {
public:
    virtual ~IHtmlControlHost() = default;
    virtual int OnNotify(const HtmlNotification& notification) = 0;
};

// The HTML viewer control as the display logic sees it. The host sends, in this order, the
// settings kHtmlFitToWindow, kHtmlClearType, kHtmlTextSize, kHtmlContextMenu, kHtmlScripting,
// then navigations. Send is synchronous; it has no result.
class IHtmlControl {
public:
    virtual ~IHtmlControl() = default;
    virtual void Send(const HtmlControlMessage& message) = 0;
    // The host that receives notifications (not owned); nullptr detaches it.
    virtual void SetHost(IHtmlControlHost* host) = 0;
    // The widget that shows the pages, for the host to lay out; null when the control has none.
    virtual QWidget* Widget() = 0;
};
