#pragma once

#include <QString>

#include <functional>

// The plain message box with one OK button. The application installs a handler that shows a real
// box; tests install one that records. Without a handler the text goes to stderr.
using MessageBoxHandler = std::function<void(const QString& text)>;

void ShowMessageBox(const QString& text);
// Installs handler and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
