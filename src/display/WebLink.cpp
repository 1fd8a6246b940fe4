/*
 * Recognises web links among a book's link targets and turns them into encoded URLs. WebLinkUrl
 * checks the scheme, repairs stray percent signs, parses tolerantly and rejects results without a
 * host; IsWebLink and ContentsItemWebAddress both rest on it.
 */
#include "display/WebLink.h"

namespace {

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "%" that starts no escape becomes "%25". QUrl's tolerant parsing would otherwise encode every
// "%" of such a text again, the good escapes too.
QString EscapeStrayPercents(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        // A "%" is kept as an escape only when two hex digits follow it: "50%off" and a trailing
        // "a%2" gain "25", while "%4F" stays.
        if (text[i] == u'%' &&
            !(i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])))
            out.append(QLatin1String("25"));
    }
    return out;
}

bool HasWebScheme(const QString& target) {
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

QUrl WebLinkUrl(const QString& target) {
    if (!HasWebScheme(target))
        return QUrl();
    QUrl url(EscapeStrayPercents(target), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

bool IsWebLink(const QString& target) {
    return WebLinkUrl(target).isValid();
}

QString ContentsItemWebAddress(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QString local = path.mid(1);
    return IsWebLink(local) ? local : QString();
}
