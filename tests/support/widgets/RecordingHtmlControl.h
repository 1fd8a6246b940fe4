#pragma once

#include "display/HtmlControl.h"

#include <QList>

// An HTML viewer control that shows nothing: it keeps every message in the order it was sent and
// raises notifications on its host when a test asks, so the display logic runs without a window.
class CRecordingHtmlControl : public IHtmlControl {
public:
    void Send(const HtmlControlMessage& message) override;
    void SetHost(IHtmlControlHost* host) override { m_pHost = host; }
    QWidget* Widget() override { return nullptr; }

    IHtmlControlHost* Host() const { return m_pHost; }

    // Every message sent so far, oldest first.
    const QList<HtmlControlMessage>& Messages() const { return m_messages; }
    // Their numbers only, for order checks.
    QList<int> Numbers() const;
    // How many messages with that number were sent.
    int Count(int msg) const;
    // The newest message with that number; null when there is none.
    const HtmlControlMessage* Last(int msg) const;
    void Clear() { m_messages.clear(); }

    // What a notification brought: the host's result and the messages sent while it ran.
    struct Raised {
        int result = 0;
        QList<HtmlControlMessage> answers;
    };
    // Raises a link notification (1125) with the target. Without a host the result is 0.
    Raised RaiseLink(const QByteArray& target);
    // Raises an inline image request (1126) with the target and cookie.
    Raised RaiseImageRequest(const QByteArray& target, int cookie);
    // Raises any code, for hosts that must ignore codes they do not know.
    Raised Raise(const HtmlNotification& notification);

private:
    IHtmlControlHost* m_pHost = nullptr;
    QList<HtmlControlMessage> m_messages;
};
