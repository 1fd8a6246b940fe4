// Real pages through the whole road: a book's topic written into the temp folder by the topic view,
// loaded by the real control, its pictures answered from the book. Each render is kept as a PNG in
// rendered-pages/ beside the test program, to look at.

#include "ControlFixtures.h"
#include "ViewFixtures.h"

#include "support/ChmcmdBook.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace {

// Answers picture requests from the open book, as the topic view does.
class CBookHost final : public IHtmlControlHost {
public:
    CBookHost(CHtmlVIew& view, IHtmlControl& control, CTestDocument& document)
        : m_view(view), m_control(control), m_document(document) {}

    // Links are only recorded, and claimed with 1. An image target arrives as bytes in the book's
    // code page, so it is converted to a wide string before the view loads it; whether or not it
    // loads, the request is claimed with 1.
    int OnNotify(const HtmlNotification& n) override {
        if (n.code == kHtmlNotifyLink) {
            m_links.append(n.target);
            return 1;
        }
        if (n.code != kHtmlNotifyImage)
            return 0;
        ReadBuffer buffer;
        const QString reference = m_document.Book()->CodePage().ToWide(n.target);
        if (m_view.LoadInlineImage(reference, buffer)) {
            // QImage::fromData gives a null image for bytes it cannot decode. That image is still
            // sent, so m_pictures lists every target the book supplied bytes for.
            const QImage image = QImage::fromData(
                reinterpret_cast<const uchar*>(buffer.data.get()), int(buffer.size));
            m_control.Send(HtmlControlMessage::ImageAnswer(n.cookie, image));
            m_pictures.append(n.target);
        } else {
            // A reference the view cannot load from the book is answered as missing, with the
            // request's cookie.
            m_control.Send(HtmlControlMessage::ImageMissing(n.cookie));
        }
        return 1;
    }

    QList<QByteArray> m_pictures; // answered with the book's bytes
    QList<QByteArray> m_links;

private:
    CHtmlVIew& m_view;
    IHtmlControl& m_control;
    CTestDocument& m_document;
};

// Builds a real text-browser control on the test temp folder, shown at 900 by 1100. A topic view
// writes pages into it, and the book host answers its notifications.
class RenderedPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        m_control = std::make_unique<CTextBrowserHtmlControl>(m_services.TempFolder());
        m_control->SetBookSource(&m_document);
        m_control->resize(900, 1100);
        m_control->show();
        m_view = std::make_unique<CHtmlVIew>(m_control.get(), &m_document);
        m_view->m_strTopicPath = "/";
        m_host = std::make_unique<CBookHost>(*m_view, *m_control, m_document);
        // The host refers to both the view and the control, so it is created last and attached
        // after them.
        m_control->SetHost(m_host.get());
    }
    // The host is detached first, so no notification reaches it during destruction. The view is
    // reset before the control, because the view was given the control's raw pointer.
    void TearDown() override {
        m_control->SetHost(nullptr);
        m_view.reset();
        m_control.reset();
    }

    bool OpenBook(const QString& path) {
        if (!m_document.OpenFile(path))
            return false;
        // 2 is the head case of a view that has written no page, so each book's first topic
        // decides it afresh.
        m_view->m_nHeadCase = 2;
        m_view->m_strTopicPath = "/";
        return true;
    }

    // Shows the topic and keeps what the window shows as name.png.
    QImage Render(const QString& topic, const QString& name) {
        EXPECT_EQ(m_view->ShowTopic(topic), 1) << topic.toStdString();
        // The control's loaded page must be the file the view just wrote; the view's path is
        // resolved to its canonical form so that links and dots in it compare equal.
        EXPECT_EQ(m_control->PagePath(), QFileInfo(m_view->m_strPageFile).canonicalFilePath());
        return Keep(name);
    }
    QImage Keep(const QString& name) {
        // grab paints the viewport into a pixmap, so the shot shows exactly what the window shows
        // at its current scroll position.
        const QImage shot = m_control->viewport()->grab().toImage();
        QDir().mkpath(QStringLiteral("rendered-pages"));
        shot.save(QStringLiteral("rendered-pages/%1.png").arg(name));
        return shot;
    }

    // Only the root frame's direct children are searched, so a table nested inside another frame
    // is not found; a page without a table gives nullptr.
    QTextTable* FirstTable() const {
        for (QTextFrame* frame : m_control->document()->rootFrame()->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(frame))
                return table;
        }
        return nullptr;
    }
    // The cell's position is taken as the bounding rectangle of its first block, in document
    // coordinates.
    QRectF CellRect(QTextTable* table, int row, int column) const {
        const QTextBlock block = table->cellAt(row, column).firstCursorPosition().block();
        return m_control->document()->documentLayout()->blockBoundingRect(block);
    }
    // The first row's first two cells sit side by side, the second right of the first.
    void ExpectCellsSideBySide(QTextTable* table) {
        ASSERT_NE(table, nullptr);
        ASSERT_GE(table->columns(), 2);
        const QRectF first = CellRect(table, 0, 0);
        const QRectF second = CellRect(table, 0, 1);
        // The tops may differ by up to 12 pixels, and the first cell may overlap the second by at
        // most one pixel.
        EXPECT_NEAR(first.top(), second.top(), 12);
        EXPECT_LE(first.right(), second.left() + 1);
    }

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CFakeFrame m_frame;
    CTestDocument m_document;
    std::unique_ptr<CTextBrowserHtmlControl> m_control;
    std::unique_ptr<CHtmlVIew> m_view;
    std::unique_ptr<CBookHost> m_host;
};

// Where the first picture of the document is drawn, in viewport coordinates.
QRectF FirstPictureRect(QTextBrowser& browser) {
    QTextDocument* doc = browser.document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            // The picture's offset within its block, in characters, selects the line it sits on
            // and its x position on that line.
            const int inBlock = f.position() - b.position();
            const QTextLine line = b.layout()->lineForTextPosition(inBlock);
            const QRectF blockRect = doc->documentLayout()->blockBoundingRect(b);
            const QSizeF size = browser.document()->documentLayout()->handlerForObject(
                QTextFormat::ImageObject)->intrinsicSize(doc, f.position(), f.charFormat());
            const qreal x = blockRect.x() + line.cursorToX(inBlock);
            // An inline image stands on the baseline, so its top is the line's top plus its
            // ascent, less the picture's height.
            const qreal y = blockRect.y() + line.y() + line.ascent() - size.height();
            // Document coordinates become viewport coordinates by subtracting both scroll offsets.
            return QRectF(QPointF(x, y), size).translated(-browser.horizontalScrollBar()->value(),
                                                          -browser.verticalScrollBar()->value());
        }
    }
    // An empty rectangle when the document holds no picture.
    return {};
}

// Mean difference per channel between the shot's region and the picture scaled to it, over the
// region less a border of two pixels.
double MeanDifference(const QImage& shot, const QRect& region, const QImage& picture) {
    // The aspect ratio is ignored so that the scaled picture has exactly the region's size, and
    // pixel (x, y) of each image can be compared directly.
    const QImage scaled = picture.scaled(region.size(), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage part = shot.copy(region).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int n = 0;
    // For a 120 by 80 region the loops compare the inner 116 by 76 pixels, which is 26448 channel
    // values.
    for (int y = 2; y < region.height() - 2; ++y) {
        for (int x = 2; x < region.width() - 2; ++x) {
            const QRgb a = part.pixel(x, y);
            const QRgb b = scaled.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
            n += 3;
        }
    }
    // A region four pixels or less across has no inner pixels; 255, the largest channel
    // difference, makes it fail the tests' thresholds.
    return n ? sum / n : 255;
}

// The pictures topic asks for exactly one picture, by its reference as written. It is drawn at 120
// by 80, within a mean of 12 per channel of the book's bytes, and between the paragraphs before
// and after it.
TEST_F(RenderedPagesTest, SampleBookPictureSitsBetweenItsParagraphs) {
    if (!QFile::exists(QUILLON_SAMPLE_BOOK))
        GTEST_SKIP() << "no " << QUILLON_SAMPLE_BOOK;
    ASSERT_TRUE(OpenBook(QUILLON_SAMPLE_BOOK));
    const QImage shot = Render(QStringLiteral("/reading/pictures.html"), "guide-pictures");
    ASSERT_EQ(m_host->m_pictures, QList<QByteArray>{"../images/sample.jpg"});

    const QRect at = FirstPictureRect(*m_control).toRect();
    ASSERT_EQ(at.size(), QSize(120, 80));
    ReadBuffer bytes;
    // The same bytes the host answered with, loaded again through the view to compare against the
    // shot.
    ASSERT_TRUE(m_view->LoadInlineImage(QStringLiteral("../images/sample.jpg"), bytes));
    const QImage picture = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data.get()),
                                            int(bytes.size));
    EXPECT_LT(MeanDifference(shot, at, picture), 12.0);
    // Below the paragraph that announces it, above the one that follows.
    QTextCursor before = m_control->document()->find(QStringLiteral("shown where the page puts"));
    QTextCursor after = m_control->document()->find(QStringLiteral("A link that leads"));
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    // cursorRect is in viewport coordinates, like FirstPictureRect's result, so the two compare
    // directly.
    EXPECT_LT(m_control->cursorRect(before).bottom(), at.top());
    EXPECT_GT(m_control->cursorRect(after).top(), at.bottom());
}

TEST_F(RenderedPagesTest, SampleBookStyleSheetColoursAndTableCells) {
    if (!QFile::exists(QUILLON_SAMPLE_BOOK))
        GTEST_SKIP() << "no " << QUILLON_SAMPLE_BOOK;
    ASSERT_TRUE(OpenBook(QUILLON_SAMPLE_BOOK));
    const QImage shot = Render(QStringLiteral("/shortcuts.html"), "guide-shortcuts");
    // The heading's colour and the rule under it come from guide.css.
    EXPECT_GT(CountPixels(shot, QColor(0x1f, 0x4e, 0x79), 20), 150);
    ExpectCellsSideBySide(FirstTable());

    const QImage index = Render(QStringLiteral("/index.html"), "guide-index");
    // m_pictures accumulates over both renders; the shortcuts page asked for no picture, so the
    // index's logo is the only entry.
    EXPECT_EQ(m_host->m_pictures, QList<QByteArray>{"images/quillon.png"});
    EXPECT_EQ(FirstPictureRect(*m_control).size(), QSizeF(64, 64));
    EXPECT_GT(CountPixels(index, QColor(0x1f, 0x4e, 0x79), 20), 150);
}

TEST_F(RenderedPagesTest, LclTopicsShowTheirBarHeadingAndTables) {
    if (!QFile::exists(QUILLON_LCL_CHM))
        GTEST_SKIP() << "no " << QUILLON_LCL_CHM;
    ASSERT_TRUE(OpenBook(QUILLON_LCL_CHM));
    for (const QString& topic :
         {QStringLiteral("/forms/tform.html"), QStringLiteral("/controls/tcontrol.html"),
          QStringLiteral("/graphics/tbitmap.html"), QStringLiteral("/stdctrls/tbutton.html")}) {
        SCOPED_TRACE(topic.toStdString());
        // The shot is named after the topic: "/forms/tform.html" gives "lcl-forms-tform", with
        // slashes turned into dashes and the five characters of ".html" chopped off.
        const QImage shot =
            Render(topic, QStringLiteral("lcl") + QString(topic).replace(u'/', u'-').chopped(5));
        // fpdoc.css: the bar's background, and h1 and h2 in their colour.
        EXPECT_GT(CountPixels(shot, QColor(0xa0, 0xc0, 0xff), 8), 5000);
        EXPECT_GT(CountPixels(shot, QColor(0x00, 0x5a, 0x9c), 20), 100);
        ExpectCellsSideBySide(FirstTable());
    }
}

// The right edge of the widest line of a block, in document coordinates.
qreal TextRight(QAbstractTextDocumentLayout* layout, const QTextBlock& block) {
    // Each line's x is relative to the block, so the block's left is added. naturalTextWidth is
    // the width of the text itself rather than the wrap width, so the result is where the text
    // actually ends; a block without lines gives its left edge.
    const qreal left = layout->blockBoundingRect(block).left();
    qreal right = left;
    const QTextLayout* lines = block.layout();
    for (int i = 0; i < lines->lineCount(); ++i)
        right = std::max(right, left + lines->lineAt(i).x() + lines->lineAt(i).naturalTextWidth());
    return right;
}

// In every table of two or more columns, each block of a row's first cell must end no further
// right than the left of the second cell's first block, with half a pixel allowed.
TEST_F(RenderedPagesTest, LclDeclarationsStayInsideTheirColumn) {
    if (!QFile::exists(QUILLON_LCL_CHM))
        GTEST_SKIP() << "no " << QUILLON_LCL_CHM;
    ASSERT_TRUE(OpenBook(QUILLON_LCL_CHM));
    // Declarations styled "white-space: nowrap" in the first column, their text in the second.
    Render(QStringLiteral("/controls/tcontrol.html"), QStringLiteral("lcl-controls-tcontrol-nowrap"));
    QTextDocument* doc = m_control->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    int rowsChecked = 0;
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table || table->columns() < 2)
            continue;
        for (int row = 0; row < table->rows(); ++row) {
            const QTextTableCell first = table->cellAt(row, 0);
            const QTextTableCell second = table->cellAt(row, 1);
            // cellAt returns a spanning cell's start, so a column other than 1 means the first
            // cell spans the second. Such rows are skipped, as are rows whose second cell has an
            // empty range.
            if (second.column() != 1 || second.firstPosition() == second.lastPosition())
                continue;
            const QTextBlock next = doc->findBlock(second.firstPosition());
            const qreal nextLeft = layout->blockBoundingRect(next).left();
            // Walks every block from the first cell's first position up to its last, so cells
            // holding several paragraphs are checked whole.
            for (QTextBlock block = doc->findBlock(first.firstPosition());
                 block.isValid() && block.position() <= first.lastPosition(); block = block.next()) {
                EXPECT_LE(TextRight(layout, block), nextLeft + 0.5)
                    << "row " << row << ": " << block.text().toStdString();
            }
            ++rowsChecked;
        }
    }
    // Requiring more than 50 checked rows keeps the test from passing when it finds no matching
    // tables at all.
    EXPECT_GT(rowsChecked, 50);
}

// Glyphs laid out, and those of them drawn as the font's "no such character" box.
std::pair<int, int> CountGlyphs(QTextDocument* doc) {
    int all = 0;
    int missing = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            for (const QGlyphRun& run : layout->lineAt(i).glyphRuns()) {
                for (quint32 index : run.glyphIndexes()) {
                    ++all;
                    missing += index == 0;
                }
            }
        }
    }
    return {all, missing};
}

// Writes a UTF-8 page of CJK text, with a small table, straight into the temp folder and navigates
// the control to it without the topic view. More than 30 glyphs must be laid out, none of them
// glyph index 0, and the table cells must sit side by side.
TEST_F(RenderedPagesTest, CjkTextFindsFallbackFonts) {
    const QString text = QStringLiteral(
        "<h1>\u4e2d\u6587\u9875\u9762</h1><p>\u8fd9\u662f\u4e00\u4e2a\u4e2d\u6587\u6bb5\u843d"
        "\u3002</p><p>\u65e5\u672c\u8a9e\u306e\u30da\u30fc\u30b8\u3067\u3059\u3002</p>"
        "<p>\ud55c\uad6d\uc5b4 \ud398\uc774\uc9c0\uc785\ub2c8\ub2e4.</p>"
        "<table border=1><tr><td>\u8868</td><td>\u683c</td></tr></table>");
    QFile page(m_services.TempFolder() + QStringLiteral("/file1.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><meta charset=\"utf-8\"></head><body>" + text.toUtf8() +
               "</body></html>");
    page.close();
    m_control->Send(HtmlControlMessage::Navigate(QStringLiteral("file://") + page.fileName()));
    const QImage shot = Keep("cjk");
    EXPECT_TRUE(m_control->toPlainText().contains(QStringLiteral("\u65e5\u672c\u8a9e")));
    const auto [glyphs, missing] = CountGlyphs(m_control->document());
    EXPECT_GT(glyphs, 30);
    EXPECT_EQ(missing, 0);
    ExpectCellsSideBySide(FirstTable());
    // Dark text was drawn for every line.
    EXPECT_GT(CountPixels(shot, Qt::black, 60), 500);
}

} // namespace
