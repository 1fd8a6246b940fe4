#include "display/HtmlView.h"

#include "display/StyleSheetRefs.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <string_view>

namespace {

// Position of needle in text[from, size), or -1.
qsizetype Find(std::string_view text, std::string_view needle, qsizetype from = 0) {
    if (from < 0 || from > qsizetype(text.size()))
        return -1;
    const size_t at = text.find(needle, size_t(from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

bool InUse(int error) {
    return error == kFileAccessDenied || error == kFileSharingViolation;
}

} // namespace

void CHtmlVIew::WritePage(const ReadBuffer& bytes, const QString& anchor) {
    const char* data = bytes.data.get();
    // The entry's length: the buffer less its added zero byte.
    const qsizetype length = (data && bytes.size > 0) ? bytes.size - 1 : 0;
    // The page text ends at its first zero byte.
    const void* nul = data ? std::memchr(data, 0, size_t(length)) : nullptr;
    const qsizetype textLength = nul ? static_cast<const char*>(nul) - data : length;
    const std::string_view text(data ? data : "", size_t(textLength));

    if (m_nHeadCase == 2) {
        if (Find(text, "<html") >= 0) {
            m_nHeadCase = 1;
            m_pszHeadOpen = "<head>";
            m_pszHeadClose = "</head>";
        } else {
            m_nHeadCase = 0;
            m_pszHeadOpen = "<HEAD>";
            m_pszHeadClose = "</HEAD>";
        }
    }
    m_bPageWritten = true;
    if (m_nPageCount != 0)
        DeleteOrDefer(m_strPageFile);
    ++m_nPageCount;
    m_strPageFile = PageFileName(m_nPageCount, QStringLiteral("html"));
    QString url = QStringLiteral("file://") + m_strPageFile;
    if (!anchor.isEmpty())
        url += QLatin1Char('#') + anchor;

    const qsizetype p = m_bCssEnabled ? Find(text, m_pszHeadOpen) : -1;
    const qsizetype q = p >= 0 ? Find(text, m_pszHeadClose, p) : -1;
    int written = kFileOk;
    if (q < 0) {
        written = FileSystem().WriteFile(m_strPageFile, data ? data : "", length);
    } else {
        constexpr qsizetype kCloseLength = 7; // "</head>" and "</HEAD>"
        QByteArray head(data + p, q + kCloseLength - p);
        RewriteStyleSheetRefs(head, TempDirBytes());
        QByteArray page;
        page.reserve(length + head.size() - (q + kCloseLength - p));
        page.append(data, p);
        page.append(head);
        page.append(data + q + kCloseLength, length - (q + kCloseLength));
        written = FileSystem().WriteFile(m_strPageFile, page.constData(), page.size());
    }
    // The control is never pointed at a file this page did not write (something else planted
    // under its name stays unread).
    if (written == kFileOk)
        Navigate(url);
}

void CHtmlVIew::WriteImagePage(const ReadBuffer& bytes, const QString& extension) {
    if (m_nPageCount != 0)
        DeleteOrDefer(m_strPageFile);
    ++m_nPageCount;
    m_strPageFile = PageFileName(m_nPageCount, extension);
    m_strImagePageFile = PageFileName(m_nPageCount, QStringLiteral("html"));

    const char* data = bytes.data.get();
    const qsizetype length = (data && bytes.size > 0) ? bytes.size - 1 : 0;
    const int pictureWritten = FileSystem().WriteFile(m_strPageFile, data ? data : "", length);

    // The page is 16-bit little-endian text without byte-order mark; "<hmtl>" is how the control
    // has always been given it.
    const QString page =
        QStringLiteral("<hmtl><img src=\"") + m_strPageFile + QStringLiteral("\"></html>");
    QByteArray wide;
    wide.reserve(page.size() * 2);
    for (QChar c : page) {
        const char16_t u = c.unicode();
        wide.append(char(u & 0xFF));
        wide.append(char(u >> 8));
    }
    if (pictureWritten == kFileOk &&
        FileSystem().WriteFile(m_strImagePageFile, wide.constData(), wide.size()) == kFileOk)
        Navigate(QStringLiteral("file://") + m_strImagePageFile);
}

QString CHtmlVIew::PageFileName(int number, const QString& extension) const {
    // Put together piece by piece: a temp folder path may hold "%1" or "%2" itself, which a
    // chain of QString::arg would fill in again.
    return m_strTempDir + QLatin1String("file") + QString::number(number) + QLatin1Char('.') +
           extension;
}

void CHtmlVIew::DeleteOrDefer(const QString& path) {
    if (InUse(FileSystem().DeleteFile(path)))
        m_pendingDeletes.push_back(path);
}

void CHtmlVIew::RetryDeferredDelete() {
    if (m_pendingDeletes.empty())
        return;
    if (!InUse(FileSystem().DeleteFile(m_pendingDeletes.front())))
        m_pendingDeletes.pop_front();
}

void CHtmlVIew::DiscardPageFile() {
    if (!m_bPageWritten)
        return;
    DeleteOrDefer(m_strPageFile);
    m_bPageWritten = false;
}
