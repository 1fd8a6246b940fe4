/*
 * Builds the messages the topic view sends to the HTML control, each factory filling only the
 * fields its message number uses.
 */
#include "display/HtmlControl.h"

HtmlControlMessage HtmlControlMessage::Setting(int msg, int value) {
    HtmlControlMessage m;
    m.msg = msg;
    m.value = value;
    return m;
}

HtmlControlMessage HtmlControlMessage::Navigate(const QString& url) {
    HtmlControlMessage m;
    m.msg = kHtmlNavigate;
    m.wParam = kHtmlNavigateFlags;
    m.url = url;
    return m;
}

HtmlControlMessage HtmlControlMessage::ImageAnswer(int cookie, const QImage& bitmap) {
    HtmlControlMessage m;
    m.msg = kHtmlImageAnswer;
    m.image.cookie = cookie;
    m.image.bitmap = bitmap;
    // A picture that did not decode is answered with a size of 0 by 0.
    m.image.height = bitmap.isNull() ? 0 : bitmap.height();
    m.image.width = bitmap.isNull() ? 0 : bitmap.width();
    m.image.ownerFlag = 1;
    return m;
}

// A missing image carries its cookie in value, not in image.cookie as an answer does.
HtmlControlMessage HtmlControlMessage::ImageMissing(int cookie) {
    HtmlControlMessage m;
    m.msg = kHtmlImageMissing;
    m.value = cookie;
    return m;
}
