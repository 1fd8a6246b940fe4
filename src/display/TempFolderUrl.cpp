/*
 * Turns a temp folder path into a percent-encoded file URL, and maps a reference that starts with
 * that URL back to a file name inside the folder. ResolveTempFolderReference rebuilds the URL with
 * TempFolderUrl and compares it with the start of the reference. It then tries the rest as written
 * against the file system, and otherwise percent-decoded.
 */
#include "display/TempFolderUrl.h"

#include "platform/CodePage.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

namespace {

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool IsFile(const QString& path) {
    IFileSystem::Attributes attributes;
    return FileSystem().GetAttributes(path, attributes) == kFileOk && !attributes.isDirectory;
}

} // namespace

QByteArray TempFolderUrl(const QString& folder) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray path = WithSlash(folder).toUtf8();
    QByteArray url("file://");
    // Each byte takes at most three characters, so this one reserve covers the worst case.
    url.reserve(url.size() + path.size() * 3);
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            url.append(c);
        } else {
            url.append('%');
            // High nibble, then low nibble: a space (0x20) becomes "%20".
            url.append(kHex[byte >> 4]);
            url.append(kHex[byte & 0xF]);
        }
    }
    return url;
}

QString ResolveTempFolderReference(const QString& reference, const QString& folder) {
    const QString prefix = QString::fromLatin1(TempFolderUrl(folder));
    // The scheme may come back in another letter case; the rest is compared exactly.
    if (reference.size() <= prefix.size() ||
        !reference.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ||
        QStringView(reference).mid(7, prefix.size() - 7) != QStringView(prefix).mid(7))
        return QString();
    // The reference is longer than the prefix, so rest is never empty here. It may still be "." or
    // hold a slash, which IsPlainFileName rejects.
    const QString rest = reference.mid(prefix.size());
    const QString base = WithSlash(folder);
    if (IsPlainFileName(rest) && IsFile(base + rest))
        return base + rest;
    // The decoded name is used only when the name as written is no existing plain file. The
    // decoded name's existence is not checked.
    const QString decoded = QString::fromUtf8(CCodePage::DecodePercentBytes(rest.toUtf8()));
    return IsPlainFileName(decoded) ? base + decoded : QString();
}
