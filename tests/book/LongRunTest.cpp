// A book opened and closed again and again: every open takes its style-sheet copies into the temp
// folder and every close takes them out, and nothing it allocated outlives it.
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "support/CaseNames.h"
#include "support/LeakCheck.h"
#include "support/TestServices.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct BookRow {
    const char* name;
    const char* path;
};

class OpenCloseRunTest : public ::testing::TestWithParam<BookRow> {};

TEST_P(OpenCloseRunTest, AHundredOpensAndClosesLeaveNoFileAndNoLeak) {
    const QString path = QString::fromUtf8(GetParam().path);
    if (!QFile::exists(path))
        GTEST_SKIP() << "no " << GetParam().path;
    CTestServices services;
    ASSERT_TRUE(services.IsValid());

    QStringList copiesWhileOpen;
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        CMemoryContentsTree tree;
        std::unique_ptr<TocItemList> items;
        CChmBook book(tree, items);
        ASSERT_TRUE(book.Open(path));
        ASSERT_TRUE(book.m_hasContents);
        ASSERT_GT(tree.Count(), 0);
        const QStringList files = services.FileNames();
        if (run == 0)
            copiesWhileOpen = files;
        // Every open copies the same style sheets, no more.
        ASSERT_EQ(files, copiesWhileOpen);
        book.Close();
        ASSERT_EQ(services.FileNames(), QStringList());
    }
    // The books below have style sheets: the folder was in use while they were open.
    EXPECT_FALSE(copiesWhileOpen.isEmpty());
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
    EXPECT_FALSE(LeaksFound());
}

INSTANTIATE_TEST_SUITE_P(Books, OpenCloseRunTest,
                         ::testing::Values(BookRow{"sampleBook", QUILLON_SAMPLE_BOOK},
                                           BookRow{"lcl", QUILLON_LCL_CHM}),
                         CaseName());

} // namespace
