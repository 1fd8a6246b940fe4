// The topic view on the real HTML viewer control, as the program runs them: pages written by the
// view, pictures answered by the view from the book, links followed by the view.

#include "ControlFixtures.h"
#include "ViewFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>

namespace {

// Six clearly different solid colours, one per picture, so that counting each colour in a
// screenshot shows which pictures were drawn.
const QColor kColours[6] = {QColor(230, 30, 30),  QColor(30, 170, 30),  QColor(30, 30, 230),
                            QColor(240, 170, 20), QColor(170, 30, 170), QColor(30, 170, 170)};

// Each test gets a fresh book written to a temporary folder and opened in the document, plus a
// view that owns the real HTML control, shown at 700 by 500.
class TopicOnControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        ASSERT_TRUE(m_bookDir.isValid());
        CChmWriter writer;
        writer.AddFile("/#SYSTEM",
                       CSystemFileBuilder().AddText(2, "index.htm").AddText(3, "Pictures").Bytes());
        QByteArray index = "<html><head><link rel=\"stylesheet\" href=\"styles/book.css\">"
                           "</head><body><h1>Six pictures</h1><p>";
        // Each picture pics/pN.png is a 24 by 24 PNG in kColours[N], and index.htm refers to it by
        // a relative src.
        for (int i = 0; i < 6; ++i) {
            const QByteArray name = "pics/p" + QByteArray::number(i) + ".png";
            writer.AddFile("/" + name, EncodedImage(SolidImage(24, 24, kColours[i]), "png"));
            index += "<img src=\"" + name + "\"> ";
        }
        // This is the only anchor on index.htm, so ClickFirstLink there opens big.jpg.
        index += "</p><p><a href=\"pics/big.jpg\">the big picture</a></p></body></html>";
        writer.AddFile("/index.htm", index);
        // Both the picture and the link use ../ paths, so they only resolve if relative URLs are
        // taken from /sub/ and not from the book root.
        writer.AddFile("/sub/page.htm", "<html><body><p><img src=\"../pics/p2.png\"></p>"
                                        "<p><a href=\"../index.htm\">back</a></p></body></html>");
        writer.AddFile("/pics/big.jpg", EncodedImage(SolidImage(200, 120, QColor(250, 120, 0)),
                                                      "jpg"));
        // The heading colour #b00060 comes only from this stylesheet, so its pixels show that the
        // linked CSS was read from the book.
        writer.AddFile("/styles/book.css", "h1 { color: #b00060; font-size: 30px }");
        ASSERT_TRUE(writer.WriteTo(m_bookDir.filePath("book.chm")));
        ASSERT_TRUE(m_document.OpenFile(m_bookDir.filePath("book.chm")));

        m_control = new CTextBrowserHtmlControl(m_services.TempFolder());
        m_control->SetBookSource(&m_document);
        m_view = std::make_unique<CHtmlVIew>(m_control, &m_document);
        // Reparenting hands the control to the view, so resetting m_view in TearDown also deletes
        // it and m_control must not be used afterwards.
        m_control->setParent(m_view.get());
        m_view->OnInitialUpdate();
        m_view->m_nHeadCase = 2;
        m_view->m_strTopicPath = "/";
        m_view->resize(700, 500);
        m_view->show();
    }
    void TearDown() override {
        m_view.reset(); // and the control with it
        m_document.m_book.reset();
    }

    // Grabs only the viewport, so the pixels are page content without frame or scroll bars.
    QImage Grab() { return m_control->viewport()->grab().toImage(); }

    // Clicks the first link of the page on show.
    void ClickFirstLink() {
        QTextDocument* doc = m_control->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (!it.fragment().charFormat().isAnchor())
                    continue;
                QTextCursor c(doc);
                // Position plus one places the cursor inside the anchor fragment, and the centre
                // of its cursor rectangle is a point on the link text.
                c.setPosition(it.fragment().position() + 1);
                const QPoint at = m_control->cursorRect(c).center();
                QWidget* viewport = m_control->viewport();
                // A press followed by a release at the same viewport point is sent as a real
                // click, so the control's own link handling runs.
                QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &release);
                return;
            }
        }
        // Records a failure without aborting, so the test's later expectations still report.
        ADD_FAILURE() << "no link on the page";
    }

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CFakeFrame m_frame;
    QTemporaryDir m_bookDir;
    CTestDocument m_document;
    CTextBrowserHtmlControl* m_control = nullptr; // the view's
    std::unique_ptr<CHtmlVIew> m_view;
};

TEST_F(TopicOnControlTest, ATopicShowsItsPicturesAndStyleSheetFromTheBook) {
    ASSERT_EQ(m_view->ShowTopic(QStringLiteral("/index.htm")), 1);
    const QImage shot = Grab();
    for (const QColor& colour : kColours)
        EXPECT_GE(CountPixels(shot, colour, 12), 24 * 24) << colour.name().toStdString();
    EXPECT_GT(CountPixels(shot, QColor(0xb0, 0x00, 0x60), 30), 100);
    // Any message box raised while loading the page would fail here.
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// The frame gives the view on show the keyboard; in the topic view that must reach the page, or
// the scrolling keys do nothing until the user clicks into it.
TEST_F(TopicOnControlTest, TheKeyboardGivenToTheViewReachesThePage) {
    // The window must be active before focus moves, otherwise focusWidget would not report the
    // control.
    m_view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    ASSERT_EQ(m_view->ShowTopic("index.htm"), 1);
    m_view->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), m_control);
}

TEST_F(TopicOnControlTest, APictureLinkShowsThePictureOnAPageOfItsOwn) {
    ASSERT_EQ(m_view->ShowTopic(QStringLiteral("/index.htm")), 1);
    ClickFirstLink();
    EXPECT_FALSE(m_view->m_strImagePageFile.isEmpty());
    // Both sides are canonical paths, so the check does not depend on how the path is spelled.
    EXPECT_EQ(m_control->PagePath(), QFileInfo(m_view->m_strImagePageFile).canonicalFilePath());
    const QRect box = FindColour(Grab(), QColor(250, 120, 0), 30);
    // A 200 by 120 orange box means big.jpg is drawn at its own size.
    EXPECT_EQ(box.size(), QSize(200, 120));
}

TEST_F(TopicOnControlTest, ALinkIsFollowedAndRelativePicturesResolveFromTheirPage) {
    ASSERT_EQ(m_view->ShowTopic(QStringLiteral("/sub/page.htm")), 1);
    // kColours[2] is p2.png, reached from /sub/ through ../pics/.
    EXPECT_GE(CountPixels(Grab(), kColours[2], 12), 24 * 24);
    ClickFirstLink();
    // ../index.htm, followed from /sub/page.htm, must end at /index.htm, where p5 in kColours[5]
    // is then shown.
    EXPECT_EQ(m_view->m_strTopicPath, QStringLiteral("/index.htm"));
    EXPECT_GE(CountPixels(Grab(), kColours[5], 12), 24 * 24);
}

TEST_F(TopicOnControlTest, ShowImagesOffShowsPlaceholders) {
    m_view->m_bShowImages = false;
    ASSERT_EQ(m_view->ShowTopic(QStringLiteral("/index.htm")), 1);
    const QImage shot = Grab();
    for (const QColor& colour : kColours)
        EXPECT_EQ(CountPixels(shot, colour, 12), 0) << colour.name().toStdString();
    // With pictures off, none of the six colours may appear, and at least 48 pixels of the
    // placeholder colour must be drawn instead.
    EXPECT_GE(CountPixels(shot, QColor(200, 60, 60), 10), 6 * 8);
}

} // namespace
