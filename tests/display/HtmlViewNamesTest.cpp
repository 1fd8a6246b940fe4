// Links and pictures in folders and files named beyond ASCII, links with "%XX" escapes, and temp
// folders whose path holds "%", spaces and letters beyond ASCII.

#include "support/CaseNames.h"
#include "ViewFixtures.h"

#include "display/TempFolderUrl.h"
#include "platform/CodePage.h"

namespace {

// Title and body both carry the marker, so Shown().contains(marker) tells which entry was written.
QByteArray Page(const QByteArray& marker) {
    return "<html><head><title>" + marker + "</title></head><body>" + marker + "</body></html>";
}

// A Western book whose archive names are UTF-8, as the archive format stores them.
class NamesViewTest : public ViewTest {
protected:
    // Builds the archive in memory with CChmWriter, storing each name as UTF-8 and starting from
    // the "/#SYSTEM" file. The topic path is then set to "/" so relative targets start from the
    // root.
    void SetUp() override {
        ViewTest::SetUp();
        CChmWriter writer;
        writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddLcid(0x409).Bytes());
        // Converts each UTF-16 literal to the UTF-8 name the archive stores.
        const auto add = [&](const char16_t* path, const QByteArray& bytes) {
            writer.AddFile(QString::fromUtf16(path).toUtf8(), bytes);
        };
        // Namesakes in the root: the base-name fallback would show these for a missed folder.
        add(u"/b.htm", Page("root-b"));
        add(u"/pic.gif", "GIF-root");
        add(u"/café/a.htm", Page("cafe-a"));
        add(u"/café/b.htm", Page("cafe-b"));
        add(u"/café/pic.gif", "GIF-cafe");
        add(u"/café/été.htm", Page("cafe-ete"));
        add(u"/straße/a.htm", Page("strasse-a"));
        add(u"/straße/b.htm", Page("strasse-b"));
        add(u"/глава/a.htm", Page("ru-a"));
        add(u"/глава/b.htm", Page("ru-b"));
        add(u"/глава/pic.gif", "GIF-ru");
        add(u"/глава/к.gif", "GIF-ru-k");
        add(u"/κεφάλαιο/a.htm", Page("el-a"));
        add(u"/κεφάλαιο/b.htm", Page("el-b"));
        add(u"/κεφάλαιο/pic.gif", "GIF-el");
        add(u"/简.html", Page("cjk"));
        add(u"/简.gif", "GIF-cjk");
        add(u"/(x).htm", Page("parens"));
        add(u"/sub/page.htm", Page("sub-page"));
        // A name holding a literal "%" checks that a target is looked up as written before its
        // escapes are decoded.
        add(u"/100%.htm", Page("percent"));
        ASSERT_TRUE(m_document.Open(writer));
        m_view->m_strTopicPath = "/";
    }
    // Reads whichever page file the view wrote last.
    QByteArray Shown() const { return ReadWholeFile(m_view->m_strPageFile); }
};

struct NamedLinkRow {
    const char* name;
    const char16_t* onShow; // "/" for none
    const char16_t* target;
    const char16_t* topicPath; // afterwards
    QByteArray marker;         // in the page shown
};

// Google Test prints a parameter with PrintTo on failure; printing only the name keeps the
// char16_t pointers and bytes out of the message.
void PrintTo(const NamedLinkRow& row, std::ostream* os) {
    *os << row.name;
}

class NamedLinkTest : public NamesViewTest, public ::testing::WithParamInterface<NamedLinkRow> {};

// The view must land exactly on onShow first, so the target really resolves against that folder.
// Otherwise the root namesakes could satisfy the marker check.
TEST_P(NamedLinkTest, FindsTheTopicOfItsOwnFolder) {
    const NamedLinkRow& row = GetParam();
    const QString onShow = QString::fromUtf16(row.onShow);
    if (onShow != "/") {
        ASSERT_EQ(m_view->ShowTopic(onShow), 1);
        ASSERT_EQ(m_view->m_strTopicPath, onShow);
    }
    EXPECT_EQ(m_view->ShowTopic(QString::fromUtf16(row.target)), 1);
    EXPECT_EQ(m_view->m_strTopicPath, QString::fromUtf16(row.topicPath));
    EXPECT_TRUE(Shown().contains(row.marker)) << Shown().constData();
    ASSERT_FALSE(m_view->m_history.empty());
    EXPECT_EQ(m_view->m_history.back().strPath, QString::fromUtf16(row.topicPath));
    EXPECT_TRUE(m_opened.isEmpty());
}

// literalPercent and escapedPercent both reach "/100%.htm": one matches as written, the other only
// after "%25" is decoded.
INSTANTIATE_TEST_SUITE_P(
    Links, NamedLinkTest,
    ::testing::Values(
        // Relative links inside folders named beyond ASCII: only a to z are upper-cased.
        NamedLinkRow{"westernFolder", u"/café/a.htm", u"b.htm", u"/CAFé/b.htm", "cafe-b"},
        NamedLinkRow{"sharpS", u"/straße/a.htm", u"b.htm", u"/STRAßE/b.htm", "strasse-b"},
        NamedLinkRow{"cyrillicFolder", u"/глава/a.htm", u"b.htm", u"/глава/b.htm", "ru-b"},
        NamedLinkRow{"greekFolder", u"/κεφάλαιο/a.htm", u"b.htm", u"/κεφάλαιο/b.htm", "el-b"},
        NamedLinkRow{"intoWesternFolder", u"/глава/a.htm", u"../café/a.htm", u"/café/a.htm",
                     "cafe-a"},
        // Escaped names: decoded as UTF-8, else as the book's code page, when nothing matched.
        NamedLinkRow{"escapedUtf8", u"/", u"%E7%AE%80.html", u"/简.html", "cjk"},
        NamedLinkRow{"escapedUtf8FromFolder", u"/café/a.htm", u"../%E7%AE%80.html#top", u"/简.html",
                     "cjk"},
        NamedLinkRow{"escapedParentheses", u"/", u"%28x%29.htm", u"/(x).htm", "parens"},
        NamedLinkRow{"escapedSlash", u"/", u"sub%2Fpage.htm", u"/sub/page.htm", "sub-page"},
        // The file name alone is looked up before escapes are decoded, so these escape it too.
        NamedLinkRow{"escapedCodePageBytes", u"/", u"caf%E9/%E9t%E9.htm", u"/café/été.htm",
                     "cafe-ete"},
        NamedLinkRow{"escapedFolder", u"/", u"/caf%C3%A9/%C3%A9t%C3%A9.htm", u"/café/été.htm",
                     "cafe-ete"},
        // A name that holds "%" itself is found as written, and escaped too.
        NamedLinkRow{"literalPercent", u"/", u"100%.htm", u"/100%.htm", "percent"},
        NamedLinkRow{"escapedPercent", u"/", u"100%25.htm", u"/100%.htm", "percent"}),
    CaseName());

struct NamedPictureRow {
    const char* name;
    const char16_t* onShow;
    const char16_t* reference;
    QByteArray bytes;
};

void PrintTo(const NamedPictureRow& row, std::ostream* os) {
    *os << row.name;
}

class NamedPictureTest : public NamesViewTest,
                         public ::testing::WithParamInterface<NamedPictureRow> {};

// Each folder's picture has different bytes from the root's "/pic.gif", so a wrong fallback to the
// root file fails the comparison.
TEST_P(NamedPictureTest, InlinePictureOfItsOwnFolder) {
    const NamedPictureRow& row = GetParam();
    const QString onShow = QString::fromUtf16(row.onShow);
    if (onShow != "/") {
        ASSERT_EQ(m_view->ShowTopic(onShow), 1);
    }
    ReadBuffer out;
    ASSERT_TRUE(m_view->LoadInlineImage(QString::fromUtf16(row.reference), out));
    EXPECT_EQ(QByteArray(out.data.get(), out.size), row.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Links, NamedPictureTest,
    ::testing::Values(NamedPictureRow{"westernFolder", u"/café/a.htm", u"pic.gif", "GIF-cafe"},
                      NamedPictureRow{"cyrillicFolder", u"/глава/a.htm", u"pic.gif", "GIF-ru"},
                      NamedPictureRow{"greekFolder", u"/κεφάλαιο/a.htm", u"pic.gif", "GIF-el"},
                      NamedPictureRow{"escapedName", u"/café/a.htm", u"../%E7%AE%80.gif",
                                      "GIF-cjk"},
                      NamedPictureRow{"escapedFolder", u"/",
                                      u"/%D0%B3%D0%BB%D0%B0%D0%B2%D0%B0/%D0%BA.gif", "GIF-ru-k"}),
    CaseName());

// Neither a well-formed escape that names no entry nor the malformed "%zz" moves the view; both
// still return 1.
TEST_F(NamesViewTest, AnEscapedLinkThatStillMatchesNothingChangesNothing) {
    ASSERT_EQ(m_view->ShowTopic(QStringLiteral(u"/café/a.htm")), 1);
    const QString page = m_view->m_strPageFile;
    EXPECT_EQ(m_view->ShowTopic(QStringLiteral(u"%E7%AE%81.html")), 1);
    EXPECT_EQ(m_view->ShowTopic(QStringLiteral(u"%zz.htm")), 1);
    EXPECT_EQ(m_view->m_strPageFile, page);
    EXPECT_EQ(m_view->m_strTopicPath, QStringLiteral(u"/café/a.htm"));
    EXPECT_EQ(m_view->m_history.size(), 1u);
}

// --- Temp folders named with "%", spaces and letters beyond ASCII ---------------------------

struct TempRow {
    const char* name;
    // Start of the temp folder's name, so its path holds "%", spaces or letters beyond ASCII.
    const char16_t* prefix;
};

void PrintTo(const TempRow& row, std::ostream* os) {
    *os << row.name;
}

// Builds its own services from the row's prefix instead of ViewTest's, so the view writes into
// that folder. TearDown destroys the view before the other members go.
class TempPathTest : public ::testing::TestWithParam<TempRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        m_view = std::make_unique<CHtmlVIew>(&m_control, &m_document);
        m_view->m_strTopicPath = "/";
    }
    void TearDown() override { m_view.reset(); }

    // GetParam is already valid when the fixture is constructed, so the folder can be named in a
    // member initializer.
    CTestServices m_services{QString::fromUtf16(GetParam().prefix)};
    CMessageBoxRecorder m_boxes;
    CFakeFrame m_frame;
    CRecordingHtmlControl m_control;
    CTestDocument m_document;
    std::unique_ptr<CHtmlVIew> m_view;
};

// The page declares its own charset and links two style sheets, one with a name beyond ASCII. It
// checks that the rewritten references point into the odd folder and resolve back to the copies.
TEST_P(TempPathTest, PagesStayInTheFolderAndTheirStyleSheetReferenceFindsTheCopy) {
    const QString folder = m_services.TempFolder();
    ASSERT_TRUE(folder.contains(QString::fromUtf16(GetParam().prefix)));
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddLcid(0x804).Bytes());
    // A page in GBK that says so, and a style sheet with a Chinese name.
    writer.AddFile("/p.htm", "<html><head><meta charset=\"gbk\">"
                             "<link rel=\"stylesheet\" href=\"s/main.css\">"
                             "<link rel=\"stylesheet\" href=\"s/\xd6\xd0.css\"></head>"
                             "<body>\xbc\xf2</body></html>");
    writer.AddFile("/s/main.css", "body { color: red }");
    writer.AddFile(QStringLiteral(u"/s/中.css").toUtf8(), "p { color: blue }");
    writer.AddFile("/x.gif", "GIF89a");
    ASSERT_TRUE(m_document.Open(writer));
    ASSERT_EQ(m_view->ShowTopic("p.htm"), 1);

    // Written files are numbered from file1; the style sheets are copied under their own names
    // beside the page.
    EXPECT_EQ(m_view->m_strPageFile, folder + "/file1.html");
    EXPECT_EQ(m_services.FileNames(),
              (QStringList{"file1.html", "main.css", QStringLiteral(u"中.css")}));
    EXPECT_EQ(m_control.Last(kHtmlNavigate)->url, "file://" + folder + "/file1.html");

    // The head names the folder in ASCII, so the page's own charset reads it unchanged.
    const QByteArray url = TempFolderUrl(folder);
    // Every byte of the folder URL must be ASCII so that it reads the same under the page's
    // charset.
    for (const char c : url)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << url.constData();
    const QByteArray page = ReadWholeFile(m_view->m_strPageFile);
    ASSERT_TRUE(page.contains("href=\"" + url + "main.css\"")) << page.constData();
    ASSERT_TRUE(page.contains("href=\"" + url + "\xd6\xd0.css\"")) << page.constData();

    // What the control reads: the page decoded as GBK, the reference resolved to the copy.
    const QString head = CCodePage("CP936").ToWide(page);
    for (const QString& name : {QStringLiteral(u"main.css"), QStringLiteral(u"中.css")}) {
        const QString reference = QString::fromLatin1(url) + name;
        EXPECT_TRUE(head.contains(reference));
        const QString file = ResolveTempFolderReference(reference, folder);
        EXPECT_EQ(file, folder + "/" + name);
        EXPECT_FALSE(ReadWholeFile(file).isEmpty());
    }
    // A folder path given with a trailing "/" resolves the same way.
    EXPECT_EQ(ReadWholeFile(
                  ResolveTempFolderReference(QString::fromLatin1(url) + "main.css", folder + "/")),
              "body { color: red }");

    // Pictures and their pages are named inside the folder too.
    ASSERT_EQ(m_view->ShowTopic("x.gif"), 1);
    // The picture and its image page share the next number, file2, with different extensions.
    EXPECT_EQ(m_view->m_strPageFile, folder + "/file2.gif");
    EXPECT_EQ(m_view->m_strImagePageFile, folder + "/file2.html");
    EXPECT_EQ(ReadWholeFile(m_view->m_strPageFile), "GIF89a");
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Temp, TempPathTest,
                         ::testing::Values(TempRow{"percentTwo", u"quillon %2 %1-"},
                                           TempRow{"space", u"quillon with space-"},
                                           TempRow{"accent", u"quillon-é-"},
                                           TempRow{"cjk", u"quillon-中文-"},
                                           TempRow{"all", u"q%2 é中%41-"}),
                         CaseName());

// "%" becomes "%25" and other bytes of UTF-8 letters are escaped, while unreserved characters and
// "/" stay. A trailing "/" is added only when missing, as the second case shows.
TEST(TempFolderUrl, EncodesEveryByteButUnreservedOnesAndSlash) {
    EXPECT_EQ(TempFolderUrl("/tmp/Quillon"), "file:///tmp/Quillon/");
    EXPECT_EQ(TempFolderUrl("/run/user/1000/Quillon/"), "file:///run/user/1000/Quillon/");
    EXPECT_EQ(TempFolderUrl(QStringLiteral(u"/tmp/a b%2/é中#?~_-.")),
              "file:///tmp/a%20b%252/%C3%A9%E4%B8%AD%23%3F~_-./");
}

// A reference resolves only when it starts with the folder's encoded URL, with any case of the
// scheme, and names one file directly inside the folder.
TEST(TempFolderUrl, OnlyPlainFileNamesDirectlyInsideTheFolderResolve) {
    CTestServices services(QStringLiteral(u"quillon %2 é-"));
    ASSERT_TRUE(services.IsValid());
    const QString folder = services.TempFolder();
    const QString url = QString::fromLatin1(TempFolderUrl(folder));
    QFile literal(folder + "/a%20b.css");
    ASSERT_TRUE(literal.open(QIODevice::WriteOnly));
    literal.close();

    EXPECT_EQ(ResolveTempFolderReference(url + "x.css", folder), folder + "/x.css");
    EXPECT_EQ(ResolveTempFolderReference("FILE" + url.mid(4) + "x.css", folder), folder + "/x.css");
    // A file whose name holds an escape is taken as written; otherwise escapes are decoded.
    EXPECT_EQ(ResolveTempFolderReference(url + "a%20b.css", folder), folder + "/a%20b.css");
    EXPECT_EQ(ResolveTempFolderReference(url + "c%20d.css", folder), folder + "/c d.css");
    EXPECT_EQ(ResolveTempFolderReference(url + QStringLiteral(u"中.css"), folder),
              folder + QStringLiteral(u"/中.css"));
    // Empty names, dot names, subfolders, backslashes and their escaped forms all resolve to "".
    for (const char* rest :
         {"", "..", ".", "%2E%2E", "a/b.css", "a%2Fb.css", "..%2Fx.css", "a\\b.css", "%5C.css"})
        EXPECT_EQ(ResolveTempFolderReference(url + rest, folder), "") << rest;
    // The plain folder path, another folder, or the folder's own path unencoded: not ours.
    EXPECT_EQ(ResolveTempFolderReference("file://" + folder + "/x.css", folder), "");
    EXPECT_EQ(ResolveTempFolderReference("file:///tmp/x.css", folder), "");
    EXPECT_EQ(ResolveTempFolderReference(url.mid(7) + "x.css", folder), "");
}

} // namespace
