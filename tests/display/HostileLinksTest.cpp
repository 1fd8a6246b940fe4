// Links a hostile book can hold: none reaches the desktop opener unless it is an absolute web
// address, none reads anything from outside the book, and nothing is written outside the temp
// folder.
#include "ViewFixtures.h"
#include "display/TempFolderUrl.h"
#include "support/CaseNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Page(const QByteArray& marker, const QByteArray& head = {}) {
    return "<html><head>" + head + "<title>" + marker + "</title></head><body>" + marker +
           "</body></html>";
}

class HostileLinksTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        CChmWriter writer;
        writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Hostile").Bytes());
        writer.AddFile("/index.htm",
                       Page("root", "<link rel=\"stylesheet\" href=\"../../../../etc/x.css\">"
                                    "<link rel=\"stylesheet\" href=\"styles/..css\">"));
        // Entries whose own names climb out of the archive's root.
        writer.AddFile("/../outside.htm", Page("dotdot-entry"));
        writer.AddFile("/a/../../escape.htm", Page("dotdot-nested"));
        // The book's own entry of that name: reading it is reading the book.
        writer.AddFile("/etc/passwd", "book-passwd");
        writer.AddFile("/styles/..css", "body { color: red }");
        writer.AddFile("/x.htm", Page("x-page"));
        ASSERT_TRUE(m_document.Open(writer));
        m_view->m_nHeadCase = 2;
    }

    // Every file in the temp folder.
    QStringList TempFiles() const { return m_services.FileNames(); }
};

struct AttackRow {
    const char* name;
    const char* target;
    const char* shown; // marker of the book's page shown, "" when nothing may be shown
};

void PrintTo(const AttackRow& row, std::ostream* os) {
    *os << row.target;
}

class LinkAttackTest : public HostileLinksTest, public ::testing::WithParamInterface<AttackRow> {};

TEST_P(LinkAttackTest, StaysInsideTheBookAndNeverReachesTheOpener) {
    const AttackRow& row = GetParam();
    ASSERT_EQ(m_view->ShowTopic("/index.htm"), 1);
    const QString pageBefore = m_view->m_strPageFile;

    EXPECT_EQ(m_view->ShowTopic(row.target), 1);

    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
    const QByteArray shown = ReadWholeFile(m_view->m_strPageFile);
    EXPECT_FALSE(shown.contains("root:")) << "read from the disk";
    if (QByteArray(row.shown).isEmpty()) {
        EXPECT_EQ(m_view->m_strPageFile, pageBefore);
    } else {
        EXPECT_TRUE(shown.contains(row.shown)) << shown.constData();
    }
    // Every file written lies directly inside the temp folder.
    EXPECT_TRUE(m_view->m_strPageFile.startsWith(m_services.TempFolder() + '/'));
    for (const QString& name : TempFiles()) {
        EXPECT_TRUE(name == "..css" || name.startsWith("file")) << qPrintable(name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, LinkAttackTest,
    ::testing::Values(AttackRow{"fileUrl", "file:///etc/passwd", ""},
                      AttackRow{"fullSizeOfAProgram", "javascript:fullSize('/bin/sh')", ""},
                      AttackRow{"queryNamingAWebAddress", "x.htm?http://evil", ""},
                      // Folded at the root: the book's own "/etc/passwd", never the disk's.
                      AttackRow{"climbingPath", "../../../../etc/passwd", "book-passwd"},
                      AttackRow{"entryNamedWithDotDot", "/../outside.htm", "dotdot-entry"},
                      AttackRow{"nestedDotDotEntry", "/a/../../escape.htm", "dotdot-nested"},
                      AttackRow{"styleSheetCopyName", "..css", "color: red"}),
    CaseName());

TEST_F(HostileLinksTest, StyleSheetsAreCopiedAndReferencedInsideTheTempFolderOnly) {
    ASSERT_EQ(m_view->ShowTopic("/index.htm"), 1);
    // "..css" is a plain file name: its copy lies in the folder, not beside it.
    EXPECT_EQ(ReadWholeFile(m_services.FilePath("..css")), "body { color: red }");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(m_services.TempFolder()).path() + "/.css"));
    const QByteArray shown = ReadWholeFile(m_view->m_strPageFile);
    const QByteArray temp = TempFolderUrl(m_view->m_strTempDir);
    EXPECT_TRUE(shown.contains("href=\"" + temp + "x.css\"")) << shown.constData();
    EXPECT_TRUE(shown.contains("href=\"" + temp + "..css\"")) << shown.constData();
    EXPECT_FALSE(shown.contains("etc/x.css"));
}

TEST_F(HostileLinksTest, OnlyAbsoluteWebAddressesGoToTheBrowser) {
    const struct {
        const char* target;
        bool opened;
    } rows[] = {{"http://example.com/", true},
                {"https://example.com/a?b=c", true},
                {"HTTP://EXAMPLE.COM/", true},
                {"file:///etc/passwd", false},
                {"javascript:fullSize('/bin/sh')", false},
                {"x.htm?http://evil", false},
                {"mailto:someone@example.com", false},
                {"http:/etc/passwd", false},
                {"/bin/sh", false},
                {"smb://host/share", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        m_opened.clear();
        m_view->ShowTopic(row.target);
        EXPECT_EQ(m_opened.size(), row.opened ? 1 : 0);
        for (const QUrl& url : m_opened) {
            EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https");
        }
    }
}

// Things planted in the temp folder under the names the view and the book write next.
class PlantedTempFilesTest : public HostileLinksTest {
protected:
    void SetUp() override {
        HostileLinksTest::SetUp();
        ASSERT_TRUE(m_outside.isValid());
        m_target = m_outside.filePath("precious.txt");
        QFile file(m_target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QTemporaryDir m_outside;
    QString m_target;
};

TEST_F(PlantedTempFilesTest, LinkNamedAsTheNextPageIsNeitherWrittenThroughNorShown) {
    ASSERT_EQ(m_view->ShowTopic("/index.htm"), 1);
    const QString next = Temp("file2.html");
    ASSERT_TRUE(QFile::link(m_target, next));
    const int navigations = m_control.Count(kHtmlNavigate);

    m_view->ShowTopic("/x.htm");

    EXPECT_EQ(ReadWholeFile(m_target), "keep me");
    EXPECT_TRUE(QFileInfo(next).isSymLink());
    // The control is not pointed at what was planted.
    EXPECT_EQ(m_control.Count(kHtmlNavigate), navigations);
    EXPECT_FALSE(LastUrl().contains("file2.html"));
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(PlantedTempFilesTest, PipeOrSecondNameAsTheNextPageIsRefusedWithoutBlocking) {
    ASSERT_EQ(m_view->ShowTopic("/index.htm"), 1);
    // A pipe without a reader would block a plain open for writing for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Temp("file2.html")).constData(), 0600), 0);
    m_view->ShowTopic("/x.htm");
    EXPECT_FALSE(LastUrl().contains("file2.html"));

    // A hard link is a second name of the outside file: writing would change that file.
    ASSERT_EQ(::link(QFile::encodeName(m_target).constData(),
                     QFile::encodeName(Temp("file3.html")).constData()),
              0);
    m_view->ShowTopic("/index.htm");
    EXPECT_EQ(ReadWholeFile(m_target), "keep me");
    EXPECT_FALSE(LastUrl().contains("file3.html"));
}

TEST_F(PlantedTempFilesTest, LinkNamedAsAStyleSheetCopyIsNotWrittenThrough) {
    // The book in the fixture already copied its sheet; a second book finds a link there.
    m_document.Book()->Close();
    ASSERT_FALSE(QFileInfo::exists(m_services.FilePath("..css"))); // closing removed the copy
    ASSERT_TRUE(QFile::link(m_target, m_services.FilePath("..css")));
    CChmWriter writer;
    writer.AddFile("/styles/..css", "body { color: blue }");
    writer.AddFile("/index.htm", Page("again"));
    ASSERT_TRUE(m_document.Open(writer));
    m_document.Book()->Close();
    EXPECT_EQ(ReadWholeFile(m_target), "keep me");
    EXPECT_TRUE(QFileInfo::exists(m_target));
}

} // namespace
