#pragma once

#include <QString>
#include <QUrl>

// A target is a web link when it begins with "http://" or "https://" (any letter case) and names
// a host. Its other characters do not matter: a space, "|", "{" or a stray "%" in it is the
// book's careless spelling of a web address, not a path of the book.
bool IsWebLink(const QString& target);

// The address as a browser takes it: parsed tolerantly and fully percent-encoded (a space becomes
// "%20", "|" "%7C", a "%" that starts no escape "%25"; escapes already there stay). An invalid
// URL when target is no web link.
QUrl WebLinkUrl(const QString& target);

// The web address that a contents item's path ("/" followed by the sitemap's Local value) stands
// for, when the Local value is itself a web link; an empty string for a path of the book.
QString ContentsItemWebAddress(const QString& path);
