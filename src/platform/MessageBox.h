#pragma once

#include <QString>

#include <functional>

// The plain message box with one OK button. The application installs a handler that shows a real
// box; tests install one that records. Without a handler the text goes to stderr.
using MessageBoxHandler = std::function<void(const QString& text)>;

void ShowMessageBox(const QString& text);
// A box with its own caption; the handler finds it in MessageBoxCaption() while it runs.
void ShowMessageBox(const QString& text, const QString& caption);
// The caption of the box being shown; empty for the program's usual caption.
QString MessageBoxCaption();
// Installs handler and returns the one it replaces; an empty handler restores stderr. Install
// through CScopedInstall<SetMessageBoxHandler> so the previous handler comes back.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
