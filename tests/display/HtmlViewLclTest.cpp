// Real topics of a large book nobody here wrote: its contents entries and the relative links on
// their pages.

#include "ViewFixtures.h"

#include "display/UrlPath.h"

#include <QFile>
#include <QRegularExpression>

namespace {

class LclTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (!QFile::exists(QUILLON_LCL_CHM))
            GTEST_SKIP() << "no " << QUILLON_LCL_CHM;
        ASSERT_TRUE(m_document.OpenFile(QUILLON_LCL_CHM));
        m_view->m_nHeadCase = 2;
    }

    QByteArray EntryBytes(const QString& path) {
        const ChmEntry* entry = m_document.Book()->FindEntry(path, false);
        ReadBuffer buffer;
        if (!entry || !m_document.Book()->ReadEntry(entry, buffer, false))
            return QByteArray();
        return QByteArray(buffer.data.get(), buffer.size);
    }

    // Only the head changes: everything from its end tag on is the entry's own bytes. True when
    // the head had a style-sheet reference to rewrite.
    bool CheckPageOnShow(const QByteArray& entry) {
        const QByteArray page = ReadWholeFile(m_view->m_strPageFile);
        const qsizetype end = entry.indexOf(m_view->m_pszHeadClose);
        if (end < 0 || !entry.left(end).contains(".css\"")) {
            EXPECT_EQ(page, entry);
            return false;
        }
        EXPECT_TRUE(page.contains(m_view->m_strTempDir.toLatin1()));
        EXPECT_TRUE(page.endsWith(entry.mid(end)));
        return true;
    }
};

TEST_F(LclTest, ContentsTopicsAndTheirLinksAreShown) {
    ASSERT_NE(m_document.m_itemList, nullptr);
    QStringList topics;
    for (TocItemHandle handle : *m_document.m_itemList) {
        const CMemoryContentsTree::Item* item = m_document.m_tree.GetItem(handle);
        if (item && !item->path.isEmpty() && !topics.contains(QString::fromLatin1(item->path)))
            topics.append(QString::fromLatin1(item->path));
        if (topics.size() == 150)
            break;
    }
    ASSERT_EQ(topics.size(), 150);

    const QRegularExpression link("href=\"([A-Za-z0-9_./-]+\\.html)\"");
    int rewritten = 0;
    int linksFollowed = 0;
    for (const QString& topic : topics) {
        SCOPED_TRACE(topic.toStdString());
        m_view->m_strTopicPath = "/";
        const int navigations = m_control.Count(kHtmlNavigate);
        ASSERT_EQ(m_view->ShowTopic(topic), 1);
        ASSERT_EQ(m_control.Count(kHtmlNavigate), navigations + 1);
        EXPECT_EQ(m_view->m_strTopicPath, topic);
        EXPECT_EQ(LastUrl(), "file://" + m_view->m_strPageFile);

        const QByteArray entry = EntryBytes(topic);
        ASSERT_FALSE(entry.isEmpty());
        rewritten += CheckPageOnShow(entry) ? 1 : 0;

        // The first relative link of the page, followed from the page, finds its entry by path.
        const QRegularExpressionMatch match = link.match(QString::fromLatin1(entry));
        if (!match.hasMatch() || match.captured(1).startsWith('/'))
            continue;
        const QString target = match.captured(1);
        const QString expected =
            NormalisePath(CUrlPath(topic, QLatin1Char('/')).GetDirectory() + target);
        if (!m_document.Book()->FindEntry(expected, false))
            continue; // a link to a page the book does not hold
        ++linksFollowed;
        ASSERT_EQ(m_view->ShowTopic(target), 1);
        EXPECT_EQ(m_view->m_strTopicPath, expected) << target.toStdString();
        CheckPageOnShow(EntryBytes(expected));
    }
    EXPECT_GT(rewritten, 0);
    EXPECT_GT(linksFollowed, 100);
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
    // Only the newest page file is left in the temp folder (besides the style-sheet copies).
    QStringList pages = m_services.FileNames().filter(QRegularExpression("^file\\d+\\."));
    EXPECT_EQ(pages, QStringList{m_view->m_strPageFile.mid(m_view->m_nTempDirLen)});
}

} // namespace
