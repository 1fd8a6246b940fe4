/*
 * Checks the directory reader against hand-built listing chunks and against archives written by
 * CChmWriter. ListingChunk and Entry assemble raw listing bytes, Parse runs ParseListingChunk over
 * them into a fresh vector, and Names reduces the result to paths so each case compares one list.
 * Each parameterised case damages one part of a chunk and expects parsing to keep the entries that
 * lie wholly before the damage. ReadArchiveLayout is then driven over whole files, truncated files
 * and non-archives, with one ArchiveLayout reused across calls.
 */
#include "book/ArchiveDirectory.h"
#include "support/CaseNames.h"
#include "support/ChmWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A listing chunk of the given size: header, entries, zero padding; freeSpace as given or, when
// negative, the real room left behind the entries.
QByteArray ListingChunk(const QByteArray& entries, int size = 128, int freeSpace = -1) {
    // The 20-byte header is the signature plus four 32-bit fields; the default free space counts
    // from its end, so a 128-byte chunk holding six bytes of entries claims 128 - 20 - 6 = 102
    // bytes free.
    QByteArray chunk("PMGL");
    AppendLe32(chunk, uint32_t(freeSpace >= 0 ? freeSpace : size - 20 - int(entries.size())));
    AppendLe32(chunk, 0);
    AppendLe32(chunk, 0xFFFFFFFFu);
    AppendLe32(chunk, 1);
    chunk += entries;
    // Pads with zeros up to size; resize would also cut entries longer than that, so callers keep
    // them short or raise size.
    chunk.resize(size, '\0');
    return chunk;
}

// Name length, name, then space, start and length, each number in CChmWriter's variable-length
// encoding.
QByteArray Entry(const QByteArray& name, uint64_t space, uint64_t start, uint64_t length) {
    return CChmWriter::EncInt(uint64_t(name.size())) + name + CChmWriter::EncInt(space) +
           CChmWriter::EncInt(start) + CChmWriter::EncInt(length);
}

std::vector<ArchiveDirectoryEntry> Parse(const QByteArray& chunk) {
    std::vector<ArchiveDirectoryEntry> out;
    ParseListingChunk(chunk.constData(), size_t(chunk.size()), out);
    return out;
}

QList<QByteArray> Names(const std::vector<ArchiveDirectoryEntry>& entries) {
    QList<QByteArray> names;
    for (const ArchiveDirectoryEntry& entry : entries)
        names.append(entry.path);
    return names;
}

TEST(ArchiveDirectoryTest, ListingChunkEntriesWithLargeNumbers) {
    // The second length needs 33 bits, so decoding must keep full 64-bit values.
    const auto entries = Parse(ListingChunk(Entry("/#SYSTEM", 0, 112, 4279) +
                                            Entry("/a.htm", 1, 171862877, 0x1FFFFFFFFull)));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "/#SYSTEM");
    EXPECT_EQ(entries[0].space, 0u);
    EXPECT_EQ(entries[0].start, 112u);
    EXPECT_EQ(entries[0].length, 4279u);
    EXPECT_EQ(entries[1].space, 1u);
    EXPECT_EQ(entries[1].start, 171862877u);
    EXPECT_EQ(entries[1].length, 0x1FFFFFFFFull);
}

struct ChunkCase {
    const char* name;
    QByteArray chunk;
    QList<QByteArray> names;
};

class MalformedChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(MalformedChunkTest, ReadsOnlyWhatLiesInsideTheUsedPart) {
    EXPECT_EQ(Names(Parse(GetParam().chunk)), GetParam().names);
}

// kGood takes six bytes: a one-byte length, "/a" and three one-byte numbers. The free-space
// figures below build on that; NameRunsPastUsedPart's 9 is those six plus the one-byte length 90
// and "/b", so the used part ends long before the claimed 90-byte name does.
const QByteArray kGood = Entry("/a", 0, 0, 1);

// A PMGI signature, an 8-byte chunk or free space beyond the chunk yields nothing. Where the used
// part ends inside a later entry, a number runs to 14 bytes, or a name length is 2^62, parsing
// stops after "/a". Skipped names (empty, holding a zero byte, or 601 bytes long) do not stop it:
// the "/a" after them is still read.
INSTANTIATE_TEST_SUITE_P(
    Chunks, MalformedChunkTest,
    ::testing::Values(
        ChunkCase{"IndexChunk", "PMGI" + ListingChunk(kGood).mid(4), {}},
        ChunkCase{"ShorterThanHeader", QByteArray("PMGL\0\0\0\0", 8), {}},
        ChunkCase{"FreeSpaceLargerThanChunk", ListingChunk(kGood, 128, 200), {}},
        ChunkCase{"FreeSpaceHidesLastEntry",
                  ListingChunk(kGood + Entry("/b", 0, 1, 1), 128, 128 - 20 - int(kGood.size())),
                  {"/a"}},
        ChunkCase{"NameRunsPastUsedPart",
                  ListingChunk(kGood + CChmWriter::EncInt(90) + "/b", 128, 128 - 20 - 9),
                  {"/a"}},
        ChunkCase{"NumbersCutByUsedPart",
                  ListingChunk(kGood + CChmWriter::EncInt(2) + "/b\x80\x80", 128,
                               128 - 20 - int(kGood.size()) - 5),
                  {"/a"}},
        ChunkCase{"OverlongNumber",
                  ListingChunk(kGood + "\x81" + QByteArray(12, '\x80') + "\x01"),
                  {"/a"}},
        ChunkCase{"HugeNameLength", ListingChunk(kGood + CChmWriter::EncInt(1ull << 62)), {"/a"}},
        ChunkCase{"EmptyAndZeroBearingNamesSkipped",
                  ListingChunk(Entry("", 0, 0, 0) + Entry(QByteArray("/x\0y", 4), 0, 0, 0) + kGood),
                  {"/a"}},
        ChunkCase{"NameTooLongForChmLibSkipped",
                  ListingChunk(Entry("/" + QByteArray(600, 'n'), 0, 0, 1) + kGood, 1024),
                  {"/a"}}),
    CaseName());

// 256-byte chunks, 30 entries and chunk 1 named as first give at least two listing chunks, so
// chunk 0 holds entries that leadingEntries must report: exactly the first entriesPerChunk[0]
// names in directory order.
TEST(ArchiveDirectoryTest, LayoutOfAWrittenArchive) {
    CChmWriter writer;
    writer.SetChunkSize(256);
    writer.NameChunkOneAsFirst(true);
    for (int i = 0; i < 30; ++i)
        writer.AddFile("/entry" + QByteArray::number(i).rightJustified(2, '0') + ".htm", "x");
    const QByteArray file = writer.Build();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_GE(writer.LastLayout().listingChunks, 2);

    ArchiveLayout layout;
    ReadArchiveLayout(file.constData(), size_t(file.size()), layout);
    EXPECT_TRUE(layout.headersRead);
    EXPECT_EQ(layout.fileSize, uint64_t(file.size()));
    EXPECT_EQ(layout.dataOffset, writer.LastLayout().contentOffset);
    EXPECT_EQ(Names(layout.leadingEntries),
              writer.LastLayout().directoryOrder.mid(0, writer.LastLayout().entriesPerChunk[0]));

    writer.NameChunkOneAsFirst(false);
    const QByteArray plain = writer.Build();
    // Reusing layout also checks that each call clears the leadingEntries left by the previous
    // one.
    ReadArchiveLayout(plain.constData(), size_t(plain.size()), layout);
    EXPECT_TRUE(layout.headersRead);
    EXPECT_TRUE(layout.leadingEntries.empty());

    // Cut anywhere, the file never yields entries from outside it.
    for (qsizetype size = 0; size < file.size(); size += 17) {
        // Sizes step by 17 from zero, so cuts land at many offsets across the headers and chunks.
        ReadArchiveLayout(file.constData(), size_t(size), layout);
        EXPECT_LE(layout.leadingEntries.size(), size_t(writer.LastLayout().entriesPerChunk[0]));
    }
}

TEST(ArchiveDirectoryTest, NotAnArchive) {
    const QByteArray text(200, 'x');
    ArchiveLayout layout;
    ReadArchiveLayout(text.constData(), size_t(text.size()), layout);
    EXPECT_FALSE(layout.headersRead);
    EXPECT_TRUE(layout.leadingEntries.empty());
    // The path overload on a missing file leaves fileSize at zero as well as headersRead false.
    ReadArchiveLayout(QStringLiteral("/nonexistent/book.chm"), layout);
    EXPECT_FALSE(layout.headersRead);
    EXPECT_EQ(layout.fileSize, 0u);
}

} // namespace
