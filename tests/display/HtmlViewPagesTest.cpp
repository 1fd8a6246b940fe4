/*
 * Drives the topic view's page writing: each test feeds a page buffer to WritePage or
 * WriteImagePage, then checks the file that lands in the temp folder, the navigate message the
 * recording control received, and the view's fields. The head-case rows show that the first page
 * written sets the letter case of head tags for which later pages get their style-sheet references
 * rewritten. The rewrite rows show which references are pointed at the temp folder. Other tests
 * cover the rising file numbers, the deletion of the previous page file, and the queue of deletes
 * that failed on a file in use, retried one per tick.
 */
#include "ViewFixtures.h"
#include "support/CaseNames.h"

#include "display/TempFolderUrl.h"

#include <cstring>

namespace {

// A byte array from a literal that may hold zero bytes.
template <size_t N> QByteArray Bytes(const char (&text)[N]) {
    // N counts the literal's closing zero, so N - 1 keeps every byte before it, embedded zeros
    // included; Bytes("a\0b") gives three bytes where a const char* constructor would stop after
    // one.
    return QByteArray(text, N - 1);
}

// Copies the bytes and adds one zero byte after them, with size counting that zero: a 5-byte page
// gives a 6-byte buffer whose size is 6.
ReadBuffer MakeBuffer(const QByteArray& bytes) {
    ReadBuffer buffer;
    buffer.size = bytes.size() + 1;
    buffer.data.reset(new char[size_t(buffer.size)]);
    std::memcpy(buffer.data.get(), bytes.constData(), size_t(bytes.size()));
    buffer.data[bytes.size()] = 0;
    return buffer;
}

// Adds two helpers to the view fixture: one writes a topic page and reads back the file the view
// names as its page file, the other puts the temp folder's URL into expected text.
class PagesTest : public ViewTest {
protected:
    // Writes a topic page and returns what landed in the page file.
    QByteArray Write(const QByteArray& page, const QString& anchor = QString()) {
        // m_strPageFile is only known once WritePage has chosen the name, so the file is read
        // after the write.
        m_view->WritePage(MakeBuffer(page), anchor);
        return ReadWholeFile(m_view->m_strPageFile);
    }
    // expected with "{T}" standing for the temp folder's "file://" URL.
    QByteArray WithTemp(QByteArray expected) const {
        // The argument is taken by value, so replace changes this copy and a caller's expected
        // array stays as written.
        return expected.replace("{T}", TempFolderUrl(m_view->m_strTempDir));
    }
};

// The temp path ends in a single slash and its length is kept alongside it. Pages are named
// fileN.html, with N counting writes from 1, and an anchor is appended after '#' unchanged, spaces
// included.
TEST_F(PagesTest, TempDirEndsInSlashAndUrlsAreFileUrls) {
    EXPECT_EQ(m_view->m_strTempDir, m_services.TempFolder() + "/");
    EXPECT_EQ(m_view->m_nTempDirLen, m_view->m_strTempDir.size());
    Write("<html><body>x</body></html>");
    EXPECT_EQ(m_view->m_strPageFile, Temp("file1.html"));
    const HtmlControlMessage* m = m_control.Last(kHtmlNavigate);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->wParam, 4128);
    EXPECT_EQ(m->url, "file://" + Temp("file1.html"));
    Write("<html><body>y</body></html>", "sec 2");
    EXPECT_EQ(LastUrl(), "file://" + Temp("file2.html") + "#sec 2");
}

// One first page and what the view decides from it: headCase is the m_nHeadCase expected
// afterwards, and the two flags tell whether later pages with small-letter or capital head tags
// get their style-sheet references rewritten.
struct HeadCaseRow {
    const char* name;
    QByteArray first;
    int headCase;
    bool lowerHeadRewritten; // a later page with small-letter head tags
    bool upperHeadRewritten; // a later page with capital head tags
};

class HeadCaseTest : public PagesTest, public ::testing::WithParamInterface<HeadCaseRow> {};

TEST_P(HeadCaseTest, FirstPageDecidesForTheBook) {
    const HeadCaseRow& row = GetParam();
    // A view that has written no page holds 2; the first Write replaces it, and
    // RenderedPagesTest's OpenBook resets it to the same value.
    EXPECT_EQ(m_view->m_nHeadCase, 2);
    Write(row.first);
    EXPECT_EQ(m_view->m_nHeadCase, row.headCase);

    const QByteArray lower = "<html><head><link href=\"s/a.css\"></head><body></body></html>";
    const QByteArray upper = "<HTML><HEAD><LINK HREF=\"s/a.css\"></HEAD><BODY></BODY></HTML>";
    const QByteArray lowerOut = Write(lower);
    const QByteArray upperOut = Write(upper);
    // Any difference from the input counts as a rewrite; on failure the output is printed so the
    // change can be seen.
    EXPECT_EQ(lowerOut != lower, row.lowerHeadRewritten) << lowerOut.constData();
    EXPECT_EQ(upperOut != upper, row.upperHeadRewritten) << upperOut.constData();
    if (row.lowerHeadRewritten) {
        EXPECT_TRUE(lowerOut.contains(WithTemp("\"{T}a.css\"")));
    }
    if (row.upperHeadRewritten) {
        EXPECT_TRUE(upperOut.contains(WithTemp("\"{T}a.css\"")));
    }
}

// The rows are consistent with this rule: 1 when "<html" appears anywhere before the first zero
// byte, otherwise 0. A doctype's "html" has no "<" and does not count, and in lowerLater the
// small-letter tag inside a comment, after <HTML>, still gives 1.
INSTANTIATE_TEST_SUITE_P(
    Pages, HeadCaseTest,
    ::testing::Values(HeadCaseRow{"lower", "<html><head></head></html>", 1, true, false},
                      HeadCaseRow{"upper", "<HTML><HEAD></HEAD></HTML>", 0, false, true},
                      HeadCaseRow{"mixed", "<!DOCTYPE html><Html><head></head></Html>", 0, false,
                                  true},
                      HeadCaseRow{"none", "just text", 0, false, true},
                      HeadCaseRow{"lowerAfterZero", Bytes("text\0<html><head>"), 0, false, true},
                      HeadCaseRow{"lowerLater", "<HTML>\n<!-- <html> -->", 1, true, false}),
    CaseName());

struct RewriteRow {
    const char* name;
    QByteArray page;
    QByteArray expected; // "{T}" stands for the temp folder's "file://" URL
};

class RewriteTest : public PagesTest, public ::testing::WithParamInterface<RewriteRow> {};

TEST_P(RewriteTest, StyleSheetReferencesPointAtTheTempFolder) {
    const RewriteRow& row = GetParam();
    // The head case and head tags are set directly, so no first page has to decide them; the rows
    // all use small-letter tags to match.
    m_view->m_nHeadCase = 1;
    m_view->m_pszHeadOpen = "<head>";
    m_view->m_pszHeadClose = "</head>";
    EXPECT_EQ(Write(row.page), WithTemp(row.expected));
}

// The body's link to a .css name lies outside the head and stays unchanged in every row that uses
// it.
const QByteArray kTail = "<body><a href=\"x/y.css\">y.css</a></body></html>";

// Across these rows, only a double-quoted value ending in small-letter .css between <head> and
// </head> is rewritten, and it keeps only the name after its last slash, even from a web address:
// "styles/main.css" becomes "{T}main.css". Single quotes, no quotes, a capital extension, a
// missing end tag or head, and a name inside a comment are left alone. Bytes above 127, and a zero
// byte with text after the head, pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Pages, RewriteTest,
    ::testing::Values(
        RewriteRow{"oneSheetWithFolder",
                   "<html><head><link rel=\"stylesheet\" href=\"styles/main.css\"></head>" + kTail,
                   "<html><head><link rel=\"stylesheet\" href=\"{T}main.css\"></head>" + kTail},
        RewriteRow{"plainName", "<html><head><link href=\"main.css\"></head>",
                   "<html><head><link href=\"{T}main.css\"></head>"},
        RewriteRow{"twoSheets",
                   "<html><head><link href=\"a/b/one.css\">\n<link href=\"two.css\"></head>x",
                   "<html><head><link href=\"{T}one.css\">\n<link href=\"{T}two.css\"></head>x"},
        RewriteRow{"capitalExtension", "<html><head><link href=\"styles/MAIN.CSS\"></head>",
                   "<html><head><link href=\"styles/MAIN.CSS\"></head>"},
        RewriteRow{"noEndTag", "<html><head><link href=\"s/a.css\"><body>",
                   "<html><head><link href=\"s/a.css\"><body>"},
        RewriteRow{"noHead", "<html><link href=\"s/a.css\"><body>",
                   "<html><link href=\"s/a.css\"><body>"},
        RewriteRow{"singleQuotes", "<html><head><link rel=\"stylesheet\" href='s/a.css'></head>",
                   "<html><head><link rel=\"stylesheet\" href='s/a.css'></head>"},
        RewriteRow{"noQuotes", "<html><head><link rel=\"stylesheet\" href=s/a.css></head>",
                   "<html><head><link rel=\"stylesheet\" href=s/a.css></head>"},
        RewriteRow{"unquotedThenQuoted",
                   "<html><head><link href=x.css rel=\"a\"><link href=\"y/z.css\"></head>",
                   "<html><head><link href=x.css rel=\"a\"><link href=\"{T}z.css\"></head>"},
        RewriteRow{"commentAfterQuotedValue",
                   "<html><head><meta content=\"b\"><!-- see c.css --></head>",
                   "<html><head><meta content=\"b\"><!-- see c.css --></head>"},
        RewriteRow{"importInStyle", "<html><head><style>@import \"css/base.css\";</style></head>",
                   "<html><head><style>@import \"{T}base.css\";</style></head>"},
        RewriteRow{"webAddress", "<html><head><link href=\"http://example.com/site.css\"></head>",
                   "<html><head><link href=\"{T}site.css\"></head>"},
        RewriteRow{
            "eightBitTextKept",
            "<html><head><title>caf\xe9 \x93q\x94</title><link href=\"d/a.css\"></head>\xff",
            "<html><head><title>caf\xe9 \x93q\x94</title><link href=\"{T}a.css\"></head>\xff"},
        RewriteRow{"zeroByteAfterHead", Bytes("<html><head><link href=\"d/a.css\"></head>\0tail"),
                   Bytes("<html><head><link href=\"{T}a.css\"></head>\0tail")}),
    CaseName());

// With style sheets off the bytes are written unchanged, yet the head case is still decided from
// this first page.
TEST_F(PagesTest, CssOffWritesThePageByteForByte) {
    m_view->m_bCssEnabled = false;
    const QByteArray page = "<html><head><link href=\"s/a.css\"></head><body></body></html>";
    EXPECT_EQ(Write(page), page);
    EXPECT_EQ(m_view->m_nHeadCase, 1);
}

TEST_F(PagesTest, NumbersRiseAcrossTopicAndImagePagesAndEachWriteDropsThePreviousFile) {
    CLockingFileSystem fs;
    for (int i = 1; i <= 7; ++i)
        Write("<html>" + QByteArray::number(i));
    EXPECT_EQ(m_view->m_strPageFile, Temp("file7.html"));
    EXPECT_EQ(m_services.FileNames(), QStringList{"file7.html"});
    EXPECT_EQ(fs.m_deletes.size(), 6);

    m_view->WriteImagePage(MakeBuffer("GIF89a\x01\x02"), "gif");
    EXPECT_EQ(fs.m_deletes.last(), Temp("file7.html"));
    EXPECT_EQ(m_view->m_strPageFile, Temp("file8.gif"));
    EXPECT_EQ(m_view->m_strImagePageFile, Temp("file8.html"));
    EXPECT_EQ(ReadWholeFile(Temp("file8.gif")), QByteArray("GIF89a\x01\x02"));
    EXPECT_EQ(LastUrl(), "file://" + Temp("file8.html"));
    EXPECT_EQ(m_services.FileNames(), (QStringList{"file8.gif", "file8.html"}));

    // Showing the next page first drops the image page, then the page write drops the picture.
    m_view->DeleteOrDefer(m_view->m_strImagePageFile);
    m_view->m_strImagePageFile.clear();
    Write("<html>9");
    // The picture is named by m_strPageFile, so the next page write deletes it like any previous
    // page file.
    EXPECT_EQ(fs.m_deletes.last(), Temp("file8.gif"));
    EXPECT_EQ(m_view->m_strPageFile, Temp("file9.html"));
    EXPECT_EQ(m_services.FileNames(), QStringList{"file9.html"});
    EXPECT_EQ(m_view->m_nPageCount, 9);
}

// The expected bytes are built one code unit at a time, low byte then high, and name the picture
// by its plain path. Writing an image page leaves m_bPageWritten false and the head case as it
// was.
TEST_F(PagesTest, ImagePageIsSixteenBitLittleEndianWithoutMark) {
    const int headCase = m_view->m_nHeadCase;
    m_view->WriteImagePage(MakeBuffer("\xff\xd8\xff"), "jpg");
    const QString text = "<hmtl><img src=\"" + Temp("file1.jpg") + "\"></html>";
    QByteArray expected;
    for (QChar c : text) {
        expected.append(char(c.unicode() & 0xff));
        expected.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(ReadWholeFile(Temp("file1.html")), expected);
    EXPECT_EQ(ReadWholeFile(Temp("file1.jpg")), QByteArray("\xff\xd8\xff"));
    EXPECT_FALSE(m_view->m_bPageWritten);
    EXPECT_EQ(m_view->m_nHeadCase, headCase);
}

// A locked file fails to delete; each such failure is appended to m_pendingDeletes in order. Each
// RetryDeferredDelete call tries only the front entry and removes it from the queue once the
// delete succeeds.
TEST_F(PagesTest, FilesInUseAreQueuedAndRetriedOneATick) {
    CLockingFileSystem fs;
    Write("<html>1");
    Write("<html>2");
    Write("<html>3");
    // file1 and file2 were deleted; hold file3 and a picture page as the control would.
    fs.m_locked = {Temp("file3.html")};
    m_view->WriteImagePage(MakeBuffer("GIF"), "gif");
    fs.m_locked.insert(Temp("file4.html"));
    // file3.html was queued under the default lock error; from here on locked files report
    // kFileAccessDenied, and the expectation below shows that this error is queued too.
    fs.m_lockError = kFileAccessDenied;
    m_view->DeleteOrDefer(Temp("file4.html"));
    m_view->m_strImagePageFile.clear();
    EXPECT_EQ(m_view->m_pendingDeletes,
              (std::deque<QString>{Temp("file3.html"), Temp("file4.html")}));
    // Another failure is not retried.
    m_view->DeleteOrDefer(Temp("no-such-file.html"));
    EXPECT_EQ(m_view->m_pendingDeletes.size(), 2u);

    // Still in use: the tick tries the first one only and keeps it.
    fs.m_deletes.clear();
    m_view->RetryDeferredDelete();
    EXPECT_EQ(fs.m_deletes, QStringList{Temp("file3.html")});
    EXPECT_EQ(m_view->m_pendingDeletes.size(), 2u);

    fs.m_locked.clear();
    // Unlocked, the front entry is deleted and removed from the queue; file4.html waits for the
    // next tick and is still on disk.
    m_view->RetryDeferredDelete();
    EXPECT_EQ(m_view->m_pendingDeletes, std::deque<QString>{Temp("file4.html")});
    EXPECT_TRUE(QFile::exists(Temp("file4.html")));
    m_view->RetryDeferredDelete();
    EXPECT_TRUE(m_view->m_pendingDeletes.empty());
    EXPECT_EQ(m_services.FileNames(), QStringList{"file4.gif"});
    fs.m_deletes.clear();
    // With the queue empty, a tick attempts no delete at all.
    m_view->RetryDeferredDelete();
    EXPECT_TRUE(fs.m_deletes.isEmpty());
}

// Before any write there is no topic page to drop. After one write the page is deleted once and
// m_bPageWritten is cleared, so a second call deletes nothing.
TEST_F(PagesTest, DiscardPageFileDeletesOnlyAWrittenTopicPage) {
    CLockingFileSystem fs;
    m_view->DiscardPageFile();
    EXPECT_TRUE(fs.m_deletes.isEmpty());
    Write("<html>1");
    m_view->DiscardPageFile();
    EXPECT_EQ(fs.m_deletes, QStringList{Temp("file1.html")});
    EXPECT_FALSE(m_view->m_bPageWritten);
    m_view->DiscardPageFile();
    EXPECT_EQ(fs.m_deletes.size(), 1);
}

} // namespace
