/*
 * Sends each message to the installed handler, or to stderr without one, and exposes the caption
 * of the box being shown.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
MessageBoxHandler g_messageBoxHandler;
QString g_messageBoxCaption;
} // namespace

void ShowMessageBox(const QString& text) {
    ShowMessageBox(text, QString());
}

void ShowMessageBox(const QString& text, const QString& caption) {
    // A box shown from inside another handler keeps the outer caption afterwards.
    const QString outer = std::exchange(g_messageBoxCaption, caption);
    if (g_messageBoxHandler)
        g_messageBoxHandler(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // Restoring the saved caption lets a box shown from inside a handler leave the outer caption
    // in place.
    g_messageBoxCaption = outer;
}

QString MessageBoxCaption() {
    return g_messageBoxCaption;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(g_messageBoxHandler, std::move(handler));
}
