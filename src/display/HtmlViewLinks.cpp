#include "display/HtmlView.h"

#include "book/ChmBook.h"
#include "display/FrameServices.h"
#include "display/UrlPath.h"

#include <QDesktopServices>

namespace {

constexpr QLatin1StringView kFullSize("javascript:fullSize");

// Only an absolute web address goes to the browser. A target that merely mentions "http://" is a
// path of the book: handing it to the system could start a local program.
bool IsWebLink(const QString& target) {
    if (!target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

} // namespace

void CHtmlVIew::RemoveImagePage() {
    if (m_strImagePageFile.isEmpty())
        return;
    DeleteOrDefer(m_strImagePageFile);
    m_strImagePageFile.clear();
}

void CHtmlVIew::RestoreFitToWindow() {
    if (!m_bRestoreFit)
        return;
    if (IFrameServices* frame = FrameServices())
        frame->ToggleFitToWindow();
    m_bRestoreFit = false;
}

const ChmEntry* CHtmlVIew::ResolveAndFind(QString& target) const {
    if (!target.startsWith(QLatin1Char('/'))) {
        if (m_strTopicPath == QLatin1String("/"))
            target.prepend(QLatin1Char('/'));
        else
            target =
                NormalisePath(CUrlPath(m_strTopicPath, QLatin1Char('/')).GetDirectory() + target);
    }
    CChmBook* book = Book();
    if (!book)
        return nullptr;
    if (const ChmEntry* entry = book->FindEntry(target, false))
        return entry;
    return book->FindEntry(CUrlPath(target, QLatin1Char('/')).GetFileName(), true);
}

int CHtmlVIew::ShowTopic(QString target) {
    RemoveImagePage();
    RestoreFitToWindow();
    QString anchor;

    if (target.contains(kFullSize)) {
        // javascript:fullSize('pictures/map.gif') names the picture to show at full size.
        target = target.size() > 23 ? target.mid(21, target.size() - 23) : QString();
        IFrameServices* frame = FrameServices();
        if (frame && frame->IsFitToWindow()) {
            frame->ToggleFitToWindow();
            m_bRestoreFit = true;
        }
    }
    if (IsWebLink(target)) {
        if (m_openUrl)
            m_openUrl(QUrl(target));
        else
            QDesktopServices::openUrl(QUrl(target));
        return 1;
    }

    target.replace(QLatin1String("%20"), QLatin1String(" "));
    target.replace(QLatin1String("%5F"), QLatin1String("_"));
    target.replace(QLatin1String("%2E"), QLatin1String("."));
    target.replace(QLatin1String("%2D"), QLatin1String("-"));
    target.replace(QLatin1String("&lt;"), QLatin1String("<"));
    target.replace(QLatin1String("&gt;"), QLatin1String(">"));
    target.replace(QLatin1String("&amp;"), QLatin1String("&"));

    const qsizetype hash = target.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        anchor = target.mid(hash + 1);
        target.truncate(hash);
    }
    if (target.isEmpty()) {
        // A jump within the page on show; with no topic page on show there is nothing to jump in.
        if (hash >= 0 && m_pCurrentEntry && m_strPageFile.endsWith(QLatin1String(".html"))) {
            AddHistory(nullptr, anchor, QString());
            Navigate(QStringLiteral("file://%1#%2").arg(m_strPageFile, anchor));
        }
        return 1;
    }

    const ChmEntry* entry = ResolveAndFind(target);
    if (!entry)
        return 1;
    ReadBuffer buffer;
    if (!ReadForShow(entry, buffer, true, target, true))
        return 0;
    m_strTopicPath = target;
    if (target.contains(QLatin1String(".jpg")))
        WriteImagePage(buffer, QStringLiteral("jpg"));
    else if (target.contains(QLatin1String(".gif")))
        WriteImagePage(buffer, QStringLiteral("gif"));
    else {
        WritePage(buffer, anchor);
        if (!m_bNoHistory)
            AddHistory(entry, anchor, target);
    }
    return 1;
}

void CHtmlVIew::ReloadTopic() {
    m_bNoHistory = true;
    ShowTopic(m_strTopicPath);
    m_bNoHistory = false;
}

bool CHtmlVIew::LoadInlineImage(const QString& reference, ReadBuffer& out) {
    out = ReadBuffer();
    if (reference.isEmpty() || reference.contains(QLatin1String("http://")))
        return false;
    QString path = reference;
    const ChmEntry* entry = ResolveAndFind(path);
    if (!entry)
        return false;
    // A picture that cannot be read is answered as missing, without a message.
    return ReadForShow(entry, out, false, path, false);
}
