// Damaged archives that crashed, hung or exhausted the reader once: each is refused, or opened
// with its compressed section unreadable, or opened; never a crash (the tests run under the
// sanitizers), a hang or an allocation of what a header claims.
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "search/FullTextIndex.h"
#include "support/HostileArchives.h"
#include "support/TestServices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kHostileData = QStringLiteral(QUILLON_TEST_DATA "/hostile");

struct SOpened {
    bool opened = false;
    int compressedEntries = 0;     // with a length, in the compressed section
    int compressedReadsFailed = 0; // of those
    int searchResult = 0;
};

// Opens the archive at path and reads what a reader reaches: every entry, a few searches.
SOpened OpenAndRead(const QString& path) {
    SOpened result;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    result.opened = book.Open(path);
    if (!result.opened)
        return result;
    for (const ChmEntry& entry : book.Entries()) {
        ReadBuffer buffer;
        const bool read = book.ReadEntry(&entry, buffer, false);
        if (entry.space == 1 && entry.length > 0) {
            ++result.compressedEntries;
            if (!read)
                ++result.compressedReadsFailed;
        }
    }
    CFullTextIndex index(book);
    if (index.Open()) {
        SearchResults results;
        result.searchResult = index.Search(QStringLiteral("same"), false, false, results);
        index.Search(QStringLiteral("word"), false, false, results);
        index.Search(QStringLiteral("p"), true, false, results);
    }
    return result;
}

class HostileArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        ASSERT_TRUE(m_dir.isValid());
    }
    CTestServices m_services;
    QTemporaryDir m_dir;
};

void CheckOutcome(const SHostileArchive& archive, const SOpened& got) {
    switch (archive.outcome) {
    case EHostileOutcome::Refused:
        EXPECT_FALSE(got.opened);
        break;
    case EHostileOutcome::CompressedFails:
        ASSERT_TRUE(got.opened);
        EXPECT_GT(got.compressedEntries, 0);
        EXPECT_EQ(got.compressedReadsFailed, got.compressedEntries);
        break;
    case EHostileOutcome::Opens:
        EXPECT_TRUE(got.opened);
        break;
    }
}

TEST_F(HostileArchiveTest, EachDamageHasItsOutcome) {
    const QByteArray seed = MakeCompressedSeedBook();
    const QList<SHostileArchive> archives = MakeHostileArchives(seed);
    if (seed.isEmpty()) {
        GTEST_SKIP() << "chmcmd not installed";
    }
    // The sound book these were cut from opens and reads every compressed entry.
    {
        const QString path = m_dir.filePath("sound.chm");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(seed);
        file.close();
        const SOpened sound = OpenAndRead(path);
        ASSERT_TRUE(sound.opened);
        EXPECT_GT(sound.compressedEntries, 40);
        EXPECT_EQ(sound.compressedReadsFailed, 0);
    }
    ASSERT_GE(archives.size(), 20);
    for (const SHostileArchive& archive : archives) {
        SCOPED_TRACE(archive.name.toStdString());
        const QString path = m_dir.filePath(archive.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(archive.bytes);
        file.close();
        CheckOutcome(archive, OpenAndRead(path));
    }
}

TEST_F(HostileArchiveTest, SearchOverARepeatedWordEndsWithTheTopicsOnce) {
    for (const SHostileArchive& archive : MakeHostileArchives({})) {
        if (archive.name != "fts-leaf-repeats-one-word-naming-one-block.chm")
            continue;
        const QString path = m_dir.filePath(archive.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(archive.bytes);
        file.close();
        const SOpened got = OpenAndRead(path);
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.searchResult, 1);
        return;
    }
    FAIL() << "case missing";
}

// The files kept in the repository: the hand-made ones above as they were written, and every
// input the fuzzers found, named after what it shows.
TEST_F(HostileArchiveTest, RegressionFilesOpenOrAreRefusedWithoutHarm) {
    QMap<QString, EHostileOutcome> expected;
    for (const SHostileArchive& archive : MakeHostileArchives({}))
        expected[archive.name] = archive.outcome;
    QDirIterator it(kHostileData, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++files;
        const SOpened got = OpenAndRead(path);
        const QString name = QFileInfo(path).fileName();
        if (expected.contains(name)) {
            CheckOutcome({name, {}, expected[name]}, got);
        } else if (name.startsWith("controldata-") || name.startsWith("resettable-")) {
            EXPECT_EQ(got.compressedReadsFailed, got.compressedEntries);
        }
    }
    EXPECT_GE(files, 20);
}

} // namespace
