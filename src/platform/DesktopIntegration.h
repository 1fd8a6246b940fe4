#pragma once

#include <QString>

// The freedesktop side of the file association: a desktop entry that declares the program for a
// MIME type, and the user's default application for that type.
namespace DesktopIntegration {

inline constexpr const char* kMimeType = "application/vnd.ms-htmlhelp";
inline constexpr const char* kDesktopFileName = "quillon.desktop";

// $XDG_DATA_HOME/applications/quillon.desktop
QString DesktopEntryPath();
// $XDG_CONFIG_HOME/mimeapps.list
QString MimeAppsPath();

// A desktop entry that runs executable with the file to open. The Exec line quotes the path as
// freedesktop desktop entries require (reserved characters escaped inside double quotes).
QByteArray DesktopEntry(const QString& executable);
// Writes the desktop entry (replacing what is there). False when it cannot be written.
bool WriteDesktopEntry(const QString& executable);

// The desktop file the user's mimeapps.list names as default for type, empty when none.
QString DefaultApplication(const QString& mimeType);
// Makes the program the default for its type, unless the user already chose one. True when the
// entry is in place (written now or already there); false when it could not be written.
bool SetDefaultIfUnset();

// text with every character the Exec key reserves escaped, in double quotes.
QString QuoteExecArgument(const QString& text);

} // namespace DesktopIntegration
