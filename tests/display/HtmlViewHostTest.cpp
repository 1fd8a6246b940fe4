/*
 * Checks the view as host of the HTML control, using a recording control over a book built in
 * SetUp. OnInitialUpdate hooks the view up as host once, with a temporary folder and a deletion
 * timer, and sends five settings every time; link notifications become topic shows read in the
 * book's code page. Picture requests are answered from the book through a cache of five slots
 * keyed by absolute entry path, least recent first, and Repaint proves a cache hit by changing the
 * picture in the file beneath it.
 */
#include "ViewFixtures.h"

#include "support/CaseNames.h"
#include "support/widgets/TestPictures.h"

#include <QTimer>

// Colours in failure messages as names, not bytes.
void PrintTo(const QColor& colour, std::ostream* os) {
    *os << (colour.isValid() ? colour.name().toStdString() : std::string("(none)"));
}

namespace {

// A view on a recording control over a book of pages and small BMP pictures (fixed length for a
// fixed size, so a picture can be repainted inside the book's file and a read of the book tells
// itself from a cached copy by its colour).
class HostTest : public ViewTest {
protected:
    // Ask reads the fill colour back from pixel (1, 1) of the 4 by 3 answer.
    static QByteArray Bmp(QColor colour) {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(colour);
        return EncodePicture(image, "BMP");
    }
    // Gives distinct colours up to i = 12, which the eviction test reaches: Colour(1) is (30, 222,
    // 45), Colour(12) is (250, 24, 210), every channel within 0 to 255.
    static QColor Colour(int i) { return QColor(10 + 20 * i, 240 - 18 * i, 30 + 15 * i); }
    static QByteArray Page(const QByteArray& marker) {
        return "<html><head><title>" + marker + "</title></head><body>" + marker + "</body></html>";
    }

    // Messages from the initial update are cleared at the end, so each test sees only its own.
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(m_bookDir.isValid());
        CChmWriter writer;
        writer.AddFile("/#SYSTEM",
                       CSystemFileBuilder().AddText(2, "index.htm").AddText(3, "Pictures").Bytes());
        writer.AddFile("/index.htm", Page("root"));
        writer.AddFile("/b.htm", Page("b"));
        // A name in the book's code page (Windows-1252): the euro sign, which Latin-1 lacks.
        writer.AddFile("/\x80.htm", Page("euro"));
        writer.AddFile("/pics/photo.jpg", EncodePicture(QImage(2, 2, QImage::Format_RGB32), "JPEG"));
        writer.AddFile("/one/page.htm", Page("one"));
        writer.AddFile("/two/page.htm", Page("two"));
        for (int i = 1; i <= 6; ++i)
            AddPicture(writer, "/pics/p" + QByteArray::number(i) + ".bmp", Colour(i));
        AddPicture(writer, "/one/pic.bmp", QColor(Qt::red));
        AddPicture(writer, "/two/pic.bmp", QColor(Qt::blue));
        writer.AddFile("/pics/junk.bmp", "not a picture at all");
        writer.AddRawEntry({"/pics/broken.bmp", 1, 0, 5000}); // cannot be read
        m_bookPath = m_bookDir.filePath("book.chm");
        ASSERT_TRUE(writer.WriteTo(m_bookPath));
        ASSERT_TRUE(m_document.OpenFile(m_bookPath));
        m_view->OnInitialUpdate();
        m_control.Clear();
    }

    // Keeps the bytes written so Repaint can find them in the book's file.
    void AddPicture(CChmWriter& writer, const QByteArray& path, QColor colour) {
        m_pictures[path] = Bmp(colour);
        writer.AddFile(path, m_pictures[path]);
    }

    // Paints a picture anew inside the open book's file, so that only a fresh read sees it.
    void Repaint(const QByteArray& path, QColor colour) {
        QFile file(m_bookPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qsizetype at = file.readAll().indexOf(m_pictures[path]);
        ASSERT_GE(at, 0);
        const QByteArray fresh = Bmp(colour);
        ASSERT_EQ(fresh.size(), m_pictures[path].size());
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write(fresh), fresh.size());
        file.close();
        m_pictures[path] = fresh;
    }

    // Raises a picture request and returns the colour of the answered picture; invalid when it
    // was answered as missing.
    QColor Ask(const QByteArray& reference, int cookie = 41) {
        const auto raised = m_control.RaiseImageRequest(reference, cookie);
        EXPECT_EQ(raised.result, 1);
        EXPECT_EQ(raised.answers.size(), 1);
        if (raised.answers.size() != 1)
            return QColor();
        const HtmlControlMessage& answer = raised.answers[0];
        if (answer.msg == kHtmlImageMissing) {
            EXPECT_EQ(answer.value, cookie);
            return QColor();
        }
        EXPECT_EQ(answer.msg, kHtmlImageAnswer);
        EXPECT_EQ(answer.image.cookie, cookie);
        EXPECT_EQ(answer.image.ownerFlag, 1);
        if (answer.image.bitmap.isNull())
            return QColor();
        EXPECT_EQ(answer.image.width, 4);
        EXPECT_EQ(answer.image.height, 3);
        return answer.image.bitmap.pixelColor(1, 1);
    }

    // Slots run from least to most recently used.
    QList<QByteArray> CachedNames() const {
        QList<QByteArray> names;
        for (int i = 0; i < m_view->m_nCachedImages; ++i)
            names.append(m_view->m_imageCache[i].pszName);
        return names;
    }

    QTemporaryDir m_bookDir;
    QString m_bookPath;
    // Current bytes of each picture, by entry path.
    QMap<QByteArray, QByteArray> m_pictures;
};

// --- Initial update ------------------------------------------------------------------------------

TEST_F(HostTest, EveryInitialUpdateSendsTheFiveSettingsInOrder) {
    // Every call, not only the first, sends the same five settings in this order, with values 1,
    // 1, 2, 1, 1 and a zero wParam.
    for (int round = 0; round < 3; ++round) {
        m_control.Clear();
        m_view->OnInitialUpdate();
        ASSERT_EQ(m_control.Numbers(), (QList<int>{kHtmlFitToWindow, kHtmlClearType, kHtmlTextSize,
                                                   kHtmlContextMenu, kHtmlScripting}))
            << "round " << round;
        const QList<qintptr> values{1, 1, 2, 1, 1};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(m_control.Messages()[i].value, values[i]) << i;
            EXPECT_EQ(m_control.Messages()[i].wParam, 0) << i;
        }
    }
}

TEST_F(HostTest, TheTextSizeIsBackAtMediumAfterTheNextInitialUpdate) {
    // A text size set by the frame does not survive the next initial update, which sends medium,
    // 2.
    m_control.Send(HtmlControlMessage::Setting(kHtmlTextSize, 4)); // as the frame does
    m_view->OnInitialUpdate();
    EXPECT_EQ(m_control.Last(kHtmlTextSize)->value, 2);
}

// The temporary folder is kept with a trailing slash and its length; a second initial update adds
// no second timer, and the one timer runs every 5000 milliseconds.
TEST_F(HostTest, TheFirstInitialUpdateHooksTheControlUpOnceWithTheTempFolderAndTimer) {
    EXPECT_TRUE(m_view->m_bControlCreated);
    EXPECT_EQ(m_control.Host(), m_view.get());
    EXPECT_EQ(m_view->m_strTempDir, m_services.TempFolder() + "/");
    EXPECT_EQ(m_view->m_nTempDirLen, m_view->m_strTempDir.size());
    m_view->OnInitialUpdate();
    const QList<QTimer*> timers = m_view->findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_TRUE(timers[0]->isActive());
    EXPECT_EQ(timers[0]->interval(), 5000);
}

TEST_F(HostTest, ViewWithoutInitialUpdateIsNoHostYet) {
    // Before OnInitialUpdate the view is no host and owns no timer.
    CRecordingHtmlControl control;
    CHtmlVIew view(&control, &m_document);
    EXPECT_FALSE(view.m_bControlCreated);
    EXPECT_EQ(control.Host(), nullptr);
    EXPECT_TRUE(view.findChildren<QTimer*>().isEmpty());
}

// A control with a widget: the view takes the widget in and lets it cover the view.
class CWidgetControl final : public IHtmlControl {
public:
    void Send(const HtmlControlMessage&) override {}
    void SetHost(IHtmlControlHost*) override {}
    QWidget* Widget() override { return m_pWidget; }
    // The control never deletes this widget; once the view adopts it as a child, Qt deletes it
    // with the view, which goes before the control.
    QWidget* m_pWidget = new QWidget;
};

TEST_F(HostTest, TheControlsWidgetCoversTheView) {
    // After a resize and show, the widget's geometry equals the view's whole rectangle.
    CWidgetControl control;
    CHtmlVIew view(&control, &m_document);
    view.OnInitialUpdate();
    view.resize(300, 200);
    view.show();
    EXPECT_EQ(control.m_pWidget->parentWidget(), &view);
    EXPECT_EQ(control.m_pWidget->geometry(), view.rect());
}

// --- Messages ------------------------------------------------------------------------------------

TEST_F(HostTest, LinkShowsTheTopicAndIsHandled) {
    // The page file holds the entry's bytes unchanged, and the URL carries no anchor because the
    // link has none.
    const auto raised = m_control.RaiseLink("b.htm");
    EXPECT_EQ(raised.result, 1);
    EXPECT_EQ(ReadWholeFile(m_view->m_strPageFile), Page("b"));
    EXPECT_EQ(LastUrl(), "file://" + m_view->m_strPageFile);
}

// The link arrives in the book's code page (Windows-1252 here).
TEST_F(HostTest, LinkIsConvertedFromTheBooksCodePage) {
    // The stored topic path is Unicode with a leading slash, so the single link byte becomes the
    // euro sign.
    const auto raised = m_control.RaiseLink("\x80.htm");
    EXPECT_EQ(raised.result, 1);
    EXPECT_EQ(ReadWholeFile(m_view->m_strPageFile), Page("euro"));
    EXPECT_EQ(m_view->m_strTopicPath, QString::fromUtf8("/\u20AC.htm"));
}

TEST_F(HostTest, OtherNotificationCodesAreNotHandled) {
    // An unknown code is answered 0 and nothing is sent to the control.
    EXPECT_EQ(m_control.Raise(HtmlNotification{1124, "b.htm", 3}).result, 0);
    EXPECT_TRUE(m_control.Messages().isEmpty());
}

TEST_F(HostTest, TheTimerRetriesAPendingDeletion) {
    // The timeout signal is invoked directly instead of waiting; the file is deleted and the
    // pending list emptied.
    const QString held = m_view->m_strTempDir + "held.html";
    QFile file(held);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    m_view->m_pendingDeletes.push_back(held);
    QTimer* timer = m_view->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    EXPECT_TRUE(m_view->m_pendingDeletes.empty());
    EXPECT_FALSE(QFile::exists(held));
}

// --- Picture requests ----------------------------------------------------------------------------

TEST_F(HostTest, PictureIsAnsweredWithItsBitmapAndCookie) {
    // The relative reference is cached under the absolute path, and cookie 9 comes back in the
    // answer.
    EXPECT_EQ(Ask("pics/p1.bmp", 9), Colour(1));
    EXPECT_EQ(CachedNames(), QList<QByteArray>{"/pics/p1.bmp"});
}

TEST_F(HostTest, PictureIsDecodedAtTheViewsDepth) {
    const auto raised = m_control.RaiseImageRequest("pics/p2.bmp", 1);
    ASSERT_EQ(raised.answers.size(), 1);
    EXPECT_EQ(raised.answers[0].image.bitmap.depth(), m_view->depth());
}

TEST_F(HostTest, ShowImagesOffAnswersMissingAtOnceWithoutReading) {
    // With pictures off, even existing entries are answered missing and nothing is cached.
    m_view->m_bShowImages = false;
    for (const QByteArray ref : {"pics/p1.bmp", "pics/p2.bmp", "nothing.gif"})
        EXPECT_FALSE(Ask(ref, 77).isValid()) << ref.constData();
    EXPECT_EQ(m_view->m_nCachedImages, 0);
    // Switched on again, later requests get their pictures.
    m_view->m_bShowImages = true;
    EXPECT_EQ(Ask("pics/p1.bmp"), Colour(1));
}

TEST_F(HostTest, WhileAnImagePageIsOnShowRequestsGetNoAnswer) {
    // While a picture page is on show, a request is left unhandled, result 0 and no answer, and
    // nothing is read into the cache.
    ASSERT_EQ(m_view->ShowTopic("javascript:fullSize('pics/photo.jpg')"), 1);
    ASSERT_FALSE(m_view->m_strImagePageFile.isEmpty());
    m_control.Clear();
    const auto raised = m_control.RaiseImageRequest("pics/photo.jpg", 5);
    EXPECT_EQ(raised.result, 0);
    EXPECT_TRUE(raised.answers.isEmpty());
    EXPECT_EQ(m_view->m_nCachedImages, 0);
}

struct MissingRow {
    const char* name;
    QByteArray reference;
};

void PrintTo(const MissingRow& row, std::ostream* os) {
    *os << row.name;
}

class MissingPictureTest : public HostTest, public ::testing::WithParamInterface<MissingRow> {};

TEST_P(MissingPictureTest, IsAnsweredMissingAndNotCached) {
    EXPECT_FALSE(Ask(GetParam().reference, 12).isValid());
    EXPECT_EQ(m_view->m_nCachedImages, 0);
}

// An absent entry, an empty reference, a web address and an unreadable entry are all answered
// missing.
INSTANTIATE_TEST_SUITE_P(
    References, MissingPictureTest,
    ::testing::Values(MissingRow{"NoSuchEntry", "pics/none.bmp"}, MissingRow{"Empty", ""},
                      MissingRow{"WebPicture", "http://example.com/pics/p1.bmp"},
                      MissingRow{"Unreadable", "pics/broken.bmp"}),
    CaseName());

TEST_F(HostTest, PictureThatDoesNotDecodeIsAnsweredWithoutBitmap) {
    // Bytes that do not decode still get an image answer with the cookie, a null bitmap and zero
    // size, not a missing answer.
    const auto raised = m_control.RaiseImageRequest("pics/junk.bmp", 4);
    ASSERT_EQ(raised.answers.size(), 1);
    const HtmlControlMessage& answer = raised.answers[0];
    EXPECT_EQ(answer.msg, kHtmlImageAnswer);
    EXPECT_EQ(answer.image.cookie, 4);
    EXPECT_TRUE(answer.image.bitmap.isNull());
    EXPECT_EQ(answer.image.width, 0);
    EXPECT_EQ(answer.image.height, 0);
}

// --- The cache -----------------------------------------------------------------------------------

TEST_F(HostTest, ACachedPictureIsReadFromTheBookOnce) {
    // The repaint changes the file under the cache, so Colour(1) afterwards can only come from
    // cached bytes and Colour(5) only from a fresh read.
    EXPECT_EQ(Ask("pics/p1.bmp"), Colour(1));
    Repaint("/pics/p1.bmp", Colour(5));
    // Same picture again, by another spelling of the same entry: from the cache, decoded anew.
    EXPECT_EQ(Ask("pics/p1.bmp"), Colour(1));
    EXPECT_EQ(Ask("/pics/./p1.bmp"), Colour(1));
    EXPECT_EQ(CachedNames(), QList<QByteArray>{"/pics/p1.bmp"});
    // Once the cache is cleared, the book is read again.
    m_view->ClearImageCache();
    EXPECT_EQ(m_view->m_nCachedImages, 0);
    EXPECT_EQ(Ask("pics/p1.bmp"), Colour(5));
}

TEST_F(HostTest, ASixthPictureEvictsTheLeastRecentlyUsed) {
    // Five requests fill the slots p1 to p5; the hit on p1 moves it last, so p6 evicts p2. After
    // repainting each to Colour(i + 6), p1 still answers Colour(1), while p2 is read again as
    // Colour(8) and evicts p3, now least recent.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(Ask("pics/p" + QByteArray::number(i) + ".bmp"), Colour(i));
    EXPECT_EQ(Ask("pics/p1.bmp"), Colour(1)); // p1 is now the most recent, p2 the least
    EXPECT_EQ(Ask("pics/p6.bmp"), Colour(6));
    EXPECT_EQ(CachedNames(), (QList<QByteArray>{"/pics/p3.bmp", "/pics/p4.bmp", "/pics/p5.bmp",
                                                "/pics/p1.bmp", "/pics/p6.bmp"}));
    for (int i = 1; i <= 6; ++i)
        Repaint("/pics/p" + QByteArray::number(i) + ".bmp", Colour(i + 6));
    EXPECT_EQ(Ask("pics/p1.bmp"), Colour(1)); // still cached
    EXPECT_EQ(Ask("pics/p2.bmp"), Colour(8)); // evicted, read again
    EXPECT_EQ(CachedNames(), (QList<QByteArray>{"/pics/p4.bmp", "/pics/p5.bmp", "/pics/p6.bmp",
                                                "/pics/p1.bmp", "/pics/p2.bmp"}));
}

TEST_F(HostTest, EqualReferencesFromTwoFoldersAreTwoPictures) {
    // pic.bmp is resolved against the folder of the topic on show, so one reference yields two
    // keys and two colours.
    ASSERT_EQ(m_view->ShowTopic("/one/page.htm"), 1);
    EXPECT_EQ(Ask("pic.bmp"), QColor(Qt::red));
    ASSERT_EQ(m_view->ShowTopic("/two/page.htm"), 1);
    EXPECT_EQ(Ask("pic.bmp"), QColor(Qt::blue));
    EXPECT_EQ(CachedNames(), (QList<QByteArray>{"/one/pic.bmp", "/two/pic.bmp"}));
}

TEST_F(HostTest, FindMovesAHitToTheMostRecentPlace) {
    // CacheImage appends each one-byte buffer under its own name, so the slots start as a, b, c, d
    // with a least recent.
    for (int i = 0; i < 4; ++i) {
        ReadBuffer buffer;
        buffer.data.reset(new char[1]{char('a' + i)});
        buffer.size = 1;
        m_view->CacheImage(std::move(buffer), QByteArray(1, char('a' + i)));
    }
    const ReadBuffer* found = nullptr;
    ASSERT_TRUE(m_view->FindCachedImage("b", found));
    EXPECT_EQ(found->data[0], 'b');
    EXPECT_EQ(CachedNames(), (QList<QByteArray>{"a", "c", "d", "b"}));
    ASSERT_TRUE(m_view->FindCachedImage("b", found)); // already the most recent
    EXPECT_EQ(CachedNames(), (QList<QByteArray>{"a", "c", "d", "b"}));
    ASSERT_TRUE(m_view->FindCachedImage("a", found));
    EXPECT_EQ(found->data[0], 'a');
    EXPECT_EQ(CachedNames(), (QList<QByteArray>{"c", "d", "b", "a"}));
    EXPECT_FALSE(m_view->FindCachedImage("A", found)); // exact names
    EXPECT_FALSE(m_view->FindCachedImage("e", found));
}

TEST_F(HostTest, ClearEmptiesEverySlot) {
    // Six pictures fill all five slots; clearing must empty each slot's name and bytes, not only
    // reset the count.
    for (int i = 1; i <= 6; ++i)
        Ask("pics/p" + QByteArray::number(i) + ".bmp");
    EXPECT_EQ(m_view->m_nCachedImages, 5);
    m_view->ClearImageCache();
    EXPECT_EQ(m_view->m_nCachedImages, 0);
    for (const CachedImage& slot : m_view->m_imageCache) {
        EXPECT_TRUE(slot.pszName.isEmpty());
        EXPECT_EQ(slot.pBytes.data, nullptr);
    }
}

} // namespace
