#include "display/UrlPath.h"

#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <climits>
#include <utility>

QString NormalisePath(const QString& path) {
    // Fold "/../" always at its first occurrence. A fold never makes an occurrence that starts
    // before the "/" it keeps, so one left-to-right pass that folds whenever the text built so far
    // ends in "/../" gives the same result as searching again from the start after every fold,
    // without the quadratic cost on hostile input.
    QString out;
    out.reserve(path.size());
    for (QChar ch : path) {
        out.append(ch);
        const qsizetype n = out.size();
        if (n < 4 || ch != u'/' || out[n - 2] != u'.' || out[n - 3] != u'.' || out[n - 4] != u'/')
            continue;
        const qsizetype a = n - 4;
        qsizetype i = a - 1;
        while (i >= 0 && out[i] != u'/')
            --i;
        // Found: drop the separator, the segment and "/.." up to the closing "/". Not found: drop
        // only "/..", the segment in front stays.
        const qsizetype from = i >= 0 ? i : a;
        out.truncate(from);
        out.append(u'/');
    }

    // Remove "./" in one pass over the folded text; pairs the removals bring together stay.
    QString result;
    result.reserve(out.size());
    for (qsizetype k = 0; k < out.size(); ++k) {
        if (out[k] == u'.' && k + 1 < out.size() && out[k + 1] == u'/') {
            ++k;
            continue;
        }
        result.append(out[k]);
    }
    return result;
}

int CountSegments(const QString& text, QChar separator) {
    // Saturate rather than wrap on absurdly long text.
    const qsizetype n = text.count(separator) + 1;
    return n > INT_MAX ? INT_MAX : int(n);
}

QString GetSegment(const QString& text, QChar separator, int index) {
    if (index < 0)
        return QString();
    qsizetype start = 0;
    for (int k = 0; k < index; ++k) {
        const qsizetype sep = text.indexOf(separator, start);
        if (sep < 0)
            return QString();
        start = sep + 1;
    }
    const qsizetype end = text.indexOf(separator, start);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

namespace {

// Only a to z: lookups ignore ASCII case alone, and a wider mapping changes other letters ("é"
// to "É", "ß" to "SS") so that the path no longer names its entry.
QString AsciiUpper(const QString& text) {
    QString upper = text;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return upper;
}

} // namespace

CUrlPath::CUrlPath(QString text, QChar separator)
    : m_chSep(separator), m_strSep(separator), m_strSepSep(QString(separator) + separator) {
    Parse(std::move(text));
}

void CUrlPath::SplitName(const QString& last) {
    const qsizetype dot = last.indexOf(u'.');
    if (dot < 0) {
        m_strName = last;
        return;
    }
    m_strName = last.left(dot);
    m_strExtension = last.mid(dot);
}

void CUrlPath::Parse(QString text) {
    if (text.isEmpty())
        return;
    text = NormalisePath(text);
    m_strUpperPath = AsciiUpper(text);
    const QString& upper = m_strUpperPath;

    QString work;
    if (upper.size() >= 2 && upper[1] == u':') {
        m_strRoot = GetSegment(upper, m_chSep, 0);
        work = upper.mid(3);
    } else {
        work = upper;
    }

    qsizetype first = 0;
    qsizetype last = work.size();
    while (first < last && work[first] == u' ')
        ++first;
    while (last > first && work[last - 1] == u' ')
        --last;
    work = work.mid(first, last - first);

    if (work.isEmpty()) {
        m_strName = QStringLiteral("*");
        m_strExtension = QStringLiteral(".*");
    } else {
        if (!text.contains(u'.') && !text.contains(m_chSep)) {
            // A bare name keeps the case it was given in.
            m_strRoot.clear();
            m_strDirectory.clear();
            m_strExtension.clear();
            m_strName = text;
            return;
        }

        // The segments before the last one, joined by the separator, are the text up to the last
        // separator; building the directory from that keeps this linear in the path's length.
        const qsizetype lastSep = work.lastIndexOf(m_chSep);
        const QString lastSegment = lastSep < 0 ? work : work.mid(lastSep + 1);

        if (!lastSegment.contains(u'*') && !lastSegment.contains(u'?')) {
            bool isDirectory = !lastSegment.contains(u'.');
            IFileSystem::Attributes attributes;
            if (FileSystem().GetAttributes(upper, attributes) == kFileOk)
                isDirectory = attributes.isDirectory;
            if (isDirectory) {
                m_strName = QStringLiteral("*");
                m_strExtension = QStringLiteral(".*");
                m_strDirectory = work;
            } else {
                m_strDirectory = m_strSep;
                if (lastSep >= 0) {
                    m_strDirectory += work.left(lastSep);
                    m_strDirectory += m_strSep;
                }
                SplitName(lastSegment);
            }
        } else {
            // A wildcard or a query part: the last segment is the file name, whatever is on disk.
            SplitName(lastSegment);
            if (!work.startsWith(m_chSep))
                m_strDirectory = m_strSep;
            if (lastSep >= 0)
                m_strDirectory += work.left(lastSep + 1);
        }
    }

    if (m_strDirectory.endsWith(m_strSepSep))
        m_strDirectory.chop(1);
    if (m_strDirectory.startsWith(m_strSepSep))
        m_strDirectory.remove(0, 1);
}
