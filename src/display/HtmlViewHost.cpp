#include "display/HtmlView.h"

#include "book/ChmBook.h"
#include "display/HtmlControl.h"
#include "image/DecodedImage.h"
#include "platform/AppServices.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

void CHtmlVIew::OnInitialUpdate() {
    if (!m_bControlCreated) {
        // The control lives inside the view and covers it.
        if (m_hwndHtml) {
            m_hwndHtml->SetHost(this);
            if (QWidget* widget = m_hwndHtml->Widget()) {
                auto* layout = new QVBoxLayout(this);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(widget);
                // The keyboard given to the view goes to the page, so that it scrolls at once.
                setFocusProxy(widget);
                widget->show();
            }
        }
        m_bControlCreated = true;
        m_strTempDir = AppServices().TempFolder() + QLatin1Char('/');
        m_strTempDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_nTempDirLen = int(m_strTempDir.size());
        m_pRetryTimer = new QTimer(this);
        m_pRetryTimer->setInterval(kRetryTimerMs);
        connect(m_pRetryTimer, &QTimer::timeout, this, &CHtmlVIew::OnTimer);
        m_pRetryTimer->start();
    }
    // Each opened book starts with Fit to Window, ClearType and medium text.
    if (m_hwndHtml) {
        m_hwndHtml->Send(HtmlControlMessage::Setting(kHtmlFitToWindow, 1));
        m_hwndHtml->Send(HtmlControlMessage::Setting(kHtmlClearType, 1));
        m_hwndHtml->Send(HtmlControlMessage::Setting(kHtmlTextSize, 2));
        m_hwndHtml->Send(HtmlControlMessage::Setting(kHtmlContextMenu, 1));
        m_hwndHtml->Send(HtmlControlMessage::Setting(kHtmlScripting, 1));
    }
}

int CHtmlVIew::OnNotify(const HtmlNotification& notification) {
    switch (notification.code) {
    case kHtmlNotifyLink:
        ShowTopic(ToWide(notification.target));
        return 1;
    case kHtmlNotifyImage:
        return OnInlineImageRequest(notification.target, notification.cookie);
    default:
        return 0;
    }
}

void CHtmlVIew::OnTimer() {
    RetryDeferredDelete();
}

QString CHtmlVIew::ToWide(const QByteArray& text) const {
    if (CChmBook* book = Book())
        return book->CodePage().ToWide(text);
    return QString::fromLatin1(text);
}

QByteArray CHtmlVIew::InlineImageKey(const QString& reference) const {
    // The same rules as LoadInlineImage: a web picture is never read, and the reference is
    // resolved against the topic on show. Keyed by the entry found, so equal relative references
    // from pages in different folders are different pictures.
    if (reference.isEmpty() || reference.contains(QLatin1String("http://")))
        return QByteArray();
    QString path = reference;
    const ChmEntry* entry = ResolveAndFind(path);
    if (!entry)
        return QByteArray();
    return QByteArray(entry->path.constData(), entry->path.size()); // a copy the cache may keep
}

int CHtmlVIew::OnInlineImageRequest(const QByteArray& target, int cookie) {
    if (!m_bShowImages) {
        if (m_hwndHtml)
            m_hwndHtml->Send(HtmlControlMessage::ImageMissing(cookie));
        return 1;
    }
    // An image page names its picture file itself; the control reads it.
    if (!m_strImagePageFile.isEmpty())
        return 0;

    CDecodedImage image;
    const QString reference = ToWide(target);
    const QByteArray key = InlineImageKey(reference);
    const ReadBuffer* bytes = nullptr;
    if (!key.isEmpty() && !FindCachedImage(key, bytes)) {
        ReadBuffer buffer;
        if (LoadInlineImage(reference, buffer))
            bytes = &CacheImage(std::move(buffer), key);
        // else: what a failed read may have made goes with buffer; the picture is missing.
    }
    if (!m_hwndHtml)
        return 1;
    if (bytes) {
        // Decoded anew for every request; the control owns the bitmap from here on. A picture
        // that does not decode is answered with no bitmap and a size of 0 by 0.
        const quint32 size = quint32(std::clamp<qsizetype>(bytes->size, 0, UINT_MAX));
        image.LoadFromBuffer(this, bytes->data.get(), size);
        m_hwndHtml->Send(HtmlControlMessage::ImageAnswer(cookie, image.TakeBitmap()));
    } else {
        m_hwndHtml->Send(HtmlControlMessage::ImageMissing(cookie));
    }
    return 1;
}

bool CHtmlVIew::FindCachedImage(const QByteArray& name, const ReadBuffer*& out) {
    for (int i = 0; i < m_nCachedImages; ++i) {
        if (m_imageCache[i].pszName != name)
            continue;
        // The hit moves to the most recent place; the slots after it move down one.
        const int last = m_nCachedImages - 1;
        if (i != last)
            std::rotate(m_imageCache.begin() + i, m_imageCache.begin() + i + 1,
                        m_imageCache.begin() + last + 1);
        out = &m_imageCache[last].pBytes;
        return true;
    }
    return false;
}

const ReadBuffer& CHtmlVIew::CacheImage(ReadBuffer buffer, const QByteArray& name) {
    if (m_nCachedImages == kImageCacheSlots) {
        // The least recently used goes; the others move down one.
        m_imageCache[0] = CachedImage();
        std::rotate(m_imageCache.begin(), m_imageCache.begin() + 1, m_imageCache.end());
    } else {
        ++m_nCachedImages;
    }
    CachedImage& slot = m_imageCache[m_nCachedImages - 1];
    slot.pszName = name;
    slot.pBytes = std::move(buffer);
    return slot.pBytes;
}

void CHtmlVIew::ClearImageCache() {
    for (CachedImage& slot : m_imageCache)
        slot = CachedImage();
    m_nCachedImages = 0;
}
