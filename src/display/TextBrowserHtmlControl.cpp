#include "display/TextBrowserHtmlControl.h"
#include "display/NoBreakLines.h"

#include "book/ChmBook.h"
#include "display/BookSource.h"
#include "display/HtmlPageText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLayout>
#include <QMenu>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Page files and pictures larger than this are not read: no page of a book comes near it.
constexpr qint64 kMaxFileSize = 256 * 1024 * 1024;

// Text sizes from smallest to largest, relative to the desktop's normal size (medium).
constexpr double kTextScale[5] = {0.75, 0.875, 1.0, 1.25, 1.5};

// Where a format keeps the font size the page gave, before the reader's text size scaled it.
constexpr int kGivenFontSize = QTextFormat::UserProperty + 1;

// Blank space around the page, as browsers leave around a body.
constexpr qreal kPageMargin = 8;

// What stands where a picture is missing: a light frame with a cross, 20 by 20.
const QImage& MissingPicture() {
    static const QImage image = [] {
        QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(240, 240, 240));
        QPainter p(&img);
        p.setPen(QColor(160, 160, 160));
        p.drawRect(0, 0, 19, 19);
        p.setPen(QColor(200, 60, 60));
        p.drawLine(6, 6, 13, 13);
        p.drawLine(13, 6, 6, 13);
        return img;
    }();
    return image;
}

// The placeholder in the room the page gave the picture: the box fills it, the cross keeps its
// own size in the top left corner. Drawn with lines rather than stretched, it stays sharp at
// any size and on any screen.
void DrawMissingPicture(QPainter* painter, const QRectF& rect) {
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(rect, QColor(240, 240, 240));
    painter->setPen(QColor(160, 160, 160));
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    if (rect.width() < 20 || rect.height() < 20)
        return;
    painter->setPen(QColor(200, 60, 60));
    const QPointF at = rect.topLeft();
    painter->drawLine(at + QPointF(6, 6), at + QPointF(13, 13));
    painter->drawLine(at + QPointF(13, 6), at + QPointF(6, 13));
}

const QImage& TransparentPixel() {
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        return img;
    }();
    return image;
}

// Until a window is first shown, Qt keeps the sizes its layouts give as pending resize events,
// delivered only at show: a page laid out before then is laid out at a size it is never shown at,
// and again at show. Delivers them now, from the window down to `widget`, as the show would.
void DeliverPendingGeometry(QWidget* widget) {
    QVarLengthArray<QWidget*, 8> chain;
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.append(w);
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        QWidget* w = chain[i];
        if (QLayout* layout = w->layout())
            layout->activate();
        if (w->testAttribute(Qt::WA_PendingMoveEvent)) {
            w->setAttribute(Qt::WA_PendingMoveEvent, false);
            QMoveEvent move(w->pos(), w->pos());
            QCoreApplication::sendEvent(w, &move);
        }
        if (w->testAttribute(Qt::WA_PendingResizeEvent)) {
            w->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resize(w->size(), QSize());
            QCoreApplication::sendEvent(w, &resize);
        }
    }
}

// True when the page cannot fit in `height` pixels whatever its layout: every paragraph and
// every table row takes at least one line, and no line is lower than half the page font's.
// A guess that is wrong only costs a layout: the scroll bar then follows the page as always.
bool SurelyTallerThan(const QTextDocument* page, qreal height) {
    const qreal minLine = QFontMetricsF(page->defaultFont()).lineSpacing() / 2;
    if (minLine <= 0 || height <= 0)
        return false;
    const qsizetype lines = qsizetype(height / minLine) + 1;
    qsizetype seen = 0;
    const QTextFrame* root = page->rootFrame();
    for (auto it = root->begin(); !it.atEnd() && seen < lines; ++it) {
        const QTextFrame* frame = it.currentFrame();
        const auto* table = qobject_cast<const QTextTable*>(frame);
        seen += table ? std::max(table->rows(), 1) : 1;
    }
    return seen >= lines;
}

bool HasScheme(const QString& reference) {
    // "name:" before any "/": a URL of some scheme (or a drive letter), never a file of ours.
    const qsizetype colon = reference.indexOf(u':');
    if (colon <= 0)
        return false;
    const qsizetype slash = reference.indexOf(u'/');
    return slash < 0 || colon < slash;
}

} // namespace

CTextBrowserHtmlControl::CTextBrowserHtmlControl(const QString& tempDir, QWidget* parent)
    : QTextBrowser(parent) {
    SetTempDir(tempDir);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Words break between each other only, as in a browser: a table column is as wide as its
    // longest word.
    setWordWrapMode(QTextOption::WordWrap);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    document()->setDocumentMargin(kPageMargin);
    // Pages are written for black text on white, whatever the desktop's colours are.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Link, QColor(0, 0, 255));
    pal.setColor(QPalette::LinkVisited, QColor(128, 0, 128));
    setPalette(pal);
    document()->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
    connect(this, &QTextBrowser::anchorClicked, this, &CTextBrowserHtmlControl::OnAnchorClicked);
    ApplyFont();
    ApplyWrap();
}

CTextBrowserHtmlControl::~CTextBrowserHtmlControl() = default;

void CTextBrowserHtmlControl::SetTempDir(const QString& tempDir) {
    m_strTempDir = tempDir;
    while (m_strTempDir.size() > 1 && m_strTempDir.endsWith(u'/'))
        m_strTempDir.chop(1);
    const QFileInfo info(m_strTempDir);
    m_strTempDirReal = info.isAbsolute() && info.isDir() ? info.canonicalFilePath() : QString();
}

void CTextBrowserHtmlControl::Send(const HtmlControlMessage& message) {
    switch (message.msg) {
    case kHtmlNavigate:
        Load(message.url);
        break;
    case kHtmlImageAnswer:
        if (m_nPendingCookie != 0 && message.image.cookie == m_nPendingCookie) {
            m_pendingAnswer = EAnswer::Image;
            m_pendingImage = message.image.bitmap;
        }
        break;
    case kHtmlImageMissing:
        if (m_nPendingCookie != 0 && message.value == m_nPendingCookie)
            m_pendingAnswer = EAnswer::Missing;
        break;
    case kHtmlFitToWindow:
        if (m_bFitToWindow != (message.value != 0)) {
            m_bFitToWindow = message.value != 0;
            ApplyWrap();
            Relayout();
        }
        break;
    // Applying a font lays the whole page out again: only a change does it.
    case kHtmlClearType:
        if (m_bClearType != (message.value != 0)) {
            m_bClearType = message.value != 0;
            ApplyFont();
        }
        break;
    case kHtmlTextSize:
        if (const int size = int(std::clamp<qintptr>(message.value, 0, 4)); size != m_nTextSize) {
            m_nTextSize = size;
            ApplyFont();
        }
        break;
    case kHtmlContextMenu:
        m_bContextMenu = message.value != 0;
        break;
    case kHtmlScripting:
        // Accepted; pages run no scripts here.
        m_bScripting = message.value != 0;
        break;
    default:
        break;
    }
}

void CTextBrowserHtmlControl::Load(const QString& url) {
    if (m_bLoading || m_nPendingCookie != 0) {
        m_queuedUrls.append(url);
        return;
    }
    static const QLatin1StringView kFile("file://");
    if (!url.startsWith(kFile))
        return;
    QString path = url.mid(kFile.size());
    QString anchor;
    const qsizetype hash = path.indexOf(u'#', path.lastIndexOf(u'/') + 1);
    if (hash >= 0) {
        anchor = path.mid(hash + 1);
        path.truncate(hash);
    }
    if (!path.startsWith(u'/'))
        return;
    m_bLoading = true;
    ShowPage(path, anchor);
    m_bLoading = false;
    while (!m_queuedUrls.isEmpty())
        Load(m_queuedUrls.takeFirst());
}

void CTextBrowserHtmlControl::ShowPage(const QString& path, const QString& anchor) {
    const QString real = FileInTempDir(path);
    if (real.isEmpty())
        return;
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return;
    const QByteArray bytes = file.readAll();
    file.close();

    PreparedPage page = PreparePage(DecodePage(bytes, BookCodePage()),
                                    [this](const QString& href) { return ReadStyleSheet(href); });
    m_strPagePath = real;
    m_pictures.clear();
    m_pictures.reserve(page.pictures.size());
    for (QString& reference : page.pictures)
        m_pictures.append(PictureSlot{std::move(reference), QImage(), false});
    m_links = std::move(page.links);

    // The page is built in a document of its own and shown only when complete, so that it is
    // laid out once: fixing blocks or fonts in the shown document would lay it out again each time.
    // Its parent is this control, which answers the resources it asks for.
    auto* built = new QTextDocument(this);
    built->setUndoRedoEnabled(false);
    built->setDocumentMargin(kPageMargin);
    // Sizes the page gives relative to the text are taken at the desktop's size, then scaled
    // with everything else.
    built->setDefaultFont(PageFont(kMediumTextSize));
    built->setHtml(page.html);
    KeepNoBreakLinesWhole(built);
    if (m_nTextSize != kMediumTextSize) {
        built->setDefaultFont(PageFont(m_nTextSize));
        ScaleGivenFontSizes(built);
    }
    // A document without a page size is not laid out: its layout, made here to take the picture
    // handler, would otherwise lay the whole page out at once at no width limit, only for the
    // browser to lay it out again at its own width when it takes the document.
    built->setPageSize(QSizeF(0, 0));
    built->documentLayout()->registerHandler(QTextFormat::ImageObject, this);
    m_pageLayoutWidths.clear();
    connect(built->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this, built] {
        const qreal width = built->pageSize().width();
        if (m_pageLayoutWidths.isEmpty() || m_pageLayoutWidths.constLast() != width)
            m_pageLayoutWidths.append(width);
    });
    // The browser's first document belongs to its text control, which deletes it itself when
    // it is replaced; the ones built here belong to this control.
    QTextDocument* const shown = document();
    const bool ownShown = shown->parent() == this;
    // The browser lays out as much as its viewport shows at the viewport's width: give it the
    // width it will have on screen first.
    DeliverPendingGeometry(viewport());
    // A vertical scroll bar that appears after the layout narrows the viewport and has the page
    // laid out all over again: a page that surely needs one gets it before its layout.
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                          !verticalScrollBar()->isVisibleTo(this) &&
                          SurelyTallerThan(built, viewport()->height());
    if (barFirst)
        SetVerticalBarPolicy(Qt::ScrollBarAlwaysOn);
    setDocument(built);
    if (ownShown)
        delete shown;
    if (barFirst)
        SetVerticalBarPolicy(Qt::ScrollBarAsNeeded);
    // A vertical scroll bar that came with the page narrows the viewport; the page is then laid
    // out whole once, at that width.
    DeliverPendingGeometry(viewport());
    // Lay the whole page out now: its pictures are asked for while it loads, in page order.
    document()->size();

    if (anchor.isEmpty()) {
        verticalScrollBar()->setValue(0);
    } else {
        const QString decoded = QUrl::fromPercentEncoding(anchor.toUtf8());
        scrollToAnchor(decoded);
    }
    horizontalScrollBar()->setValue(0);
}

void CTextBrowserHtmlControl::SetVerticalBarPolicy(Qt::ScrollBarPolicy policy) {
    setVerticalScrollBarPolicy(policy);
    // While the window is hidden, the browser places its scroll bars and viewport again only when
    // it is resized.
    QResizeEvent sameSize(size(), size());
    QCoreApplication::sendEvent(this, &sameSize);
    DeliverPendingGeometry(viewport());
}

void CTextBrowserHtmlControl::OnAnchorClicked(const QUrl& url) {
    const int index = LinkIndex(url.toString());
    if (index < 0 || index >= m_links.size() || !m_pHost)
        return;
    HtmlNotification notification;
    notification.code = kHtmlNotifyLink;
    notification.target = ToBookText(m_links[index]);
    m_pHost->OnNotify(notification);
}

const QImage& CTextBrowserHtmlControl::Picture(int index) {
    PictureSlot& slot = m_pictures[index];
    if (!slot.asked) {
        slot.asked = true;
        // The host may answer with a picture of any size; the slot keeps it as it came.
        const QString reference = slot.reference;
        QImage image = AskHost(reference);
        // The host cannot have replaced the page meanwhile (navigations wait), but stay safe.
        if (index >= m_pictures.size() || m_pictures[index].reference != reference)
            return TransparentPixel();
        m_pictures[index].image = std::move(image);
        if (!m_bLoading && !m_queuedUrls.isEmpty())
            QMetaObject::invokeMethod(this, [this] {
                if (!m_queuedUrls.isEmpty())
                    Load(m_queuedUrls.takeFirst());
            }, Qt::QueuedConnection);
    }
    return m_pictures[index].image;
}

QImage CTextBrowserHtmlControl::AskHost(const QString& reference) {
    int result = 0;
    m_pendingAnswer = EAnswer::None;
    m_pendingImage = QImage();
    if (m_pHost) {
        HtmlNotification notification;
        notification.code = kHtmlNotifyImage;
        notification.target = ToBookText(reference);
        notification.cookie = ++m_nLastCookie;
        if (m_nLastCookie == INT_MAX)
            m_nLastCookie = 0;
        m_nPendingCookie = notification.cookie;
        result = m_pHost->OnNotify(notification);
        m_nPendingCookie = 0;
    }
    switch (m_pendingAnswer) {
    case EAnswer::Image:
        // A picture that did not decode comes as no bitmap: it takes no room.
        return std::exchange(m_pendingImage, QImage());
    case EAnswer::Missing:
        return MissingPicture();
    case EAnswer::None:
        break;
    }
    if (result != 0)
        return MissingPicture();
    // Not answered: the picture is a file of ours (the image page names one).
    const QByteArray bytes = ReadTempFile(reference);
    QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    return image.isNull() ? MissingPicture() : image;
}

QSizeF CTextBrowserHtmlControl::PictureSize(const QImage& image, const QTextFormat& format) const {
    if (image.isNull())
        return QSizeF(0, 0);
    const QTextImageFormat f = format.toImageFormat();
    const QSizeF natural = image.deviceIndependentSize();
    qreal width = f.width() > 0 ? f.width() : -1;
    qreal height = f.height() > 0 ? f.height() : -1;
    if (width < 0 && height < 0) {
        width = natural.width();
        height = natural.height();
    } else if (width < 0) {
        width = natural.height() > 0 ? natural.width() * height / natural.height() : 0;
    } else if (height < 0) {
        height = natural.width() > 0 ? natural.height() * width / natural.width() : 0;
    }
    if (m_bFitToWindow) {
        const qreal room = document()->textWidth() - 2 * document()->documentMargin();
        if (room > 0 && width > room) {
            height = height * room / width;
            width = room;
        }
    }
    return QSizeF(width, height);
}

QSizeF CTextBrowserHtmlControl::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    const int index = PictureIndex(format.toImageFormat().name());
    if (index < 0 || index >= m_pictures.size())
        return QSizeF(0, 0);
    return PictureSize(Picture(index), format);
}

void CTextBrowserHtmlControl::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*,
                                         int, const QTextFormat& format) {
    const int index = PictureIndex(format.toImageFormat().name());
    if (index < 0 || index >= m_pictures.size())
        return;
    const QImage& image = Picture(index);
    if (image.isNull() || rect.isEmpty())
        return;
    painter->save();
    if (image.cacheKey() == MissingPicture().cacheKey()) {
        DrawMissingPicture(painter, rect);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, rect.size() != image.size());
    painter->drawImage(rect, image);
    painter->restore();
}

QVariant CTextBrowserHtmlControl::loadResource(int type, const QUrl& name) {
    // Every resource is answered here, so that Qt never goes to the file system by itself.
    if (type == QTextDocument::ImageResource) {
        const int index = PictureIndex(name.toString());
        if (index >= 0 && index < m_pictures.size()) {
            const QImage& image = Picture(index);
            return image.isNull() ? TransparentPixel() : image;
        }
        // Background pictures are not shown.
        return TransparentPixel();
    }
    if (type == QTextDocument::StyleSheetResource) {
        // A sheet imported by another: another copy in the temp folder, or nothing.
        const QString css = ReadStyleSheet(name.toString());
        return css.isNull() ? QString(u' ') : css;
    }
    return QByteArray(" ");
}

QString CTextBrowserHtmlControl::FileInTempDir(const QString& reference) const {
    if (m_strTempDirReal.isEmpty() || reference.isEmpty())
        return {};
    QStringList candidates;
    if (reference.startsWith(QLatin1StringView("file:"), Qt::CaseInsensitive)) {
        // The percent-encoded form that page preparation writes into a page head.
        const QUrl url(reference, QUrl::TolerantMode);
        if (!url.isLocalFile() || !url.query().isEmpty())
            return {};
        candidates.append(url.toLocalFile());
    } else if (HasScheme(reference)) {
        return {};
    } else if (reference.startsWith(u'/')) {
        candidates.append(reference);
        if (reference.contains(u'%'))
            candidates.append(QUrl::fromPercentEncoding(reference.toUtf8()));
    } else {
        candidates.append(m_strTempDir + u'/' + reference);
    }
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isFile())
            continue;
        const QString real = info.canonicalFilePath();
        if (!real.isEmpty() && QFileInfo(real).path() == m_strTempDirReal)
            return real;
    }
    return {};
}

QByteArray CTextBrowserHtmlControl::ReadTempFile(const QString& reference) const {
    const QString real = FileInTempDir(reference);
    if (real.isEmpty())
        return {};
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    return file.readAll();
}

QString CTextBrowserHtmlControl::ReadStyleSheet(const QString& reference) const {
    const QString real = FileInTempDir(reference);
    if (real.isEmpty())
        return {};
    QFile file(real);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    QString css = BookCodePage().ToWide(bytes);
    return css.isNull() ? QStringLiteral("") : css;
}

const CCodePage& CTextBrowserHtmlControl::BookCodePage() const {
    if (m_pBookSource) {
        if (CChmBook* book = m_pBookSource->Book())
            return book->CodePage();
    }
    return m_codePage;
}

QByteArray CTextBrowserHtmlControl::ToBookText(const QString& text) const {
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text.toLatin1();
    const CCodePage& codePage = BookCodePage();
    const QByteArray whole = codePage.ToNarrow(text);
    if (codePage.ToWide(whole) == text)
        return whole;
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        i += n;
        if (one[0].unicode() < 0x80) {
            out.append(char(one[0].unicode()));
            continue;
        }
        const QByteArray narrow = codePage.ToNarrow(one);
        if (codePage.ToWide(narrow) == one)
            out.append(narrow);
        else
            out.append(one.toUtf8().toPercentEncoding());
    }
    return out;
}

QFont CTextBrowserHtmlControl::PageFont(int textSize) const {
    QFont font = QApplication::font();
    const double scale = kTextScale[std::clamp(textSize, 0, 4)];
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * scale + 0.5)));
    font.setStyleStrategy(m_bClearType ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

void CTextBrowserHtmlControl::ApplyFont() {
    // The widget keeps the desktop's size; the page's text takes the reader's.
    m_bApplyingFont = true;
    setFont(PageFont(kMediumTextSize));
    m_bApplyingFont = false;
    document()->setDefaultFont(PageFont(m_nTextSize));
    ScaleGivenFontSizes(document());
}

void CTextBrowserHtmlControl::ScaleGivenFontSizes(QTextDocument* doc) {
    // Sizes a page gives in points or pixels do not follow the default font: scale them from
    // the size the page gave, kept in the format.
    const double scale = kTextScale[std::clamp(m_nTextSize, 0, 4)];
    struct Change {
        int from;
        int length;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const bool pixels = format.hasProperty(QTextFormat::FontPixelSize);
            if (!pixels && !format.hasProperty(QTextFormat::FontPointSize))
                continue;
            if (!format.hasProperty(kGivenFontSize)) {
                if (scale == 1.0)
                    continue;
                format.setProperty(kGivenFontSize,
                                   pixels ? qreal(format.intProperty(QTextFormat::FontPixelSize))
                                          : format.doubleProperty(QTextFormat::FontPointSize));
            }
            const qreal given = format.doubleProperty(kGivenFontSize);
            if (pixels)
                format.setProperty(QTextFormat::FontPixelSize, std::max(1, qRound(given * scale)));
            else
                format.setProperty(QTextFormat::FontPointSize, given * scale);
            changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    if (changes.empty())
        return;
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Change& change : changes) {
        cursor.setPosition(change.from);
        cursor.setPosition(change.from + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
}

void CTextBrowserHtmlControl::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    // The browser gives the document the widget's font when that changes.
    if (event->type() == QEvent::FontChange && !m_bApplyingFont) {
        m_bApplyingFont = true;
        ApplyFont();
        m_bApplyingFont = false;
    }
}

void CTextBrowserHtmlControl::ApplyWrap() {
    if (m_bFitToWindow) {
        setLineWrapMode(QTextEdit::WidgetWidth);
    } else {
        setLineWrapMode(QTextEdit::FixedPixelWidth);
        setLineWrapColumnOrWidth(std::max(viewport()->width(), kNaturalWidth));
    }
}

void CTextBrowserHtmlControl::Relayout() {
    // Picture sizes depend on the settings: let every block be laid out again.
    document()->markContentsDirty(0, document()->characterCount());
    // The browser sets its scroll bars from the layout before this one; set them for the new.
    const QSizeF size = document()->size();
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, int(std::ceil(size.width())) - viewport()->width()));
    h->setPageStep(viewport()->width());
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, int(std::ceil(size.height())) - viewport()->height()));
    v->setPageStep(viewport()->height());
}

void CTextBrowserHtmlControl::resizeEvent(QResizeEvent* event) {
    // The browser lays the page out again on every first resize of its viewport, which the
    // window's first show delivers even when the width is the one the page was laid out at.
    // Only a new width needs a new layout; a new height only moves the scroll bars.
    const int width = event->size().width();
    if (lineWrapMode() == QTextEdit::WidgetWidth && event->oldSize().width() != width &&
        document()->pageSize().width() == qreal(width)) {
        QResizeEvent sameWidth(event->size(), QSize(width, event->oldSize().height()));
        QTextBrowser::resizeEvent(&sameWidth);
    } else {
        QTextBrowser::resizeEvent(event);
    }
    if (!m_bFitToWindow)
        ApplyWrap();
}

void CTextBrowserHtmlControl::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_bContextMenu) {
        event->ignore();
        return;
    }
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &QTextEdit::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(textCursor().hasSelection());
    QAction* selectAllAction = menu.addAction(tr("Select All"), this, &QTextEdit::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}
