// Reading archive objects by path in parts, as the full-text index does, and what a whole read of
// an entry reports.

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "support/ChmWriter.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests write a small archive to disk in SetUp, open it in a book, then look up objects by path
// and read byte ranges from them. Read wraps ReadObject with a buffer one byte longer than asked
// and filled with '#', so each call also checks that no byte past the returned count was touched.
// The cases cover partial and clamped reads, missing objects, reads after Close, and whole-entry
// reads that must tell an intact entry from one claiming more data than it holds. Every test
// depends on SetUp's asserts passing first.
class ChmObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        CChmWriter writer;
        writer.AddFile("/a.htm", "<html></html>");
        writer.AddFile("/$Data", "0123456789");
        // The declared length is 1u << 30 = 1073741824 bytes while only six bytes are stored, so a
        // whole read of this entry must report damage.
        writer.AddFileWithDeclaredLength("/long.htm", "<html>", 1u << 30);
        const QString path = m_services.FilePath(QStringLiteral("objects.chm"));
        ASSERT_TRUE(writer.WriteTo(path));
        ASSERT_TRUE(m_book.Open(path));
    }

    QByteArray Read(const ChmObject& object, uint64_t offset, uint64_t size) {
        // One guard byte past the request catches an overrun: a size of 4 gives a 5-byte buffer of
        // '#'.
        QByteArray bytes(qsizetype(size) + 1, '#');
        const uint64_t got =
            m_book.ReadObject(object, reinterpret_cast<uint8_t*>(bytes.data()), offset, size);
        // Nothing is written behind what was read.
        EXPECT_EQ(bytes.mid(qsizetype(got)), QByteArray(qsizetype(size - got) + 1, '#'));
        return bytes.left(qsizetype(got));
    }

    CTestServices m_services;
    CMemoryContentsTree m_tree;
    std::unique_ptr<TocItemList> m_slot;
    // Members are built in declaration order, so m_tree and m_slot exist before m_book takes
    // references to them.
    CChmBook m_book{m_tree, m_slot};
};

TEST_F(ChmObjectTest, AnObjectIsReadInPartsAndNeverPastItsEnd) {
    ChmObject object;
    ASSERT_TRUE(m_book.FindObject("/$Data", object));
    EXPECT_EQ(object.length, 10u);
    EXPECT_EQ(object.space, 0);

    struct Case {
        uint64_t offset, size;
        QByteArray bytes;
    };
    // With length 10, {7, 10} is clamped to the three bytes 7 to 9. Offsets at or past 10 read
    // nothing, including UINT64_MAX, whose offset plus size overflows.
    const Case cases[] = {
        {0, 10, "0123456789"},
        {2, 3, "234"},
        {7, 10, "789"},
        {9, 1, "9"},
        {10, 1, QByteArray()},
        {3, 0, QByteArray()},
        {UINT64_MAX, 4, QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(object, c.offset, c.size), c.bytes) << c.offset << "+" << c.size;
}

TEST_F(ChmObjectTest, AMissingObjectIsNotFoundAndReadsNothing) {
    ChmObject object;
    // Presetting 99 shows that a failed lookup resets the length to 0.
    object.length = 99;
    EXPECT_FALSE(m_book.FindObject("/$Missing", object));
    EXPECT_EQ(object.length, 0u);
    EXPECT_EQ(Read(object, 0, 4), QByteArray());
}

TEST_F(ChmObjectTest, AClosedBookHasNoObjects) {
    ChmObject object;
    ASSERT_TRUE(m_book.FindObject("/$Data", object));
    m_book.Close();
    // An object found before Close still reads nothing afterwards.
    EXPECT_EQ(Read(object, 0, 4), QByteArray());
    EXPECT_FALSE(m_book.FindObject("/$Data", object));
}

TEST_F(ChmObjectTest, AReadTellsAGoodEntryFromADamagedOne) {
    struct Case {
        const char* path;
        EReadResult result;
    };
    const Case cases[] = {
        {"/a.htm", EReadResult::kOk},
        {"/long.htm", EReadResult::kDamaged}, // claims more than the file holds
        {"/no-such.htm", EReadResult::kDamaged},
    };
    for (const Case& c : cases) {
        ReadBuffer buffer;
        // A path that is not found counts as damaged, like a bad length. ReadEntry reports the
        // same outcome only as a bool.
        EXPECT_EQ(m_book.Read(m_book.FindEntry(QString::fromLatin1(c.path), false), buffer, true),
                  c.result)
            << c.path;
        EXPECT_EQ(
            m_book.ReadEntry(m_book.FindEntry(QString::fromLatin1(c.path), false), buffer, true),
            c.result == EReadResult::kOk)
            << c.path;
    }
    // No case may reach the out-of-memory path, not even the entry claiming about a gigabyte.
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
}

TEST(ChmObject, WithoutAnArchiveNothingIsFoundOrRead) {
    ChmObject object;
    object.length = 4;
    // With a null archive, both static calls find nothing and read nothing, whatever length the
    // object claims.
    EXPECT_FALSE(CChmBook::FindObject(nullptr, "/$Data", object));
    uint8_t buffer[4] = {};
    EXPECT_EQ(CChmBook::ReadObject(nullptr, object, buffer, 0, sizeof buffer), 0u);
}

} // namespace
