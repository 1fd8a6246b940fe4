#pragma once

#include "book/ChmEntry.h"
#include "display/HtmlControl.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <list>

class CChmBook;
class IBookSource;
class QTimer;

// One page seen: the entry whose bytes are the page, where to open it and the archive path that
// becomes the topic path again when the page is shown.
struct HistoryItem {
    const ChmEntry* pEntry = nullptr; // the open book's entry, not owned
    QString strAnchor;
    QString strPath;
};

// The bytes of one picture kept for later requests. name is the picture's archive path.
struct CachedImage {
    QByteArray pszName;
    ReadBuffer pBytes;
};

constexpr int kImageCacheSlots = 5;
constexpr int kRetryTimerMs = 5000;

// Hands a web link to the system's browser. Tests install one that records.
using UrlOpener = std::function<void(const QUrl& url)>;

// The topic view. Every topic reaches the HTML viewer control as a numbered page file in the temp
// folder; the view writes those files, follows links, keeps the back-and-forward history, and
// answers the control's picture requests from the book.
class CHtmlVIew : public QWidget, public IHtmlControlHost {
    Q_OBJECT

public:
    // control and document are not owned and must outlive the view.
    CHtmlVIew(IHtmlControl* control, IBookSource* document, QWidget* parent = nullptr);
    ~CHtmlVIew() override;

    // Hosting the control (HtmlViewHost.cpp). The first initial update takes the control into
    // the view, sets the temp folder and starts the retry timer; every one resets the control's
    // settings.
    void OnInitialUpdate();
    int OnNotify(const HtmlNotification& notification) override;
    // What the retry timer runs.
    void OnTimer();
    // Answers a picture request with kHtmlImageAnswer or kHtmlImageMissing before it returns; 1,
    // or 0 (no answer) while an image page is on show.
    int OnInlineImageRequest(const QByteArray& target, int cookie);

    // The picture cache: slots 0 to m_nCachedImages - 1, least recently used first.
    void ClearImageCache();
    // A hit becomes the most recently used; out points at its bytes until the cache changes.
    bool FindCachedImage(const QByteArray& name, const ReadBuffer*& out);
    // Takes the buffer into the most recent slot, dropping the least recently used when full.
    const ReadBuffer& CacheImage(ReadBuffer buffer, const QByteArray& name);

    // Page files (HtmlViewPages.cpp). bytes as read with a terminating zero byte added.
    void WritePage(const ReadBuffer& bytes, const QString& anchor);
    // extension is "jpg" or "gif".
    void WriteImagePage(const ReadBuffer& bytes, const QString& extension);
    void DeleteOrDefer(const QString& path);
    // One queued deletion per call; the view's timer calls it.
    void RetryDeferredDelete();
    void DiscardPageFile();

    // Links (HtmlViewLinks.cpp). kOk when the target was dealt with: shown, handed to the
    // browser, an anchor jump, or ignored for want of an entry; otherwise how reading its entry
    // failed.
    EReadResult ShowTarget(QString target);
    // The same as 1, or 0 when the entry could not be read.
    int ShowTopic(QString target) { return ShowTarget(std::move(target)) == EReadResult::kOk; }
    // Shows a contents item by its path ("/" followed by the sitemap's Local value): an item whose
    // Local value is a web address goes to the browser, as a link to it would; any other path
    // goes to ShowTopic. The contents view and previous/next topic call this.
    int ShowContentsItem(const QString& path);
    void ReloadTopic();
    // True with out holding exactly the picture's bytes; false when there is no such picture or
    // it cannot be read (out may then hold bytes the caller drops).
    bool LoadInlineImage(const QString& reference, ReadBuffer& out);
    // Replaces the browser hand-off; an empty opener restores QDesktopServices::openUrl.
    void SetUrlOpener(UrlOpener opener);

    // History (HtmlViewHistory.cpp).
    void AddHistory(const ChmEntry* entry, const QString& anchor, const QString& path);
    void ClearHistory();
    bool CanGoBack() const;
    bool CanGoForward() const;
    void GoBack();
    void GoForward();
    // False when the item's entry could not be read; nothing is shown then.
    bool ShowHistoryItem(HistoryItem item);
    // Position of the item on show in m_history, -1 when the history is empty.
    int CurrentHistoryIndex() const;

    // Members in the order the program's other parts know them; the frame and the document set
    // some of them directly.
    QString m_strTopicPath;
    IHtmlControl* m_hwndHtml = nullptr;
    bool m_bCssEnabled = true;
    bool m_bShowImages = true;
    int m_nHeadCase = 2; // 2 undecided, 1 lower case, 0 upper case
    std::deque<QString> m_pendingDeletes;
    std::array<CachedImage, kImageCacheSlots> m_imageCache;
    int m_nCachedImages = 0;
    QString m_strTempDir;
    int m_nTempDirLen = 0;
    int m_nPageCount = 0;
    QString m_strPageFile;
    QString m_strImagePageFile;
    bool m_bPageWritten = false;
    bool m_bRestoreFit = false;
    std::list<HistoryItem> m_history;
    std::list<HistoryItem>::iterator m_posCurrent; // m_history.end() when none
    const ChmEntry* m_pCurrentEntry = nullptr;
    bool m_bControlCreated = false;
    const char* m_pszHeadOpen = "<head>";
    const char* m_pszHeadClose = "</head>";
    bool m_bNoHistory = false;

private:
    CChmBook* Book() const;
    void Navigate(const QString& url);
    // A target that does not begin with "/" put behind the directory of the topic on show.
    QString Resolve(const QString& target) const;
    // Resolves a target against the topic on show (in place) and finds its entry, by path and
    // then by file name, and failing both, the same again with every "%XX" decoded. Null when
    // the book has none.
    const ChmEntry* ResolveAndFind(QString& target) const;
    void OpenWebLink(const QString& target);
    // Reads an entry for showing. A damaged entry shows "Error while loading : %s" with path; a
    // failed allocation has already ended in OutOfMemoryExit.
    EReadResult ReadForShow(const ChmEntry* entry, ReadBuffer& buffer, bool addNul,
                            const QString& path, bool reportDamage);
    void RemoveImagePage();
    void RestoreFitToWindow();
    // The archive path of the entry a picture reference names, resolved against the topic on
    // show; empty when the book has none.
    QByteArray InlineImageKey(const QString& reference) const;
    // 8-bit text of the book (its code page) as wide text.
    QString ToWide(const QByteArray& text) const;
    // The temp folder as an ASCII "file://" URL ending in "/", for style-sheet references: it
    // reads the same in any charset a page declares (TempFolderUrl).
    QByteArray TempDirBytes() const;
    // m_strTempDir, "file", the number, "." and the extension.
    QString PageFileName(int number, const QString& extension) const;

    IBookSource* m_pDocument = nullptr;
    UrlOpener m_openUrl;
    QTimer* m_pRetryTimer = nullptr;
};
