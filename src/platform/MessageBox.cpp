#include "platform/MessageBox.h"

#include <cstdio>

namespace {
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}
} // namespace

void ShowMessageBox(const QString& text) {
    if (Handler())
        Handler()(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}
