#include "platform/DesktopIntegration.h"

#include "platform/KeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const char kDefaultSection[] = "[Default Applications]";

// The key/value lines of mimeapps.list that name defaults, as (type, value) pairs in a section.
QString ReadDefault(const QString& file, const QString& mimeType) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inSection = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inSection = line == QLatin1String(kDefaultSection);
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || line.left(eq).trimmed() != mimeType)
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

} // namespace

namespace DesktopIntegration {

QString DesktopEntryPath() {
    return KeyStore::DataHome() + QStringLiteral("/applications/") + QLatin1String(kDesktopFileName);
}

QString MimeAppsPath() {
    return KeyStore::ConfigHome() + QStringLiteral("/mimeapps.list");
}

QString QuoteExecArgument(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    for (QChar c : text) {
        // Inside quotes, these four need a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
        // A lone % would start a field code.
        if (c == u'%')
            quoted += u'%';
    }
    quoted = u'"' + quoted + u'"';
    // The value is a string: its own escapes are undone before the Exec rules apply, so each
    // backslash is written twice.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return quoted;
}

QByteArray DesktopEntry(const QString& executable) {
    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=Quillon\n");
    entry += QStringLiteral("GenericName=CHM Reader\n");
    entry += QStringLiteral("Comment=Read Compiled HTML Help books\n");
    entry += QStringLiteral("Exec=%1 %f\n").arg(QuoteExecArgument(executable));
    entry += QStringLiteral("Icon=quillon\n");
    entry += QStringLiteral("Terminal=false\n");
    entry += QStringLiteral("MimeType=%1;\n").arg(QLatin1String(kMimeType));
    entry += QStringLiteral("Categories=Office;Viewer;\n");
    return entry.toUtf8();
}

bool WriteDesktopEntry(const QString& executable) {
    const QString path = DesktopEntryPath();
    const QByteArray entry = DesktopEntry(executable);
    {
        // An entry that already says the same is left alone: no write at each start.
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == entry)
            return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entry);
    return file.commit();
}

QString DefaultApplication(const QString& mimeType) {
    // The user's own list first, then the older place some desktops still read.
    QString value = ReadDefault(MimeAppsPath(), mimeType);
    if (value.isEmpty())
        value = ReadDefault(KeyStore::DataHome() + QStringLiteral("/applications/mimeapps.list"),
                            mimeType);
    return value;
}

bool SetDefaultIfUnset() {
    const QString type = QLatin1String(kMimeType);
    if (!DefaultApplication(type).isEmpty())
        return true;
    const QString path = MimeAppsPath();
    QByteArray text;
    {
        QFile existing(path);
        if (existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly))
                return false;
            text = existing.readAll();
        }
    }
    const QByteArray line = type.toUtf8() + '=' + QByteArray(kDesktopFileName) + ";\n";
    // Into the existing section when there is one, else a new section at the end; every other
    // line stays as the user wrote it.
    const QByteArray header = QByteArray(kDefaultSection);
    qsizetype at = -1;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        if (text.mid(pos, end - pos).trimmed() == header) {
            at = end < text.size() ? end + 1 : end;
            break;
        }
        pos = end + 1;
    }
    if (at >= 0) {
        if (at == text.size() && !text.endsWith('\n'))
            text += '\n', ++at;
        text.insert(at, line);
    } else {
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        if (!text.isEmpty())
            text += '\n';
        text += header + '\n' + line;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

} // namespace DesktopIntegration
