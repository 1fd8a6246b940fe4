/*
 * Keeps what the display logic sends the control and plays notifications into its host: Send only
 * appends, the lookups scan that log, and Raise takes the part of the log that the host adds while
 * it handles one notification.
 */
#include "support/widgets/RecordingHtmlControl.h"

void CRecordingHtmlControl::Send(const HtmlControlMessage& message) {
    m_messages.append(message);
}

QList<int> CRecordingHtmlControl::Numbers() const {
    QList<int> numbers;
    numbers.reserve(m_messages.size());
    for (const HtmlControlMessage& m : m_messages)
        numbers.append(m.msg);
    return numbers;
}

int CRecordingHtmlControl::Count(int msg) const {
    int n = 0;
    for (const HtmlControlMessage& m : m_messages)
        if (m.msg == msg)
            ++n;
    return n;
}

const HtmlControlMessage* CRecordingHtmlControl::Last(int msg) const {
    // Walks backwards so the first match is the newest; the decrement in the condition stops after
    // index 0 without going negative.
    for (qsizetype i = m_messages.size(); i-- > 0;)
        if (m_messages[i].msg == msg)
            return &m_messages[i];
    return nullptr;
}

CRecordingHtmlControl::Raised CRecordingHtmlControl::RaiseLink(const QByteArray& target) {
    return Raise(HtmlNotification{kHtmlNotifyLink, target, 0});
}

CRecordingHtmlControl::Raised CRecordingHtmlControl::RaiseImageRequest(const QByteArray& target,
                                                                       int cookie) {
    return Raise(HtmlNotification{kHtmlNotifyImage, target, cookie});
}

CRecordingHtmlControl::Raised CRecordingHtmlControl::Raise(const HtmlNotification& notification) {
    Raised raised;
    // Without a host, result stays 0 and answers stay empty.
    if (!m_pHost)
        return raised;
    // The log size before the call marks where the host's answers begin, e.g. with 3 messages
    // logged and 2 sent by the host, the answers are indices 3 and 4.
    const qsizetype before = m_messages.size();
    raised.result = m_pHost->OnNotify(notification);
    // The host answers synchronously, so whatever it sent during the call is its answer.
    for (qsizetype i = before; i < m_messages.size(); ++i)
        raised.answers.append(m_messages[i]);
    return raised;
}
