/*
 * Turns link targets into shown pages. ShowTarget clears any picture page, cuts a full-size link
 * down to its picture, hands web links to the browser and undoes a few escapes. It then splits off
 * the anchor, finds the entry and writes either a topic page, which is recorded in the history, or
 * a picture page. Picture requests use the same lookup rules through ResolveAndFind and
 * LoadInlineImage.
 */
#include "display/HtmlView.h"

#include "book/ChmBook.h"
#include "display/FrameServices.h"
#include "display/UrlPath.h"
#include "display/WebLink.h"

#include <QDesktopServices>

namespace {

// This is matched anywhere in the target, while the cut below assumes it is at the start.
constexpr QLatin1StringView kFullSize("javascript:fullSize");
// A full-size link, javascript:fullSize('pictures/map.gif'), is cut to the picture's path: the
// target's first characters as long as "javascript:fullSize('" and its last two ("')") go.
constexpr qsizetype kFullSizeHead = sizeof("javascript:fullSize('") - 1;
constexpr qsizetype kFullSizeTail = sizeof("')") - 1;

} // namespace

// DeleteOrDefer may leave the file for the retry timer. The name is cleared either way, which is
// what tells GoBack that no picture is on show.
void CHtmlVIew::RemoveImagePage() {
    if (m_strImagePageFile.isEmpty())
        return;
    DeleteOrDefer(m_strImagePageFile);
    m_strImagePageFile.clear();
}

// Undoes, once, the toggle that a full-size link made. The flag is cleared even when there is no
// frame.
void CHtmlVIew::RestoreFitToWindow() {
    if (!m_bRestoreFit)
        return;
    if (IFrameServices* frame = FrameServices())
        frame->ToggleFitToWindow();
    m_bRestoreFit = false;
}

// A topic path of exactly "/" only gets the "/" prefix. Any other path has its directory joined to
// the target, and NormalisePath is applied to the result.
QString CHtmlVIew::Resolve(const QString& target) const {
    if (target.startsWith(QLatin1Char('/')))
        return target;
    if (m_strTopicPath == QLatin1String("/"))
        return QLatin1Char('/') + target;
    return NormalisePath(CUrlPath(m_strTopicPath, QLatin1Char('/')).GetDirectory() + target);
}

const ChmEntry* CHtmlVIew::ResolveAndFind(QString& target) const {
    CChmBook* book = Book();
    // First an exact path lookup, then a lookup by the file name alone.
    const auto lookUp = [book](const QString& path) -> const ChmEntry* {
        if (const ChmEntry* entry = book->FindEntry(path, false))
            return entry;
        return book->FindEntry(CUrlPath(path, QLatin1Char('/')).GetFileName(), true);
    };
    const QString resolved = Resolve(target);
    const ChmEntry* entry = book ? lookUp(resolved) : nullptr;
    if (!entry && book) {
        // Editors escape non-ASCII names and other characters ("%E7%AE%80", "%28", "%2F").
        const QString decoded = book->CodePage().DecodePercentEscapes(target);
        // The decoded form is tried only when the plain one found nothing, and only when decoding
        // changed something.
        if (decoded != target) {
            const QString path = Resolve(decoded);
            entry = lookUp(path);
            if (entry) {
                target = path;
                return entry;
            }
        }
    }
    // target always comes back resolved. It is the decoded form only when that form found the
    // entry.
    target = resolved;
    return entry;
}

void CHtmlVIew::OpenWebLink(const QString& target) {
    const QUrl url = WebLinkUrl(target);
    if (m_openUrl)
        m_openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

// A web address found for the item goes to the browser. Anything else is shown as a topic with the
// path unchanged.
int CHtmlVIew::ShowContentsItem(const QString& path) {
    const QString address = ContentsItemWebAddress(path);
    if (address.isEmpty())
        return ShowTopic(path);
    // As a link to it would: the page on show, the topic path and the history stay.
    RemoveImagePage();
    RestoreFitToWindow();
    OpenWebLink(address);
    return 1;
}

EReadResult CHtmlVIew::ShowTarget(QString target) {
    RemoveImagePage();
    RestoreFitToWindow();
    QString anchor;

    // The cut is by position. For example, "javascript:fullSize('pictures/map.gif')" has 39
    // characters, and mid(21, 16) gives "pictures/map.gif". A target of 23 or fewer characters
    // becomes empty and ends below as a do-nothing kOk.
    if (target.contains(kFullSize)) {
        // javascript:fullSize('pictures/map.gif') names the picture to show at full size.
        target = target.size() > kFullSizeHead + kFullSizeTail
                     ? target.mid(kFullSizeHead, target.size() - kFullSizeHead - kFullSizeTail)
                     : QString();
        // Fit to Window is turned off for the full-size picture and noted, so the next target or
        // history item shown turns it back on.
        IFrameServices* frame = FrameServices();
        if (frame && frame->IsFitToWindow()) {
            frame->ToggleFitToWindow();
            m_bRestoreFit = true;
        }
    }
    if (IsWebLink(target)) {
        OpenWebLink(target);
        return EReadResult::kOk;
    }

    // Only these escapes are undone here; any other %XX is left to the decoded retry in
    // ResolveAndFind. &amp; goes last, so "&amp;lt;" ends as "&lt;" and not "<".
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
            // With no entry, AddHistory records the current entry and topic path together with
            // this anchor.
            AddHistory(nullptr, anchor, QString());
            Navigate(QLatin1String("file://") + m_strPageFile + QLatin1Char('#') + anchor);
        }
        return EReadResult::kOk;
    }

    // From here on, target is the resolved path, and it is used for the message, the topic path
    // and the history.
    const ChmEntry* entry = ResolveAndFind(target);
    if (!entry)
        return EReadResult::kOk;
    ReadBuffer buffer;
    if (const EReadResult read = ReadForShow(entry, buffer, true, target, true);
        read != EReadResult::kOk)
        return read;
    // The topic path changes for pictures as well. A picture is recognised by ".jpg" or ".gif"
    // appearing anywhere in the path, in lower case, and it never enters the history.
    m_strTopicPath = target;
    if (target.contains(QLatin1String(".jpg")))
        WriteImagePage(buffer, QStringLiteral("jpg"));
    else if (target.contains(QLatin1String(".gif")))
        WriteImagePage(buffer, QStringLiteral("gif"));
    else {
        WritePage(buffer, anchor);
        // m_bNoHistory is set only while ReloadTopic runs.
        if (!m_bNoHistory)
            AddHistory(entry, anchor, target);
    }
    return EReadResult::kOk;
}

// Shows the topic path again without adding a history item.
void CHtmlVIew::ReloadTopic() {
    m_bNoHistory = true;
    ShowTopic(m_strTopicPath);
    m_bNoHistory = false;
}

// out is emptied first, and it is read without an added zero byte, so on success it holds exactly
// the picture's bytes.
bool CHtmlVIew::LoadInlineImage(const QString& reference, ReadBuffer& out) {
    out = ReadBuffer();
    if (reference.isEmpty() || reference.contains(QLatin1String("http://")))
        return false;
    QString path = reference;
    const ChmEntry* entry = ResolveAndFind(path);
    if (!entry)
        return false;
    // A picture that cannot be read is answered as missing, without a message.
    return ReadForShow(entry, out, false, path, false) == EReadResult::kOk;
}
