/*
 * Checks the recording HTML control that the view tests use. It logs every message sent to it and
 * raises notifications to a host, returning the host's result together with any messages the host
 * sent while handling that notification. The host below answers image requests from inside
 * OnNotify, so each answer comes back with the request that caused it.
 */
#include "support/widgets/RecordingHtmlControl.h"

#include <gtest/gtest.h>

namespace {

// Answers image requests the way the topic view does: before returning, through the control.
class CAnsweringHost final : public IHtmlControlHost {
public:
    explicit CAnsweringHost(IHtmlControl& control) : m_control(control) {}
    // Every notification is recorded before it is handled. Image and link notifications return 1,
    // any other code returns 0.
    int OnNotify(const HtmlNotification& n) override {
        m_seen.append(n);
        if (n.code == kHtmlNotifyImage) {
            if (n.target == "missing.gif")
                m_control.Send(HtmlControlMessage::ImageMissing(n.cookie));
            else
                m_control.Send(HtmlControlMessage::ImageAnswer(n.cookie, QImage()));
            return 1;
        }
        return n.code == kHtmlNotifyLink ? 1 : 0;
    }

    QList<HtmlNotification> m_seen;

private:
    IHtmlControl& m_control;
};

} // namespace

TEST(RecordingHtmlControl, AnswersSentDuringANotificationComeBackWithIt) {
    CRecordingHtmlControl control;
    EXPECT_EQ(control.RaiseLink("a.htm").result, 0); // no host yet

    CAnsweringHost host(control);
    control.SetHost(&host);
    control.Send(HtmlControlMessage::Setting(kHtmlFitToWindow, 1));
    control.Send(HtmlControlMessage::Navigate("file:///t/file1.html#s"));

    const auto image = control.RaiseImageRequest("pic.gif", 7);
    EXPECT_EQ(image.result, 1);
    ASSERT_EQ(image.answers.size(), 1);
    EXPECT_EQ(image.answers[0].msg, kHtmlImageAnswer);
    EXPECT_EQ(image.answers[0].image.cookie, 7);
    EXPECT_EQ(image.answers[0].image.ownerFlag, 1);
    // A picture that did not decode is answered with no bitmap and a size of 0 by 0.
    EXPECT_EQ(image.answers[0].image.width, 0);
    EXPECT_EQ(image.answers[0].image.height, 0);

    const auto missing = control.RaiseImageRequest("missing.gif", 8);
    ASSERT_EQ(missing.answers.size(), 1);
    EXPECT_EQ(missing.answers[0].msg, kHtmlImageMissing);
    EXPECT_EQ(missing.answers[0].value, 8);

    const auto link = control.RaiseLink("b.htm#x");
    EXPECT_EQ(link.result, 1);
    EXPECT_TRUE(link.answers.isEmpty());
    // An unknown code such as 9999 still reaches the host, which returns 0 for it.
    EXPECT_EQ(control.Raise({9999, "x", 0}).result, 0);

    // Numbers lists every sent message in order; answers the host sent during notifications are
    // logged the same way as the Setting and Navigate sent directly.
    EXPECT_EQ(control.Numbers(),
              (QList<int>{kHtmlFitToWindow, kHtmlNavigate, kHtmlImageAnswer, kHtmlImageMissing}));
    EXPECT_EQ(control.Count(kHtmlNavigate), 1);
    ASSERT_NE(control.Last(kHtmlNavigate), nullptr);
    EXPECT_EQ(control.Last(kHtmlNavigate)->wParam, kHtmlNavigateFlags);
    EXPECT_EQ(control.Last(kHtmlNavigate)->url, QStringLiteral("file:///t/file1.html#s"));
    EXPECT_EQ(control.Last(kHtmlClearType), nullptr);
    // Four notifications reached the host: the picture, the missing picture, the link and code
    // 9999. The first link was raised before SetHost, so the host never saw it.
    ASSERT_EQ(host.m_seen.size(), 4);
    EXPECT_EQ(host.m_seen[1].target, QByteArray("missing.gif"));
    EXPECT_EQ(host.m_seen[1].cookie, 8);
}

TEST(RecordingHtmlControl, ImageAnswerCarriesTheBitmapAndItsSize) {
    QImage bitmap(12, 5, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    const HtmlControlMessage m = HtmlControlMessage::ImageAnswer(3, bitmap);
    EXPECT_EQ(m.msg, kHtmlImageAnswer);
    EXPECT_EQ(m.wParam, 0);
    EXPECT_EQ(m.image.width, 12);
    EXPECT_EQ(m.image.height, 5);
    EXPECT_EQ(m.image.bitmap.pixel(0, 0), bitmap.pixel(0, 0));
}
