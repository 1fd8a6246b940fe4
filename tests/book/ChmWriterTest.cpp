// The test archive writer and fixtures, checked against CHMLib itself.
#include "support/ChmWriter.h"
#include "platform/ScopedInstall.h"
#include "support/ChmcmdBook.h"
#include "support/TestServices.h"

#include <chm_lib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Deleter for ChmHandle, so an archive opened by a test is closed on every way out of the test,
// including an ASSERT that returns early; unique_ptr never passes a null handle to it.
struct ChmCloser {
    void operator()(chmFile* h) const { chm_close(h); }
};
using ChmHandle = std::unique_ptr<chmFile, ChmCloser>;

// One enumerated entry, with the chmUnitInfo fields the tests compare. The path is copied into a
// QByteArray so it outlives the callback's chmUnitInfo.
struct Listed {
    QByteArray path;
    int space;
    uint64_t start;
    uint64_t length;
    int flags;
};

// Callback for chm_enumerate. The context is the QList<Listed> that Enumerate passes in. Returning
// CONTINUE for every entry lets the enumeration run to the end, so the list keeps CHMLib's own
// order.
int Collect(chmFile*, chmUnitInfo* ui, void* context) {
    static_cast<QList<Listed>*>(context)->append(
        {QByteArray(ui->path), ui->space, ui->start, ui->length, ui->flags});
    return CHM_ENUMERATOR_CONTINUE;
}

QList<Listed> Enumerate(chmFile* h) {
    QList<Listed> listed;
    // A zero result counts as a test failure, but whatever was collected before it is still
    // returned.
    EXPECT_NE(chm_enumerate(h, CHM_ENUMERATE_ALL, Collect, &listed), 0);
    return listed;
}

QList<QByteArray> Paths(const QList<Listed>& listed) {
    QList<QByteArray> paths;
    for (const Listed& l : listed)
        paths.append(l.path);
    return paths;
}

// Resolves path and reads up to want bytes of it; false when it does not resolve.
bool Read(chmFile* h, const QByteArray& path, QByteArray& out, chmUnitInfo* info = nullptr,
          int64_t want = -1) {
    // Zero-initialised, so the caller's info never receives stale bytes from a failed resolve.
    chmUnitInfo ui{};
    if (chm_resolve_object(h, path.constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return false;
    if (info)
        *info = ui;
    // want lets a caller ask for more or fewer bytes than the directory claims. A negative want
    // means the claimed length: DeclaredLengthIsWhatTheDirectoryClaims asks for 1000000 where only
    // 5 bytes are stored.
    const int64_t len = want >= 0 ? want : int64_t(ui.length);
    out = QByteArray(qsizetype(len), '\0');
    // A zero length skips retrieval altogether, so an empty entry reads as an empty array without
    // calling CHMLib.
    const int64_t got =
        len ? chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(out.data()), 0, len) : 0;
    // Keeps only what was actually retrieved; a negative count becomes zero. Asking for 1000000
    // bytes of a 5-byte entry therefore leaves 5 bytes in out.
    out.truncate(qsizetype(got < 0 ? 0 : got));
    return true;
}

// Gives each test a fresh temporary directory. Open writes the archive there and opens it with
// CHMLib; a failed write is reported, and the caller's ASSERT_TRUE on the handle stops the test
// when nothing opened.
class ChmWriterTest : public ::testing::Test {
protected:
    ChmHandle Open(CChmWriter& writer, const QString& name = "t.chm") {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writer.WriteTo(path));
        return ChmHandle(chm_open(QFile::encodeName(path).constData()));
    }
    QTemporaryDir m_dir;
};

// Numbered names long enough that a small chunk holds only a few.
QByteArray TopicName(int i) {
    // The index is padded to four digits, so for 0 to 9999 byte order matches numeric order: 7
    // gives "/topics/page-0007.htm", which sorts before "/topics/page-0010.htm".
    return "/topics/page-" + QByteArray::number(i).rightJustified(4, '0') + ".htm";
}

// chmcmd and the real book from Debian show the same directory header: listing chunk 1 named
// first, chunk 0 a listing chunk whose entries CHMLib's enumeration never reports.
void ExpectChunkZeroHidden(const QString& path, const QList<QByteArray>& mustBeHidden) {
    CChmWriter::Layout layout;
    ASSERT_TRUE(CChmWriter::ReadLayoutOfFile(path, layout));
    ASSERT_GT(layout.listingChunks, 1);
    EXPECT_EQ(layout.firstListingChunk, 1);
    // The number of entries stored in chunk 0, which CHMLib's enumeration skips because it starts
    // at chunk 1.
    const int hidden = layout.entriesPerChunk[0];
    ChmHandle h(chm_open(QFile::encodeName(path).constData()));
    ASSERT_TRUE(h);
    const QList<QByteArray> listed = Paths(Enumerate(h.get()));
    // The listing must be exactly the directory order with the first hidden names dropped. Nothing
    // may be missing or reordered in the chunks CHMLib does walk.
    EXPECT_EQ(listed, layout.directoryOrder.mid(hidden));
    for (const QByteArray& name : mustBeHidden) {
        EXPECT_TRUE(layout.directoryOrder.mid(0, hidden).contains(name)) << name.constData();
        EXPECT_FALSE(listed.contains(name)) << name.constData();
    }
    // Hidden entries are still found by name, since lookup goes through the index and does not
    // follow the listing chain.
    for (int i = 0; i < hidden; ++i) {
        chmUnitInfo ui{};
        EXPECT_EQ(chm_resolve_object(h.get(), layout.directoryOrder[i].constData(), &ui),
                  CHM_RESOLVE_SUCCESS)
            << layout.directoryOrder[i].constData();
    }
}

} // namespace

// With SortedDirectory(false) the entries are written in the order added, so the listing must
// match the table row by row. The flags column shows CHMLib's own reading of each name: "#" and
// "$" names as special, "::" names as meta, a trailing slash as a directory.
TEST_F(ChmWriterTest, UncompressedEntriesRoundTripInTheOrderAdded) {
    struct Case {
        QByteArray path;
        QByteArray bytes;
        int flags; // what CHMLib classifies the name as
    } cases[] = {
        {"/#system", CSystemFileBuilder().AddText(3, "Lower").Bytes(),
         CHM_ENUMERATE_SPECIAL | CHM_ENUMERATE_FILES},
        {"/z.htm", "<html>last letter first</html>", CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES},
        {"/TOC.HHC", "<UL><LI>", CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES},
        {"/empty.htm", "", CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES},
        {"/images/", "", CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_DIRS},
        {"/a/STYLE.CSS", QByteArray("body{}\0\xff\x80", 9),
         CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES},
        {"::DataSpace/NameList", QByteArray("\0\0", 2), CHM_ENUMERATE_META | CHM_ENUMERATE_FILES},
        {"/$FIftiMain", QByteArray(5000, '\x5a'), CHM_ENUMERATE_SPECIAL | CHM_ENUMERATE_FILES},
    };
    CChmWriter writer;
    writer.SortedDirectory(false);
    for (const Case& c : cases) {
        // A name ending in '/' becomes a directory entry with no bytes; every other name becomes a
        // file with the case's bytes.
        if (c.path.endsWith('/'))
            writer.AddDirectory(c.path);
        else
            writer.AddFile(c.path, c.bytes);
    }
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);

    const QList<Listed> listed = Enumerate(h.get());
    // Exactly one listed entry per case: the writer adds no entries of its own.
    ASSERT_EQ(listed.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path.constData());
        EXPECT_EQ(listed[i].path, c.path);
        // All entries go into the uncompressed section, whatever their name or size, including the
        // 5000-byte one.
        EXPECT_EQ(listed[i].space, CHM_UNCOMPRESSED);
        EXPECT_EQ(listed[i].length, uint64_t(c.bytes.size()));
        EXPECT_EQ(listed[i].flags, c.flags);
        QByteArray bytes;
        chmUnitInfo ui{};
        ASSERT_TRUE(Read(h.get(), c.path, bytes, &ui));
        EXPECT_EQ(QByteArray(ui.path), c.path);
        EXPECT_EQ(bytes, c.bytes);
    }
    // Name lookup ignores ASCII case, as CHMLib compares.
    QByteArray bytes;
    // "/TOC.HHC" was added, so this resolves only through the case-insensitive comparison.
    ASSERT_TRUE(Read(h.get(), "/toc.hhc", bytes));
    EXPECT_EQ(bytes, "<UL><LI>");
    EXPECT_FALSE(Read(h.get(), "/missing.htm", bytes));
}

// The default sorted directory orders names by bytes after ASCII case folding. "/" comes first as
// a prefix of all others, '#' and '$' sort before letters, and "::" sorts after every "/" name
// because ':' is above '/'.
TEST_F(ChmWriterTest, SortedDirectoryIgnoresCaseAndKeepsEqualNamesInOrder) {
    CChmWriter writer;
    for (const char* p :
         {"/b.htm", "::DataSpace/NameList", "/#SYSTEM", "/A.htm", "/a.HTM", "/$FIftiMain", "/"})
        writer.AddFile(p, p);
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);
    const QList<QByteArray> expected = {"/",      "/#SYSTEM", "/$FIftiMain",         "/A.htm",
                                        "/a.HTM", "/b.htm",   "::DataSpace/NameList"};
    EXPECT_EQ(Paths(Enumerate(h.get())), expected);
    // LastLayout records the order actually written, which must agree with what CHMLib lists.
    EXPECT_EQ(writer.LastLayout().directoryOrder, expected);
    QByteArray bytes;
    ASSERT_TRUE(Read(h.get(), "/a.htm", bytes));
    EXPECT_EQ(bytes, "/A.htm"); // the first of two names equal without regard to case
}

// Even with no entries, one listing chunk is written. No index root is written, and LastLayout
// reports that as -1.
TEST_F(ChmWriterTest, EmptyArchiveOpensAndListsNothing) {
    CChmWriter writer;
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);
    EXPECT_TRUE(Enumerate(h.get()).isEmpty());
    EXPECT_EQ(writer.LastLayout().listingChunks, 1);
    EXPECT_EQ(writer.LastLayout().indexRoot, -1);
}

// A zero-length entry between two others must neither break resolution nor shift the offsets of
// the entry after it.
TEST_F(ChmWriterTest, ZeroLengthEntryResolvesAndRetrievesNothing) {
    CChmWriter writer;
    writer.AddFile("/a.htm", "A");
    writer.AddFile("/empty.htm", "");
    writer.AddFile("/b.htm", "B");
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);
    chmUnitInfo ui{};
    ASSERT_EQ(chm_resolve_object(h.get(), "/empty.htm", &ui), CHM_RESOLVE_SUCCESS);
    EXPECT_EQ(ui.length, 0u);
    unsigned char byte = 0;
    // Asking for one byte of an empty entry returns 0: CHMLib reads nothing past the entry's
    // length.
    EXPECT_EQ(chm_retrieve_object(h.get(), &ui, &byte, 0, 1), 0);
    QByteArray bytes;
    ASSERT_TRUE(Read(h.get(), "/b.htm", bytes));
    EXPECT_EQ(bytes, "B");
}

TEST_F(ChmWriterTest, DeclaredLengthIsWhatTheDirectoryClaims) {
    CChmWriter writer;
    writer.AddFile("/a.htm", "first");
    // The directory claims 1000000 bytes, but only the 5 given bytes are stored.
    writer.AddFileWithDeclaredLength("/long.htm", "short", 1000000);
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);
    QByteArray bytes;
    chmUnitInfo ui{};
    // Asks for the full claimed length; Read trims the result to what CHMLib returned.
    ASSERT_TRUE(Read(h.get(), "/long.htm", bytes, &ui, 1000000));
    EXPECT_EQ(ui.length, 1000000u);
    // The archive ends after the five stored bytes.
    EXPECT_EQ(bytes, "short");
}

TEST_F(ChmWriterTest, RawEntryClaimsAnySpaceAndStart) {
    CChmWriter writer;
    writer.AddFile("/a.htm", "0123456789");
    // A raw entry is {path, space, start, length} written as given. Start 3 and length 4 in the
    // uncompressed section land on bytes '3' to '6' of "/a.htm", which is stored first.
    writer.AddRawEntry({"/inside.htm", 0, 3, 4});
    // Space 1 is the compressed section, which this archive does not have.
    writer.AddRawEntry({"/packed.htm", 1, 0, 10});
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);
    QByteArray bytes;
    ASSERT_TRUE(Read(h.get(), "/inside.htm", bytes));
    EXPECT_EQ(bytes, "3456");
    chmUnitInfo ui{};
    ASSERT_EQ(chm_resolve_object(h.get(), "/packed.htm", &ui), CHM_RESOLVE_SUCCESS);
    EXPECT_EQ(ui.space, CHM_COMPRESSED);
    // No compressed section exists: CHMLib reads nothing.
    unsigned char buf[10];
    EXPECT_EQ(chm_retrieve_object(h.get(), &ui, buf, 0, 10), 0);
}

// Smaller chunks hold fewer entries, so the same 300 names need more listing chunks and a deeper
// index. At 128 bytes the index must reach at least three levels.
TEST_F(ChmWriterTest, ManyEntriesSpreadOverListingChunksUnderAnIndex) {
    struct Case {
        uint32_t chunkSize;
        int minDepth;
    } cases[] = {{4096, 2}, {512, 2}, {128, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunkSize);
        CChmWriter writer;
        writer.SetChunkSize(c.chunkSize);
        QList<QByteArray> expected;
        // Added in reverse, so the listing comes out ascending only if the writer sorts.
        for (int i = 299; i >= 0; --i) // added backwards: sorting must reorder them
            writer.AddFile(TopicName(i), "page " + QByteArray::number(i));
        for (int i = 0; i < 300; ++i)
            expected.append(TopicName(i));
        ChmHandle h = Open(writer, QString("many-%1.chm").arg(c.chunkSize));
        ASSERT_TRUE(h);
        const CChmWriter::Layout& layout = writer.LastLayout();
        EXPECT_GT(layout.listingChunks, 1);
        EXPECT_GE(layout.indexChunks, 1);
        EXPECT_GE(layout.depth, c.minDepth);
        EXPECT_EQ(Paths(Enumerate(h.get())), expected);
        CChmWriter::Layout read;
        // Parses the bytes of a second Build back into a layout. It must agree field by field with
        // what the writer recorded, which also requires Build to give the same layout each time.
        ASSERT_TRUE(CChmWriter::ReadLayout(writer.Build(), read));
        EXPECT_EQ(read.directoryOrder, expected);
        EXPECT_EQ(read.entriesPerChunk, layout.entriesPerChunk);
        EXPECT_EQ(read.indexChunks, layout.indexChunks);
        EXPECT_EQ(read.depth, layout.depth);
        EXPECT_EQ(read.indexRoot, layout.indexRoot);
        EXPECT_EQ(read.contentOffset, layout.contentOffset);
        for (int i = 0; i < 300; ++i) {
            QByteArray bytes;
            // Upper-case names check that lookup through every index level compares without regard
            // to case.
            ASSERT_TRUE(Read(h.get(), TopicName(i).toUpper(), bytes)) << i;
            EXPECT_EQ(bytes, "page " + QByteArray::number(i));
        }
        QByteArray bytes;
        // Names just past an entry ("0150" plus 'x'), before every entry ("/") and after every
        // entry ("/zzz") must all fail. None of them may land on a neighbouring entry.
        EXPECT_FALSE(Read(h.get(), "/topics/page-0150.htmx", bytes));
        EXPECT_FALSE(Read(h.get(), "/", bytes));
        EXPECT_FALSE(Read(h.get(), "/zzz", bytes));
    }
}

// NameChunkOneAsFirst makes the header name chunk 1 as the first listing chunk, the layout that
// ExpectChunkZeroHidden finds in chmcmd's books. Only enumeration is affected; lookup by name
// still reaches chunk 0.
TEST_F(ChmWriterTest, ChunkOneNamedFirstHidesChunkZeroFromEnumerationOnly) {
    CChmWriter writer;
    writer.SetChunkSize(512);
    writer.NameChunkOneAsFirst(true);
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Hidden").Bytes());
    for (int i = 0; i < 100; ++i)
        writer.AddFile(TopicName(i), QByteArray::number(i));
    ChmHandle h = Open(writer);
    ASSERT_TRUE(h);
    const CChmWriter::Layout& layout = writer.LastLayout();
    // At least three chunks, so chunk 0 holds some entries and the listing still spans more than
    // one chunk.
    ASSERT_GE(layout.listingChunks, 3);
    EXPECT_EQ(layout.firstListingChunk, 1);

    CChmWriter::Layout read;
    ASSERT_TRUE(CChmWriter::ReadLayout(writer.Build(), read));
    EXPECT_EQ(read.firstListingChunk, 1);
    EXPECT_EQ(read.entriesPerChunk, layout.entriesPerChunk);

    const int hidden = layout.entriesPerChunk[0];
    const QList<QByteArray> listed = Paths(Enumerate(h.get()));
    EXPECT_EQ(listed, layout.directoryOrder.mid(hidden));
    // "/#SYSTEM" sorts before every "/topics/" name ('#' is below 't'), so it is in chunk 0 and
    // must not be listed.
    EXPECT_FALSE(listed.contains("/#SYSTEM"));
    // Every hidden entry still resolves by name.
    for (int i = 0; i < hidden; ++i) {
        QByteArray bytes;
        EXPECT_TRUE(Read(h.get(), layout.directoryOrder[i], bytes)) << i;
    }
}

TEST(ChmcmdBook, ManyPagesGiveChunkOneNamedFirst) {
    // chmcmd is an external compiler; without it the test is skipped, not failed.
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd not installed";
    CChmcmdBook book;
    book.fullTextSearch = true;
    book.AddNumberedPages("topics", 300);
    const QString path = book.Build();
    ASSERT_FALSE(path.isEmpty()) << book.Output().toStdString();
    // With 300 pages and full-text search, "/#SYSTEM", "/$FIftiMain" and the first page must all
    // fall into the hidden chunk 0.
    ExpectChunkZeroHidden(path, {"/#SYSTEM", "/$FIftiMain", "/topics/page-0000.htm"});
}

TEST(ChmcmdBook, LargeRealBookHides108Entries) {
    if (!QFile::exists(QUILLON_LCL_CHM))
        GTEST_SKIP() << "lcl.chm not installed";
    CChmWriter::Layout layout;
    ASSERT_TRUE(CChmWriter::ReadLayoutOfFile(QUILLON_LCL_CHM, layout));
    // Totals of the real book: 20326 directory entries, 108 of them in chunk 0.
    EXPECT_EQ(layout.directoryOrder.size(), 20326);
    EXPECT_EQ(layout.entriesPerChunk.value(0), 108);
    ExpectChunkZeroHidden(QUILLON_LCL_CHM, {"/#SYSTEM", "/$FIftiMain", "/actnlist/taction.html"});
}

TEST(ChmcmdBook, CompressesPagesAndStoresTheProjectOptions) {
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd not installed";
    const QByteArray page = "<html><head><title>Start</title></head><body>zebra "
                            "apple</body></html>";
    // Built once with full-text search and once without; only the search index entry may differ.
    for (bool search : {true, false}) {
        SCOPED_TRACE(search);
        CChmcmdBook book;
        book.files["index.htm"] = page;
        book.files["sub/b.htm"] = "<html><body>second</body></html>";
        book.contents = "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                        "value=\"Start\"><param name=\"Local\" "
                        "value=\"index.htm\"></OBJECT></UL>";
        book.title = "Test \"Book\"";
        book.defaultTopic = "index.htm";
        book.lcid = 0x419;
        book.fullTextSearch = search;
        const QString path = book.Build();
        ASSERT_FALSE(path.isEmpty()) << book.Output().toStdString();
        ChmHandle h(chm_open(QFile::encodeName(path).constData()));
        ASSERT_TRUE(h);

        QByteArray bytes;
        chmUnitInfo ui{};
        ASSERT_TRUE(Read(h.get(), "/index.htm", bytes, &ui));
        // chmcmd stores pages in the compressed section, and CHMLib must return them unchanged.
        EXPECT_EQ(ui.space, CHM_COMPRESSED);
        EXPECT_EQ(bytes, page);
        // The contents file is found under a lower-case name.
        ASSERT_TRUE(Read(h.get(), "/toc.hhc", bytes));
        EXPECT_EQ(bytes, book.contents);
        EXPECT_EQ(Read(h.get(), "/$FIftiMain", bytes), search);

        ASSERT_TRUE(Read(h.get(), "/#SYSTEM", bytes));
        // Each record is a 16-bit little-endian code, a 16-bit length and the data. The title
        // `Test "Book"` is 11 bytes plus a zero, hence length 0x0c.
        EXPECT_TRUE(bytes.contains(QByteArray("\x03\0\x0c\0Test \"Book\"\0", 16)));
        // "index.htm" is 9 bytes plus a zero, hence length 0x0a.
        EXPECT_TRUE(bytes.contains(QByteArray("\x02\0\x0a\0index.htm\0", 14)));
        // The record with code 4 is 0x24 (36) bytes long and starts with the lcid 0x419 in
        // little-endian order.
        EXPECT_TRUE(bytes.contains(QByteArray("\x04\0\x24\0\x19\x04\0\0", 8)));
    }
}

TEST(ChmcmdBook, RefusesNamesOutsideItsFolder) {
    CChmcmdBook book;
    // A file name that leaves the book's folder makes Build return an empty path, with some text
    // in Output.
    book.files["../escape.htm"] = "x";
    EXPECT_TRUE(book.Build().isEmpty());
    EXPECT_FALSE(book.Output().isEmpty());
}

TEST_F(ChmWriterTest, ChunkTooSmallForOneEntryFailsToBuild) {
    CChmWriter writer;
    writer.SetChunkSize(64);
    // A 101-byte name cannot fit in one 64-byte chunk, so Build gives no bytes and WriteTo reports
    // failure.
    writer.AddFile("/" + QByteArray(100, 'x'), "x");
    EXPECT_TRUE(writer.Build().isEmpty());
    EXPECT_FALSE(writer.WriteTo(m_dir.filePath("never.chm")));
}

TEST(SystemFileBuilder, ComposesVersionAndRecords) {
    // The version given to the constructor is written first as 4 little-endian bytes. AddText
    // appends a zero, so "T" gets length 2. Add stores its bytes without a zero. AddWithLength
    // writes the length it is given, 300 = 0x012c as \x2c\x01, followed by only the two given
    // bytes. AddRaw appends its bytes as they are.
    const QByteArray bytes = CSystemFileBuilder(3)
                                 .AddText(3, "T")
                                 .Add(2, "ab")
                                 .AddWithLength(9, 300, "xy")
                                 .AddRaw(QByteArray("\x05", 1))
                                 .Bytes();
    const QByteArray expected("\x03\0\0\0"
                              "\x03\0\x02\0T\0"
                              "\x02\0\x02\0ab"
                              "\x09\0\x2c\x01xy"
                              "\x05",
                              4 + 6 + 6 + 6 + 1);
    EXPECT_EQ(bytes, expected);

    // AddLcid writes a 36-byte record whose first 4 data bytes are the lcid in little-endian
    // order.
    const QByteArray lcid = CSystemFileBuilder().AddLcid(0x419).Bytes();
    ASSERT_EQ(lcid.size(), 4 + 4 + 36);
    EXPECT_EQ(lcid.mid(4, 8), QByteArray("\x04\0\x24\0\x19\x04\0\0", 8));
}

TEST(ChmWriterEncInt, SevenBitsAByteMostSignificantFirst) {
    // Each byte carries 7 bits, high groups first, with the top bit set on every byte but the
    // last. 0x80 splits into groups 1 and 0, giving \x81\x00. 0x3fff gives \xff\x7f. 0x4000 splits
    // into 1, 0, 0, giving \x81\x80\x00.
    struct Case {
        uint64_t value;
        QByteArray bytes;
    } cases[] = {
        {0, QByteArray("\0", 1)},
        {0x7f, "\x7f"},
        {0x80, QByteArray("\x81\0", 2)},
        {0x3fff, "\xff\x7f"},
        {0x4000, QByteArray("\x81\x80\0", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CChmWriter::EncInt(c.value), c.bytes) << c.value;
}

TEST(TestServices, InstallsATempFolderAndRestoresThePreviousServices) {
    // CTestServices installs itself as AppServices for as long as it lives and puts the previous
    // services back when destroyed, even when instances are nested.
    IAppServices* before = &AppServices();
    QString folder;
    {
        CTestServices services;
        ASSERT_TRUE(services.IsValid());
        EXPECT_EQ(&AppServices(), &services);
        folder = AppServices().TempFolder();
        EXPECT_TRUE(QDir(folder).exists());
        EXPECT_FALSE(folder.endsWith('/'));
        QFile f(services.FilePath("x.htm"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_EQ(services.FileNames(), QStringList{"x.htm"});

        // OutOfMemoryExit only counts its calls here, so the test goes on after them.
        AppServices().OutOfMemoryExit();
        AppServices().OutOfMemoryExit();
        EXPECT_EQ(services.OutOfMemoryCalls(), 2);
        {
            CTestServices inner;
            // A nested instance gets a folder of its own and, once destroyed, hands AppServices
            // back to the outer one.
            EXPECT_NE(inner.TempFolder(), folder);
        }
        EXPECT_EQ(&AppServices(), &services);
    }
    EXPECT_EQ(&AppServices(), before);
    // Destroying the services also deletes their temporary folder.
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(TestServices, MessageBoxRecorderRecordsAndRestores) {
    QStringList outer;
    // The outer handler, installed for the whole test, shows where messages go once the recorder
    // is gone.
    const CScopedInstall<SetMessageBoxHandler> install([&](const QString& t) { outer.append(t); });
    {
        CMessageBoxRecorder boxes;
        ShowMessageBox("one");
        ShowMessageBox("two");
        // While the recorder lives, messages reach only the recorder; outer must end up holding
        // only "three".
        EXPECT_EQ(boxes.Texts(), (QStringList{"one", "two"}));
        boxes.Clear();
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
    ShowMessageBox("three");
    EXPECT_EQ(outer, QStringList{"three"});
}
