#pragma once

#include <QByteArray>
#include <QString>

// How page files name the temp folder, and how the control finds a file from such a name.
//
// A page's head is 8-bit text in whatever charset the page declares, so the temp folder goes into
// it as ASCII that every charset reads alike: "file://", then the folder's path with "/"
// appended, in UTF-8, every byte other than A-Z a-z 0-9 "-" "." "_" "~" and "/" written as "%XX"
// (upper-case hexadecimal). "/tmp/a b%2" becomes "file:///tmp/a%20b%252/".
QByteArray TempFolderUrl(const QString& folder);

// The file directly inside folder that reference names, when reference begins with
// TempFolderUrl(folder): the rest taken as written when such a file exists, else with its "%XX"
// decoded as UTF-8 (whether or not that file exists). An empty string for any other reference, and
// for a rest that is no plain file name (empty, ".", "..", or holding "/" or "\"), so nothing
// outside the folder is ever named.
QString ResolveTempFolderReference(const QString& reference, const QString& folder);
