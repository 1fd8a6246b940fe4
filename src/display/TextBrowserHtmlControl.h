#pragma once

#include "display/HtmlControl.h"
#include "platform/CodePage.h"

#include <QImage>
#include <QStringList>
#include <QTextBrowser>
#include <QTextObjectInterface>

class IBookSource;

// The HTML viewer control: shows the page files that the topic view writes into the temp folder.
//
// It reads nothing but plain files directly inside that folder, and nothing from the network.
// Every inline picture of a page is asked of the host (kHtmlNotifyImage) with the reference as the
// page writes it, while the page is laid out, and the answer is awaited before the next one; an
// activated link is handed to the host (kHtmlNotifyLink) and never followed here. Style sheets
// that a page links to are read from the temp folder and applied.
class CTextBrowserHtmlControl : public QTextBrowser,
                                public IHtmlControl,
                                public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // tempDir: the folder whose files the control may read.
    explicit CTextBrowserHtmlControl(const QString& tempDir, QWidget* parent = nullptr);
    ~CTextBrowserHtmlControl() override;

    void Send(const HtmlControlMessage& message) override;
    void SetHost(IHtmlControlHost* host) override { m_pHost = host; }
    QWidget* Widget() override { return this; }

    void SetTempDir(const QString& tempDir);
    // Pages that declare no charset are in the open book's code page (not owned; null: none).
    void SetBookSource(IBookSource* source) { m_pBookSource = source; }
    // The code page used when there is no open book.
    void SetCodePage(const QByteArray& iconvName) { m_codePage.SetName(iconvName); }

    bool IsFitToWindow() const { return m_bFitToWindow; }
    bool IsClearType() const { return m_bClearType; }
    int TextSize() const { return m_nTextSize; }
    bool HasContextMenu() const { return m_bContextMenu; }
    // The page file on show (its real path), empty when none.
    const QString& PagePath() const { return m_strPagePath; }
    // The widths the page on show has been laid out at, in order, each new width once. A layout
    // is the costly part of showing a page: this tells how often it ran.
    const QList<qreal>& PageLayoutWidths() const { return m_pageLayoutWidths; }

    // Inline pictures are laid out and drawn here, so that each one comes from the host.
    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

    // Lines wrap at no less than this width while Fit to Window is off.
    static constexpr int kNaturalWidth = 800;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct PictureSlot {
        QString reference;  // as the page writes it
        QImage image;       // null until asked for, or for a picture answered with no bitmap
        bool asked = false;
    };

    void Load(const QString& url);
    void ShowPage(const QString& path, const QString& anchor);
    QFont PageFont(int textSize) const;
    void ApplyFont();
    void ScaleGivenFontSizes(QTextDocument* doc);
    void ApplyWrap();
    void Relayout();
    // Sets the vertical scroll bar's policy and places the bar and the viewport at once.
    void SetVerticalBarPolicy(Qt::ScrollBarPolicy policy);
    void OnAnchorClicked(const QUrl& url);
    // The picture of slot index, asking the host the first time.
    const QImage& Picture(int index);
    QImage AskHost(const QString& reference);
    // The real path of a plain file directly inside the temp folder that reference names (a path,
    // a "file://" URL, or a name relative to the folder); empty for anything else.
    QString FileInTempDir(const QString& reference) const;
    QByteArray ReadTempFile(const QString& reference) const;
    QString ReadStyleSheet(const QString& reference) const;
    // The reference in the book's 8-bit text, for the host; characters the code page lacks are
    // written as percent-encoded UTF-8.
    QByteArray ToBookText(const QString& text) const;
    const CCodePage& BookCodePage() const;
    QSizeF PictureSize(const QImage& image, const QTextFormat& format) const;

    IHtmlControlHost* m_pHost = nullptr;
    IBookSource* m_pBookSource = nullptr;
    CCodePage m_codePage;
    QString m_strTempDir;      // as given
    QString m_strTempDirReal;  // with links resolved; empty when the folder does not exist
    QString m_strPagePath;
    QList<PictureSlot> m_pictures;
    QStringList m_links;
    QList<qreal> m_pageLayoutWidths;

    bool m_bFitToWindow = true;
    bool m_bClearType = true;
    static constexpr int kMediumTextSize = 2;
    int m_nTextSize = kMediumTextSize;
    bool m_bApplyingFont = false;
    bool m_bContextMenu = false;
    bool m_bScripting = false;

    // The request being answered: its cookie and what came back.
    int m_nLastCookie = 0;
    int m_nPendingCookie = 0;
    enum class EAnswer { None, Image, Missing } m_pendingAnswer = EAnswer::None;
    QImage m_pendingImage;

    // A navigation that arrives while a page loads waits for that load to end.
    bool m_bLoading = false;
    QStringList m_queuedUrls;
};
