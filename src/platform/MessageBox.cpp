#include "platform/MessageBox.h"

#include <cstdio>

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
QString& Caption() {
    static QString caption;
    return caption;
}
} // namespace

void ShowMessageBox(const QString& text) {
    ShowMessageBox(text, QString());
}

void ShowMessageBox(const QString& text, const QString& caption) {
    // A box shown from inside another handler keeps the outer caption afterwards.
    const QString outer = Caption();
    Caption() = caption;
    if (Handler())
        Handler()(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    Caption() = outer;
}

QString MessageBoxCaption() {
    return Caption();
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
