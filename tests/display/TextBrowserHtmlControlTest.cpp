// The real HTML viewer control, shown offscreen: what it asks of its host, what it reads, and what
// it draws.

#include "ControlFixtures.h"
#include "support/CaseNames.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTcpServer>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kPictureColours[6] = {QColor(255, 0, 0),   QColor(0, 160, 0),   QColor(0, 0, 255),
                                   QColor(255, 160, 0), QColor(160, 0, 160), QColor(0, 160, 160)};

// Six pictures, their references written as pages write them: folders, escapes, an entity, a
// space, a name the code page holds.
const char kSixPictures[] =
    "<html><head><title>six</title></head><body>"
    "<p><img src=\"images/one.gif\"> text <img src='../two.jpg'></p>"
    "<table><tr><td><img src=three%20four.png></td><td><img src=\"a&amp;b.gif\"></td></tr></table>"
    "<p><img src=\"sub dir/five.png\" width=\"40\"><img src=\"caf\xe9.gif\"></p>"
    "</body></html>";

TEST_F(ControlTest, PicturesAreAskedForInPageOrderEachAnsweredBeforeTheNext) {
    int next = 0;
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerImage(n.cookie, SolidImage(30, 30, kPictureColours[next++ % 6]));
        return 1;
    };
    Show(kSixPictures);

    EXPECT_EQ(m_host->Targets(kHtmlNotifyImage),
              (QList<QByteArray>{"images/one.gif", "../two.jpg", "three%20four.png", "a&b.gif",
                                 "sub dir/five.png", "caf\xe9.gif"}));
    // Each request got its answer before the next request was raised, with its own cookie.
    ASSERT_EQ(m_host->m_log.size(), 12);
    QSet<int> cookies;
    for (int i = 0; i < 6; ++i) {
        const int cookie = m_host->m_seen[i].cookie;
        cookies.insert(cookie);
        EXPECT_EQ(m_host->m_log[2 * i], QStringLiteral("notify 1126 %1").arg(cookie));
        EXPECT_EQ(m_host->m_log[2 * i + 1], QStringLiteral("answer %1").arg(cookie));
    }
    EXPECT_EQ(cookies.size(), 6);

    // Every answered bitmap is drawn; the one with a width attribute at that width.
    const QImage shot = Grab();
    for (const QColor& colour : kPictureColours)
        EXPECT_GT(CountPixels(shot, colour, 10), 25 * 25) << colour.name().toStdString();
    EXPECT_EQ(FindColour(shot, kPictureColours[4], 10).width(), 40);
    // Painting again asks for nothing more.
    m_control->viewport()->repaint();
    EXPECT_EQ(m_host->m_seen.size(), 6);
}

TEST_F(ControlTest, APictureUsedTwiceIsAskedForTwice) {
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerImage(n.cookie, SolidImage(10, 10, Qt::red));
        return 1;
    };
    Show("<p><img src=\"a.gif\"><img src=\"a.gif\"></p>");
    EXPECT_EQ(m_host->Targets(kHtmlNotifyImage), (QList<QByteArray>{"a.gif", "a.gif"}));
}

TEST_F(ControlTest, MissingPicturesShowThePlaceholder) {
    // What the host does while Show Images is off: 1133 for every request.
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerMissing(n.cookie);
        return 1;
    };
    WriteTemp("one.gif", EncodedImage(SolidImage(30, 30, Qt::red), "png"));
    Show(kSixPictures);
    EXPECT_EQ(m_host->Targets(kHtmlNotifyImage).size(), 6);
    const QImage shot = Grab();
    // The placeholder's cross, six times at 8 pixels each at least; no picture colours.
    EXPECT_GE(CountPixels(shot, QColor(200, 60, 60), 10), 6 * 8);
    EXPECT_EQ(CountPixels(shot, Qt::red, 10), 0);
}

// A picture the page gives a size keeps that room while it is missing, and the placeholder's cross
// is not stretched over it (it turned into a blur of red).
TEST_F(ControlTest, AMissingPictureKeepsItsRoomAndASharpCross) {
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerMissing(n.cookie);
        return 1;
    };
    Show("<p><img src=\"a.gif\" width=\"120\" height=\"80\"></p>");
    const QImage shot = Grab();
    const QRect box = FindColour(shot, QColor(160, 160, 160), 8);
    EXPECT_EQ(box.size(), QSize(120, 80));
    // Every pixel with a tint of the cross's red, however faint.
    QRect cross;
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(rgb.pixel(x, y)) - qGreen(rgb.pixel(x, y)) > 20)
                cross |= QRect(x, y, 1, 1);
    ASSERT_FALSE(cross.isEmpty());
    EXPECT_LE(cross.width(), 10);
    EXPECT_LE(cross.height(), 10);
    EXPECT_TRUE(box.contains(cross));
}

TEST_F(ControlTest, AnUndecodablePictureTakesNoRoom) {
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerImage(n.cookie, QImage());
        return 1;
    };
    Show("<p>a<img src=\"bad.gif\">b</p>");
    EXPECT_EQ(m_host->Targets(kHtmlNotifyImage).size(), 1);
    EXPECT_EQ(m_control->toPlainText().size(), 3); // a, the picture, b
    EXPECT_EQ(CountPixels(Grab(), QColor(200, 60, 60), 10), 0);
}

// The image page as page preparation writes it: 16-bit little-endian text without byte-order
// mark, naming the picture file by its path.
QByteArray ImagePage(const QString& picturePath) {
    const QString page = QStringLiteral("<hmtl><img src=\"%1\"></html>").arg(picturePath);
    return QByteArray(reinterpret_cast<const char*>(page.utf16()), page.size() * 2);
}

TEST_F(ControlTest, TheImagePageShowsItsPictureFromTheTempFolder) {
    m_host->m_answer = [](const HtmlNotification&) { return 0; }; // an image page is on show
    const QString picture = WriteTemp("file2.png", EncodedImage(SolidImage(50, 40, Qt::blue), "png"));
    Show(ImagePage(picture), {}, "file2.html");
    EXPECT_EQ(m_host->Targets(kHtmlNotifyImage), QList<QByteArray>{picture.toUtf8()});
    const QRect box = FindColour(Grab(), Qt::blue, 10);
    EXPECT_EQ(box.size(), QSize(50, 40));
}

TEST_F(ControlTest, AnImagePageNamingAFileOutsideTheTempFolderShowsNothingOfIt) {
    m_host->m_answer = [](const HtmlNotification&) { return 0; };
    const QByteArray red = EncodedImage(SolidImage(50, 40, Qt::red), "png");
    const QString outside = OutsideDir() + QStringLiteral("/secret.png");
    ASSERT_TRUE(WriteFile(outside, red));
    ASSERT_TRUE(QFile::link(outside, TempDir() + QStringLiteral("/link.png")));
    for (const QString& reference :
         {outside, TempDir() + QStringLiteral("/../outside/secret.png"),
          TempDir() + QStringLiteral("/link.png"), QStringLiteral("file://") + outside,
          QStringLiteral("../outside/secret.png")}) {
        Show(ImagePage(reference), {}, "file3.html");
        EXPECT_EQ(CountPixels(Grab(), Qt::red, 10), 0) << reference.toStdString();
    }
}

// Where the first link of the document is, in viewport coordinates.
QPoint FirstLinkPosition(QTextBrowser& browser) {
    for (QTextBlock b = browser.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty()) {
                QTextCursor c(browser.document());
                c.setPosition(f.position() + 1);
                return browser.cursorRect(c).center();
            }
        }
    }
    return QPoint(-1, -1);
}

void Click(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

struct LinkCase {
    const char* name;
    const char* html;
    QByteArray target;
};

class LinkTest : public ControlTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, AnActivatedLinkIsHandedToTheHostAsWritten) {
    Show(GetParam().html);
    const QString before = m_control->toHtml();
    const QPoint at = FirstLinkPosition(*m_control);
    ASSERT_GE(at.x(), 0);
    Click(m_control->viewport(), at);
    ASSERT_EQ(m_host->Targets(kHtmlNotifyLink), QList<QByteArray>{GetParam().target});
    // The control went nowhere by itself.
    EXPECT_EQ(m_control->toHtml(), before);
    EXPECT_TRUE(m_control->source().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    References, LinkTest,
    ::testing::Values(
        LinkCase{"Relative", "<p><a href=\"../sub/other page.htm#part 2\">go</a></p>",
                 "../sub/other page.htm#part 2"},
        LinkCase{"Escaped", "<p><a href=\"a%20b.htm\">go</a></p>", "a%20b.htm"},
        LinkCase{"Entity", "<p><a href='x.htm?a=1&amp;b=2'>go</a></p>", "x.htm?a=1&b=2"},
        LinkCase{"AnchorOnly", "<p><a href=\"#down\">go</a></p><a name=\"down\"></a>", "#down"},
        LinkCase{"Web", "<p><a href=\"http://example.com/a\">go</a></p>", "http://example.com/a"},
        LinkCase{"CodePage", "<p><a href=\"caf\xe9.htm\">go</a></p>", "caf\xe9.htm"}),
    CaseName());

QByteArray LongPage() {
    QByteArray html = "<html><body>";
    for (int i = 0; i < 200; ++i)
        html += "<p>Paragraph " + QByteArray::number(i) + "</p>";
    html += "<p><a name=\"far\">named</a></p>";
    for (int i = 0; i < 50; ++i)
        html += "<p>More " + QByteArray::number(i) + "</p>";
    html += "<h2 id=\"farther\">by id</h2>";
    for (int i = 0; i < 200; ++i)
        html += "<p>Rest " + QByteArray::number(i) + "</p>";
    return html + "</body></html>";
}

TEST_F(ControlTest, AnAnchorInTheUrlScrollsToIt) {
    QScrollBar* bar = m_control->verticalScrollBar();
    Show(LongPage(), "far");
    const int named = bar->value();
    EXPECT_GT(named, 0);
    Show(LongPage(), "farther");
    EXPECT_GT(bar->value(), named);
    Show(LongPage());
    EXPECT_EQ(bar->value(), 0);
    Show(LongPage(), "nowhere");
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(ControlTest, OnlyPlainFilesInsideTheTempFolderAreLoaded) {
    Show("<p>shown</p>");
    const QString shown = m_control->PagePath();
    ASSERT_FALSE(shown.isEmpty());
    const QString outside = OutsideDir() + QStringLiteral("/page.html");
    ASSERT_TRUE(WriteFile(outside, "<p>outside</p>"));
    ASSERT_TRUE(QFile::link(outside, TempDir() + QStringLiteral("/linked.html")));
    for (const QString& url :
         {QStringLiteral("file://") + outside,
          QStringLiteral("file://") + TempDir() + QStringLiteral("/../outside/page.html"),
          QStringLiteral("file://") + TempDir() + QStringLiteral("/linked.html"),
          QStringLiteral("file://") + TempDir(), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("http://127.0.0.1/page.html"), QStringLiteral("page.html"),
          QStringLiteral("file://page.html")}) {
        m_control->Send(HtmlControlMessage::Navigate(url));
        EXPECT_EQ(m_control->PagePath(), shown) << url.toStdString();
        EXPECT_EQ(m_control->toPlainText(), QStringLiteral("shown")) << url.toStdString();
    }
}

TEST_F(ControlTest, NothingIsFetchedFromTheNetwork) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    m_host->m_answer = [](const HtmlNotification&) { return 0; }; // "load it yourself"
    Show("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + base +
         "/a.css\"><style>@import url(" + base + "/b.css);</style></head>"
         "<body background=\"" + base + "/bg.png\"><img src=\"" + base +
         "/c.png\"><table background=\"" + base + "/t.png\"><tr><td>x</td></tr></table>"
         "</body></html>");
    EXPECT_EQ(m_host->Targets(kHtmlNotifyImage), QList<QByteArray>{base + "/c.png"});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(server.hasPendingConnections());
}

struct SheetCase {
    const char* name;
    // The link's href: {dir} is the temp folder's path, {url} its percent-encoded file URL.
    const char* href;
    const char* attributes;
    bool applied;
};

class StyleSheetTest : public ControlTest, public ::testing::WithParamInterface<SheetCase> {
protected:
    // Spaces, an accented letter and a CJK character: the file URL form must carry them all.
    QString TempFolderName() const override { return QStringLiteral("temp caf\u00e9 \u4e2d%2"); }
};

TEST_P(StyleSheetTest, ASheetFromTheTempFolderColoursThePage) {
    const QString css = QStringLiteral("p.warn { color: #ff0000; font-size: 40px; }");
    WriteTemp("book.css", css.toLatin1());
    ASSERT_TRUE(WriteFile(OutsideDir() + QStringLiteral("/book.css"), css.toLatin1()));
    const QString href = QString::fromLatin1(GetParam().href)
                             .replace(QStringLiteral("{dir}"), TempDir())
                             .replace(QStringLiteral("{url}"),
                                      QString::fromLatin1(QUrl::fromLocalFile(TempDir()).toEncoded()));
    // The page is UTF-8, so the folder's path written plainly reads back whole.
    const QByteArray page = "<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" " +
                            QByteArray(GetParam().attributes) + " href=\"" + href.toUtf8() +
                            "\"></head><body><p class=\"warn\">WARNING WARNING</p></body></html>";
    Show(page);
    const int red = CountPixels(Grab(), QColor(255, 0, 0), 60);
    if (GetParam().applied)
        EXPECT_GT(red, 200);
    else
        EXPECT_EQ(red, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StyleSheetTest,
    ::testing::Values(SheetCase{"PathWithType", "{dir}/book.css", "type=\"text/css\"", true},
                      SheetCase{"PathWithoutType", "{dir}/book.css", "", true},
                      SheetCase{"EncodedFileUrl", "{url}/book.css", "", true},
                      SheetCase{"Relative", "book.css", "type=\"text/css\"", true},
                      SheetCase{"OutsideByPath", "{dir}/../outside/book.css", "", false},
                      SheetCase{"OutsideRelative", "../outside/book.css", "", false},
                      SheetCase{"Missing", "{dir}/none.css", "", false}),
    CaseName());

TEST_F(ControlTest, FitToWindowScalesWidePicturesOrScrollsSideways) {
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerImage(n.cookie, SolidImage(1500, 60, Qt::blue));
        return 1;
    };
    Show("<p>A wide picture:</p><p><img src=\"wide.gif\"></p>");
    QApplication::processEvents();
    EXPECT_EQ(m_control->horizontalScrollBar()->maximum(), 0);
    const QRect fitted = FindColour(Grab(), Qt::blue, 10);
    EXPECT_LE(fitted.width(), m_control->viewport()->width());
    EXPECT_GT(fitted.width(), m_control->viewport()->width() / 2);

    m_control->Send(HtmlControlMessage::Setting(kHtmlFitToWindow, 0));
    QApplication::processEvents();
    EXPECT_GE(m_control->horizontalScrollBar()->maximum(),
              1500 - m_control->viewport()->width());
    // The picture at its own width runs past the window's right edge.
    EXPECT_EQ(FindColour(Grab(), Qt::blue, 10).right(), m_control->viewport()->width() - 1);
    // Back on: no sideways scrolling again, and no new request.
    m_control->Send(HtmlControlMessage::Setting(kHtmlFitToWindow, 1));
    QApplication::processEvents();
    EXPECT_EQ(m_control->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(m_host->m_seen.size(), 1);
}

struct TextSizeCase {
    const char* name;
    const char* html;
};

class TextSizeTest : public ControlTest, public ::testing::WithParamInterface<TextSizeCase> {};

TEST_P(TextSizeTest, TextGrowsFromSmallestToLargest) {
    const QByteArray page = QByteArray(GetParam().html) +
                            "<p>Some text that runs for a while, so that it wraps at the window's "
                            "width when the letters get larger, and a second paragraph follows."
                            "</p><h1>A heading</h1><p>More text.</p></body></html>";
    // Chosen before the page loads, then changed while it shows: the same sizes either way.
    QList<qreal> loaded;
    for (int size = 0; size <= 4; ++size) {
        m_control->Send(HtmlControlMessage::Setting(kHtmlTextSize, size));
        Show(page);
        loaded.append(m_control->document()->size().height());
        if (size > 0) {
            EXPECT_GT(loaded[size], loaded[size - 1]) << "size " << size;
        }
    }
    for (int size = 4; size >= 0; --size) {
        m_control->Send(HtmlControlMessage::Setting(kHtmlTextSize, size));
        EXPECT_EQ(m_control->document()->size().height(), loaded[size]) << "size " << size;
    }
    m_control->Send(HtmlControlMessage::Setting(kHtmlTextSize, 2));
    EXPECT_EQ(m_control->document()->defaultFont().pointSizeF(),
              QApplication::font().pointSizeF());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TextSizeTest,
    ::testing::Values(
        TextSizeCase{"NoSizesGiven", "<html><body>"},
        TextSizeCase{"PixelSizesInStyleSheet",
                     "<html><head><style>body, p { font-size: 14px } h1 { font-size: 20px }"
                     "</style></head><body>"},
        TextSizeCase{"PointAndRelativeSizes",
                     "<html><head><style>p { font-size: 11pt } h1 { font-size: 150% }</style>"
                     "</head><body>"}),
    CaseName());

// Shades strictly between black and white among the pixels of black text on white.
int GreyPixels(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int g = qGray(img.pixel(x, y));
            count += g > 40 && g < 215;
        }
    }
    return count;
}

TEST_F(ControlTest, ClearTypeOffDrawsTextWithoutSmoothing) {
    const QByteArray page = "<p style=\"font-family: 'DejaVu Sans'; font-size: 20px\">"
                            "Smooth or sharp text, Quillon.</p>";
    Show(page);
    const int smooth = GreyPixels(Grab());
    m_control->Send(HtmlControlMessage::Setting(kHtmlClearType, 0));
    const int sharp = GreyPixels(Grab());
    EXPECT_GT(smooth, 100);
    EXPECT_LT(sharp, smooth / 10);
}

TEST_F(ControlTest, ClearTypeAndTextSizeSentAgainUnchangedLeaveTheLayoutAlone) {
    // Every opened book sends both again; a large page would be laid out twice for nothing.
    Show("<p>Some text</p><table><tr><td>a cell</td></tr></table>");
    int layouts = 0;
    QObject::connect(m_control->document()->documentLayout(),
                     &QAbstractTextDocumentLayout::update, [&layouts] { ++layouts; });
    m_control->Send(HtmlControlMessage::Setting(kHtmlClearType, 1));
    m_control->Send(HtmlControlMessage::Setting(kHtmlTextSize, 2));
    EXPECT_EQ(layouts, 0);

    // A real change does.
    m_control->Send(HtmlControlMessage::Setting(kHtmlTextSize, 3));
    EXPECT_GT(layouts, 0);
    EXPECT_EQ(m_control->TextSize(), 3);
    const int afterSize = layouts;
    m_control->Send(HtmlControlMessage::Setting(kHtmlClearType, 0));
    EXPECT_GT(layouts, afterSize);
    EXPECT_FALSE(m_control->IsClearType());
    EXPECT_EQ(m_control->document()->defaultFont().styleStrategy() & QFont::NoAntialias,
              QFont::NoAntialias);
}

TEST_F(ControlTest, TheContextMenuOffersCopyAndSelectAll) {
    Show("<p>Text to copy</p>");
    QStringList texts;
    QTimer::singleShot(0, [&] {
        if (QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                texts.append(a->text());
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            m_control->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(m_control->viewport(), &event);
    EXPECT_EQ(texts, (QStringList{"&Copy", "Select All"}));

    m_control->Send(HtmlControlMessage::Setting(kHtmlContextMenu, 0));
    texts.clear();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown = true;
            popup->close();
        }
    });
    QApplication::sendEvent(m_control->viewport(), &event);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(ControlTest, ScriptsDoNotRun) {
    m_control->Send(HtmlControlMessage::Setting(kHtmlScripting, 1));
    Show("<html><head><script>document.write('ran');</script></head>"
         "<body><p>page</p><script>alert('x')</script></body></html>");
    EXPECT_EQ(m_control->toPlainText().trimmed(), QStringLiteral("page"));
}

TEST_F(ControlTest, AnswersThatComeLateOrForAnotherCookieAreIgnored) {
    m_host->m_answer = [&](const HtmlNotification& n) {
        m_host->AnswerImage(n.cookie + 1000, SolidImage(30, 30, Qt::red));
        return 1;
    };
    Show("<p><img src=\"a.gif\"></p>");
    m_control->Send(HtmlControlMessage::ImageAnswer(m_host->m_seen.last().cookie,
                                                   SolidImage(30, 30, Qt::green)));
    const QImage shot = Grab();
    EXPECT_EQ(CountPixels(shot, Qt::red, 10), 0);
    EXPECT_EQ(CountPixels(shot, Qt::green, 10), 0);
    EXPECT_GE(CountPixels(shot, QColor(200, 60, 60), 10), 8); // the placeholder
}

} // namespace

namespace {

// Without a bound, each of these would hold the widget for minutes or more.
TEST_F(ControlTest, DeeplyNestedPagesLoad) {
    QByteArray tables;
    for (int i = 0; i < 40; ++i)
        tables += "<table><tr><td>";
    Show(tables + "inside tables");
    EXPECT_TRUE(m_control->toPlainText().contains(QStringLiteral("inside tables")));

    QByteArray blocks;
    for (int i = 0; i < 20000; ++i)
        blocks += i % 2 ? "<blockquote>" : "<ul><li>";
    Show(blocks + "inside blocks");
    EXPECT_TRUE(m_control->toPlainText().contains(QStringLiteral("inside blocks")));
}


// How often a page is laid out, and at which widths. Laying a long page out is the costly part of
// showing it; the first page of a book is loaded before the window is first shown.

QByteArray Repeated(const char* piece, int times) {
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        bytes += QByteArray(piece).replace("%d", QByteArray::number(i));
    return bytes;
}

struct FirstLayoutCase {
    const char* name;
    QByteArray html;
    int pictureHeight; // of every picture the page asks for
    bool bar;          // the page needs a vertical scroll bar in the window
    int layouts;       // widths it is laid out at
};

void PrintTo(const FirstLayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstLayoutTest : public ControlTest, public ::testing::WithParamInterface<FirstLayoutCase> {
protected:
    // The control in a window that is not shown yet, below a strip that appears before the page
    // loads (as the toolbar does when a book opens).
    void PlaceInHiddenWindow() {
        m_control->hide();
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_strip = new QLabel(QStringLiteral("strip"));
        m_strip->setMinimumHeight(30);
        m_strip->hide();
        layout->addWidget(m_strip);
        layout->addWidget(m_control.get());
        m_control->show();
        m_window.resize(700, 500);
    }
    void AnswerPicturesAtTheCaseHeight() {
        const int height = GetParam().pictureHeight;
        m_host->m_answer = [this, height](const HtmlNotification& n) {
            m_host->AnswerImage(n.cookie, SolidImage(60, height, Qt::red));
            return 1;
        };
    }
    void TearDown() override {
        // The window does not own the control: the fixture deletes it.
        if (m_control)
            m_control->setParent(nullptr);
        ControlTest::TearDown();
    }
    void ExpectScrollBarsMatchThePage(bool bar) {
        const QScrollBar* v = m_control->verticalScrollBar();
        EXPECT_EQ(v->isVisible(), bar);
        const int height = int(std::ceil(m_control->document()->size().height()));
        EXPECT_EQ(v->maximum(), std::max(0, height - m_control->viewport()->height()));
        EXPECT_EQ(v->pageStep(), m_control->viewport()->height());
    }

    QWidget m_window;
    QLabel* m_strip = nullptr;
};

TEST_P(FirstLayoutTest, APageLoadedBeforeTheWindowShowsIsLaidOutAtItsShownWidth) {
    const FirstLayoutCase& c = GetParam();
    AnswerPicturesAtTheCaseHeight();
    PlaceInHiddenWindow();
    m_strip->show();
    Show(c.html);
    const QList<qreal> widths = m_control->PageLayoutWidths();
    EXPECT_EQ(widths.size(), c.layouts) << ::testing::PrintToString(widths);

    m_window.show();
    QApplication::processEvents();
    // Showing the window lays nothing out again: the last layout was at the width on show.
    EXPECT_EQ(m_control->PageLayoutWidths(), widths);
    ASSERT_FALSE(widths.isEmpty());
    EXPECT_EQ(widths.last(), m_control->viewport()->width());
    ExpectScrollBarsMatchThePage(c.bar);
}

TEST_P(FirstLayoutTest, AHeightChangedBeforeTheWindowShowsLaysNothingOutAgain) {
    const FirstLayoutCase& c = GetParam();
    AnswerPicturesAtTheCaseHeight();
    PlaceInHiddenWindow();
    Show(c.html);
    int layouts = 0;
    QObject::connect(m_control->document()->documentLayout(),
                     &QAbstractTextDocumentLayout::update, [&layouts] { ++layouts; });
    // The strip appears after the page loaded: the view is lower, and as wide as before.
    m_strip->show();
    m_window.show();
    QApplication::processEvents();
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(m_control->PageLayoutWidths().last(), m_control->viewport()->width());
    ExpectScrollBarsMatchThePage(c.bar);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FirstLayoutTest,
    ::testing::Values(
        FirstLayoutCase{"short page", "<p>One</p><p>Two</p><table><tr><td>cell</td></tr></table>",
                        10, false, 1},
        FirstLayoutCase{"paragraphs taller than the view", Repeated("<p>line %d</p>", 200), 10,
                        true, 1},
        FirstLayoutCase{"table rows taller than the view",
                        "<table>" + Repeated("<tr><td>%d</td><td>row</td></tr>", 150) + "</table>",
                        10, true, 1},
        // Many blocks of tiny text that still fit: the bar guessed from the number of blocks
        // goes again, at the cost of one more layout.
        FirstLayoutCase{"many tiny blocks that fit",
                        "<div style=\"font-size:1px\">" +
                            Repeated("<div style=\"font-size:1px\">%d</div>", 120) + "</div>",
                        10, false, 2},
        // Few blocks, but a tall picture: the bar is found after the first layout.
        FirstLayoutCase{"one tall picture", "<p><img src=\"tall.gif\"></p>", 2000, true, 2}),
    CaseName());

TEST_F(ControlTest, ALongPageAfterAShortOneIsLaidOutOnceBesideItsScrollBar) {
    Show("<p>short</p>");
    EXPECT_FALSE(m_control->verticalScrollBar()->isVisible());
    const int wide = m_control->viewport()->width();

    Show(Repeated("<p>line %d</p>", 200));
    EXPECT_TRUE(m_control->verticalScrollBar()->isVisible());
    const int narrow = m_control->viewport()->width();
    EXPECT_LT(narrow, wide);
    EXPECT_EQ(m_control->PageLayoutWidths(), QList<qreal>{qreal(narrow)});

    // And the next long page keeps the bar it has.
    Show("<table>" + Repeated("<tr><td>%d</td></tr>", 150) + "</table>", QString(),
         QStringLiteral("file2.html"));
    EXPECT_EQ(m_control->PageLayoutWidths(), QList<qreal>{qreal(narrow)});

    // A short page gives the width back.
    Show("<p>short again</p>", QString(), QStringLiteral("file3.html"));
    EXPECT_FALSE(m_control->verticalScrollBar()->isVisible());
    EXPECT_EQ(m_control->PageLayoutWidths().last(), qreal(wide));
}

} // namespace
