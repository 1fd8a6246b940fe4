// A thousand topics shown in a row: each page file goes when the next comes, the style-sheet
// copies stay as they are, closing empties the temp folder, and nothing leaks.
#include "ViewFixtures.h"
#include "support/CaseNames.h"
#include "support/LeakCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

struct BookRow {
    const char* name;
    const char* path;
};

class TopicRunTest : public ViewTest, public ::testing::WithParamInterface<BookRow> {};

TEST_P(TopicRunTest, AThousandTopicsLeaveOnlyTheCurrentPageAndNoLeak) {
    const QString path = QString::fromUtf8(GetParam().path);
    if (!QFile::exists(path))
        GTEST_SKIP() << "no " << GetParam().path;
    ASSERT_TRUE(m_document.OpenFile(path));
    CChmBook& book = *m_document.Book();
    const QStringList copies = m_services.FileNames();
    ASSERT_FALSE(copies.isEmpty()); // both books have style sheets

    // Every page entry with a plain name; a small book's are shown round and round.
    const QRegularExpression plainPage("^/[A-Za-z0-9_./-]+\\.html?$",
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList topics;
    for (const ChmEntry& entry : book.Entries()) {
        const QString name = QString::fromUtf8(entry.path);
        if (entry.length > 0 && plainPage.match(name).hasMatch())
            topics.append(name);
    }
    ASSERT_FALSE(topics.isEmpty());

    for (int shown = 0; shown < 1000; ++shown) {
        const QString& topic = topics[shown % topics.size()];
        SCOPED_TRACE(topic.toStdString());
        m_view->m_strTopicPath = "/";
        ASSERT_EQ(m_view->ShowTopic(topic), 1);
        QStringList expected = copies;
        expected.append(QFileInfo(m_view->m_strPageFile).fileName());
        expected.sort();
        ASSERT_EQ(m_services.FileNames(), expected);
    }
    EXPECT_EQ(m_control.Count(kHtmlNavigate), 1000);

    // What the document does when the book goes.
    m_view->DiscardPageFile();
    m_view->ClearImageCache();
    m_document.m_book.reset();
    EXPECT_EQ(m_services.FileNames(), QStringList());
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
    EXPECT_FALSE(LeaksFound());
}

INSTANTIATE_TEST_SUITE_P(Books, TopicRunTest,
                         ::testing::Values(BookRow{"sampleBook", QUILLON_SAMPLE_BOOK},
                                           BookRow{"lcl", QUILLON_LCL_CHM}),
                         CaseName());

} // namespace
