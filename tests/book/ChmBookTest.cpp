/*
 * Exercises CChmBook end to end on archives built in memory by CChmWriter, plus an installed book
 * and one from an external compiler when present. Each test writes an archive into the
 * CTestServices folder, opens a book bound to the fixture's counting tree and item-list slot, and
 * checks listing, lookup, reading, system-file and code-page handling, contents loading and
 * style-sheet copies. Open fills the slot and the tree; Close, or destruction, clears them once
 * and deletes the copies, so tests watch removeAllCalls, the slot and the folder's file names
 * after a book goes. The last groups alter written archives byte by byte and expect opening and
 * reading to end without crashes or out-of-memory reports.
 */
#include "book/ChmBook.h"
#include "book/ArchiveDirectory.h"
#include "book/MemoryContentsTree.h"
#include "platform/ErrorCodes.h"
#include "support/CaseNames.h"
#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/ForwardingFileSystem.h"
#include "support/TestServices.h"

#include <QFile>
#include <QSet>
#include <QtEndian>

#include <chm_lib.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Records the tree operations the book makes, on top of the in-memory tree.
class CCountingTree final : public IContentsTree {
public:
    TocItemHandle AddItem(const QString& text, TocItemHandle parent) override {
        return tree.AddItem(text, parent);
    }
    void SetItemPath(TocItemHandle item, QByteArray path) override {
        tree.SetItemPath(item, std::move(path));
    }
    void SetItemPicture(TocItemHandle item, int picture) override {
        tree.SetItemPicture(item, picture);
    }
    // Counted so tests can tell whether Open or Close cleared the tree, and that a book clears it
    // only once.
    void RemoveAllItems() override {
        ++removeAllCalls;
        tree.RemoveAllItems();
    }

    CMemoryContentsTree tree;
    int removeAllCalls = 0;
};

// A missing file and an empty one both give an empty array, so tests that must tell them apart
// check QFile::exists first.
QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies size bytes, so a zero that ReadEntry appended on request is part of the result.
QByteArray Bytes(const ReadBuffer& buffer) {
    return QByteArray(buffer.data.get(), buffer.size);
}

// One item named First with a relative Local; the tree receives its path as "/a.htm", with a
// leading slash added.
const char kSitemap[] = "<HTML><BODY><UL>\n"
                        "<LI><OBJECT type=\"text/sitemap\">\n"
                        "<param name=\"Name\" value=\"First\">\n"
                        "<param name=\"Local\" value=\"a.htm\">\n"
                        "</OBJECT>\n"
                        "</UL></BODY></HTML>\n";

class ChmBookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_services.IsValid()); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; a
    // failed write shows up when Open then fails on the returned path.
    QString Write(CChmWriter& writer, const QString& name = QStringLiteral("book.chm")) {
        const QString path = m_services.FilePath(name);
        EXPECT_TRUE(writer.WriteTo(path));
        return path;
    }

    // Opens a book written from writer; the book must open.
    std::unique_ptr<CChmBook> OpenBook(CChmWriter& writer) {
        // The book works on the fixture's tree and slot, so it must be gone before the fixture is;
        // several books in one test reuse both.
        auto book = std::make_unique<CChmBook>(m_tree, m_slot);
        EXPECT_TRUE(book->Open(Write(writer)));
        return book;
    }

    static QList<QByteArray> Paths(const CChmBook& book) {
        QList<QByteArray> paths;
        for (const ChmEntry& entry : book.Entries())
            paths.append(entry.path);
        return paths;
    }

    CTestServices m_services;
    CCountingTree m_tree;
    std::unique_ptr<TocItemList> m_slot;
};

// --- Entries met while listing -------------------------------------------------------------

TEST_F(ChmBookTest, ContentsStyleSheetsAndSystemFileAreRecognisedByExactSpelling) {
    CChmWriter writer;
    // Insertion order is directory order here, so "first" below means first added: "/first.hhc"
    // beats "/second.hhc", while "/UPPER.HHC", "/#system" and "/B.CSS" are passed over because
    // only the exact lower-case suffix or the exact "/#SYSTEM" counts.
    writer.SortedDirectory(false);
    writer.AddFile("/UPPER.HHC", "<UL></UL>");
    writer.AddFile("/first.hhc", kSitemap);
    writer.AddFile("/second.hhc", "<UL></UL>");
    writer.AddFile("/#system", CSystemFileBuilder().AddText(3, "lower").Bytes());
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "upper").Bytes());
    writer.AddFile("/a.css", "a{}");
    writer.AddFile("/B.CSS", "b{}");
    writer.AddFile("/sub/c.css", "c{}");
    writer.AddFile("/a.htm", "<p>");
    auto book = OpenBook(writer);

    ASSERT_TRUE(book->m_hasContents);
    ASSERT_NE(book->m_contentsEntry, nullptr);
    EXPECT_EQ(book->m_contentsEntry->path, "/first.hhc");
    ASSERT_NE(book->m_systemEntry, nullptr);
    EXPECT_EQ(book->m_systemEntry->path, "/#SYSTEM");
    EXPECT_EQ(book->m_title, "upper");
    // Style sheets keep listing order and include subfolders; baseName is the last path segment,
    // later used as the copy's file name.
    ASSERT_EQ(book->m_styleSheets.size(), 2u);
    EXPECT_EQ(book->m_styleSheets[0].entry->path, "/a.css");
    EXPECT_EQ(book->m_styleSheets[0].baseName, "a.css");
    EXPECT_EQ(book->m_styleSheets[1].entry->path, "/sub/c.css");
    EXPECT_EQ(book->m_styleSheets[1].baseName, "c.css");
    EXPECT_EQ(Paths(*book), writer.LastLayout().directoryOrder);

    ASSERT_TRUE(m_slot);
    // Only the recognised contents file is parsed: the one item comes from kSitemap.
    ASSERT_EQ(m_slot->size(), 1u);
    EXPECT_EQ(m_tree.tree.GetItem(m_slot->front())->text, "First");
    EXPECT_EQ(m_tree.tree.GetItem(m_slot->front())->path, "/a.htm");
}

TEST_F(ChmBookTest, EntryFieldsAreTheDirectorysFigures) {
    CChmWriter writer;
    writer.SortedDirectory(false);
    writer.AddFile("/one.htm", "12345");
    writer.AddFile("/two.htm", "abc");
    writer.AddDirectory("/images/");
    // A raw entry in section 1 is listed with exactly the figures written.
    writer.AddRawEntry({"/packed.htm", 1, 70000, 1234});
    auto book = OpenBook(writer);

    ASSERT_EQ(book->Entries().size(), 4u);
    const ChmEntry& one = book->Entries()[0];
    const ChmEntry& two = book->Entries()[1];
    EXPECT_EQ(one.length, 5u);
    EXPECT_EQ(one.space, 0);
    // Uncompressed files lie back to back in section 0: "12345" is five bytes, so the next entry
    // starts five bytes later.
    EXPECT_EQ(two.start, one.start + 5);
    EXPECT_EQ(book->Entries()[2].path, "/images/");
    EXPECT_EQ(book->Entries()[2].length, 0u);
    EXPECT_EQ(book->Entries()[3].space, 1);
    EXPECT_EQ(book->Entries()[3].start, 70000u);
    EXPECT_EQ(book->Entries()[3].length, 1234u);
}

// --- Directories whose header names chunk 1 as the first listing chunk -------------------

int CountEnumerated(chmFile*, chmUnitInfo*, void* context) {
    // CHMLib's enumeration callback: counts each unit it is shown and asks to go on.
    ++*static_cast<int*>(context);
    return CHM_ENUMERATOR_CONTINUE;
}

TEST_F(ChmBookTest, EntriesHiddenInFrontOfTheNamedFirstListingChunkAreListedFirst) {
    CChmWriter writer;
    writer.SetChunkSize(512);
    writer.NameChunkOneAsFirst(true);
    writer.AddFile(
        "/#SYSTEM",
        CSystemFileBuilder().AddText(2, "page000.htm").AddText(3, "Hidden title").Bytes());
    // With 512-byte chunks, 60 pages plus /#SYSTEM fill at least three listing chunks, and the
    // header names chunk 1 as the first, leaving chunk 0's entries for the book to find on its
    // own.
    for (int i = 0; i < 60; ++i)
        writer.AddFile(QByteArray("/page") + QByteArray::number(i).rightJustified(3, '0') + ".htm",
                       QByteArray("page ") + QByteArray::number(i));
    const QString path = Write(writer);
    ASSERT_GE(writer.LastLayout().listingChunks, 3);
    ASSERT_EQ(writer.LastLayout().firstListingChunk, 1);

    // CHMLib alone misses the first chunk: the fixture has the fault.
    chmFile* archive = chm_open(QFile::encodeName(path).constData());
    ASSERT_NE(archive, nullptr);
    int enumerated = 0;
    chm_enumerate(archive, CHM_ENUMERATE_ALL, &CountEnumerated, &enumerated);
    chm_close(archive);
    const int hidden = writer.LastLayout().entriesPerChunk[0];
    // 61 is the 60 pages plus /#SYSTEM.
    EXPECT_EQ(enumerated, 61 - hidden);

    CChmBook book(m_tree, m_slot);
    ASSERT_TRUE(book.Open(path));
    // The book lists all 61, chunk 0 included, in the writer's order, and takes title, default
    // topic and page content as for any entry; the upper-case lookup also exercises ASCII folding.
    EXPECT_EQ(Paths(book), writer.LastLayout().directoryOrder);
    EXPECT_EQ(book.m_title, "Hidden title");
    EXPECT_EQ(book.GetDefaultTopic(), "page000.htm");
    const ChmEntry* first = book.FindEntry("/PAGE000.HTM", false);
    ReadBuffer buffer;
    ASSERT_TRUE(book.ReadEntry(first, buffer, false));
    EXPECT_EQ(Bytes(buffer), "page 0");
}

TEST_F(ChmBookTest, EveryDirectoryEntryIsListedOnceInDirectoryOrder) {
    // Both layouts must give each of the 40 paths exactly once: no chunk dropped and no entry
    // counted twice.
    for (const bool quirk : {false, true}) {
        SCOPED_TRACE(quirk);
        CChmWriter writer;
        writer.SetChunkSize(256);
        writer.NameChunkOneAsFirst(quirk);
        for (int i = 0; i < 40; ++i)
            writer.AddFile("/dir/entry" + QByteArray::number(i) + ".htm", "x");
        auto book = OpenBook(writer);
        const QList<QByteArray> paths = Paths(*book);
        EXPECT_EQ(paths, writer.LastLayout().directoryOrder);
        EXPECT_EQ(QSet<QByteArray>(paths.begin(), paths.end()).size(), 40);
    }
}

// --- The real book that shows the fault ---------------------------------------------------

TEST_F(ChmBookTest, LclBookOpensWithEveryEntryTitleAndDefaultTopic) {
    // QUILLON_LCL_CHM is a path fixed at build time; without that file the test has nothing to
    // check.
    if (!QFile::exists(QUILLON_LCL_CHM))
        GTEST_SKIP() << "lazarus-doc-2.2 is not installed";
    CChmBook book(m_tree, m_slot);
    ASSERT_TRUE(book.Open(QStringLiteral(QUILLON_LCL_CHM)));

    // Figures of that one installed book: entry count, title with its quotes, default topic, code
    // page and, further down, item count.
    EXPECT_EQ(book.Entries().size(), 20326u);
    EXPECT_EQ(book.m_title, "\"(LCL) Lazarus Component Library\"");
    EXPECT_EQ(book.GetDefaultTopic(), "index.html");
    EXPECT_EQ(book.CodePage().Name(), "CP1252");
    // The first listing chunk, which CHMLib's enumeration skips, comes first.
    EXPECT_EQ(book.Entries().front().path, "/");
    ASSERT_NE(book.m_systemEntry, nullptr);
    EXPECT_EQ(book.m_systemEntry->path, "/#SYSTEM");
    EXPECT_NE(book.FindEntry("/$FIftiMain", false), nullptr);
    QSet<QByteArray> unique;
    for (const ChmEntry& entry : book.Entries())
        unique.insert(entry.path);
    // Equal to the entry count, so no path is listed twice.
    EXPECT_EQ(unique.size(), 20326);

    // A topic from the hidden chunk reads in full.
    const ChmEntry* topic = book.FindEntry("/ACTNLIST/TACTION.HTML", false);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->path, "/actnlist/taction.html");
    ReadBuffer buffer;
    ASSERT_TRUE(book.ReadEntry(topic, buffer, true));
    // One more than the entry's length because a terminating zero was asked for.
    EXPECT_EQ(buffer.size, qsizetype(topic->length) + 1);
    EXPECT_TRUE(Bytes(buffer).contains("TAction"));

    ASSERT_TRUE(book.m_hasContents);
    ASSERT_TRUE(m_slot);
    EXPECT_EQ(m_slot->size(), 3193u);
    EXPECT_EQ(m_tree.tree.Count(), 3193);
    EXPECT_TRUE(book.m_styleSheetsExtracted);
    // A book of this size must open with no out-of-memory report to the services.
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
}

// --- Reading entries ----------------------------------------------------------------------

TEST_F(ChmBookTest, ReadEntryReturnsTheBytesWithOrWithoutATerminatingZero) {
    CChmWriter writer;
    writer.AddFile("/page.htm", "<html>body</html>");
    writer.AddFile("/empty.htm", "");
    auto book = OpenBook(writer);
    const ChmEntry* page = book->FindEntry("/page.htm", false);
    const ChmEntry* empty = book->FindEntry("/empty.htm", false);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(empty, nullptr);

    ReadBuffer plain;
    ASSERT_TRUE(book->ReadEntry(page, plain, false));
    EXPECT_EQ(Bytes(plain), "<html>body</html>");

    ReadBuffer terminated;
    ASSERT_TRUE(book->ReadEntry(page, terminated, true));
    // 17 bytes of text plus the requested zero.
    EXPECT_EQ(terminated.size, 18);
    EXPECT_EQ(terminated.data[17], '\0');
    EXPECT_EQ(QByteArray(terminated.data.get()), "<html>body</html>");

    // An empty entry is an empty page, not a failure.
    ReadBuffer nothing;
    ASSERT_TRUE(book->ReadEntry(empty, nothing, false));
    EXPECT_EQ(nothing.size, 0);
    ReadBuffer emptyText;
    ASSERT_TRUE(book->ReadEntry(empty, emptyText, true));
    ASSERT_EQ(emptyText.size, 1);
    EXPECT_EQ(emptyText.data[0], '\0');

    ReadBuffer untouched;
    // A null entry fails and leaves the buffer as constructed: no data, size zero.
    EXPECT_FALSE(book->ReadEntry(nullptr, untouched, true));
    EXPECT_EQ(untouched.data, nullptr);
    EXPECT_EQ(untouched.size, 0);
}

TEST_F(ChmBookTest, AnEntryClaimingMoreThanItsSectionHoldsFailsWithoutAllocating) {
    CChmWriter writer;
    writer.SortedDirectory(false);
    writer.AddFile("/before.htm", "before");
    // 0xC0000000 declares 3 GiB with four bytes stored, and 64 KiB reaches past the file's end;
    // the raw entries below name a missing section and an unknown section number.
    writer.AddFileWithDeclaredLength("/huge.htm", "tiny", 0xC0000000u);
    writer.AddFileWithDeclaredLength("/past-end.htm", "tiny", 64 * 1024);
    // No compressed section exists in this archive.
    writer.AddRawEntry({"/packed.htm", 1, 0, 100});
    writer.AddRawEntry({"/odd-space.htm", 7, 0, 0x80000000u});
    writer.AddFile("/after.htm", "after");
    auto book = OpenBook(writer);

    // Each fails with no buffer made and no out-of-memory report, so the sizes are checked before
    // allocating; "/after.htm" still reads, so a refused entry leaves the book usable.
    for (const char* name : {"/huge.htm", "/past-end.htm", "/packed.htm", "/odd-space.htm"}) {
        SCOPED_TRACE(name);
        const ChmEntry* entry = book->FindEntry(QString::fromLatin1(name), false);
        ASSERT_NE(entry, nullptr);
        ReadBuffer buffer;
        EXPECT_FALSE(book->ReadEntry(entry, buffer, true));
        EXPECT_EQ(buffer.data, nullptr);
    }
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);

    ReadBuffer after;
    ASSERT_TRUE(book->ReadEntry(book->FindEntry("/after.htm", false), after, false));
    EXPECT_EQ(Bytes(after), "after");
}

TEST_F(ChmBookTest, TheResetTableBoundsTheCompressedSection) {
    // A reset table whose uncompressed length of 1000 bounds section 1's content.
    QByteArray table;
    AppendLe32(table, 2);      // version
    AppendLe32(table, 1);      // blocks
    AppendLe32(table, 8);      // entry size
    AppendLe32(table, 0x28);   // table offset
    AppendLe64(table, 1000);   // uncompressed length
    AppendLe64(table, 600);    // compressed length
    AppendLe64(table, 0x8000); // block length
    AppendLe64(table, 0);      // the one block
    QByteArray control;
    AppendLe32(control, 6);
    control.append("LZXC");
    for (const uint32_t field : {2u, 2u, 2u, 1u, 0u}) // version, reset, window, per reset
        AppendLe32(control, field);
    CChmWriter writer;
    writer.AddFile("::DataSpace/Storage/MSCompressed/Transform/"
                   "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable",
                   table);
    writer.AddFile("::DataSpace/Storage/MSCompressed/ControlData", control);
    writer.AddFile("::DataSpace/Storage/MSCompressed/Content", QByteArray(600, '\0'));
    // 900 + 100 = 1000 ends exactly at the section's end; 900 + 101 = 1001 lies one byte beyond
    // it.
    writer.AddRawEntry({"/inside.htm", 1, 900, 100});
    writer.AddRawEntry({"/across.htm", 1, 900, 101});
    auto book = OpenBook(writer);

    // Inside the section: a buffer is made, though the compressed content is no LZX data.
    ReadBuffer inside;
    // The buffer is made before decompressing, which then fails on the zero-filled content, so a
    // non-null buffer shows that the bound check passed.
    EXPECT_FALSE(book->ReadEntry(book->FindEntry("/inside.htm", false), inside, false));
    EXPECT_NE(inside.data, nullptr);
    // One byte past the section's end: refused before anything is allocated.
    ReadBuffer across;
    EXPECT_FALSE(book->ReadEntry(book->FindEntry("/across.htm", false), across, false));
    EXPECT_EQ(across.data, nullptr);
}

// --- System file --------------------------------------------------------------------------

struct SystemCase {
    const char* name;
    QByteArray system;
    QString title;
    QString defaultTopic;
};

// Derives from the fixture so each case can use OpenBook and the shared services folder.
class SystemFileTest : public ChmBookTest, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SystemFileTest, TitleAndDefaultTopic) {
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", GetParam().system);
    writer.AddFile("/index.htm", "x");
    auto book = OpenBook(writer);
    EXPECT_EQ(book->m_title, GetParam().title);
    EXPECT_EQ(book->GetDefaultTopic(), GetParam().defaultTopic);
}

// Record 3 sets the title and record 2 the default topic, and a later record replaces an earlier
// one. A record longer than 255 bytes is stepped over by its length, and text stops at its first
// zero or at the record's end. A record whose length runs past the file's end, or whose header is
// cut, stops the parse and keeps what was read. An empty or missing title becomes the application
// name, and codes other than 2 and 3 set neither.
INSTANTIATE_TEST_SUITE_P(
    Records, SystemFileTest,
    ::testing::Values(
        SystemCase{"Plain", CSystemFileBuilder().AddText(2, "index.htm").AddText(3, "T").Bytes(),
                   "T", "index.htm"},
        SystemCase{"LaterTitleWins",
                   CSystemFileBuilder().AddText(3, "First").AddText(3, "Second").Bytes(), "Second",
                   ""},
        SystemCase{"RecordPast255BytesIsSteppedOver",
                   CSystemFileBuilder()
                       .Add(13, QByteArray(300, 'z'))
                       .AddText(3, "After long")
                       .AddText(2, "b.htm")
                       .Bytes(),
                   "After long", "b.htm"},
        SystemCase{"TextEndsAtFirstZero",
                   CSystemFileBuilder().Add(3, QByteArray("Name\0junk", 9)).Bytes(), "Name", ""},
        SystemCase{"TextWithoutZero", CSystemFileBuilder().Add(3, "NoZero").Bytes(), "NoZero", ""},
        SystemCase{"TruncatedRecordStops",
                   CSystemFileBuilder()
                       .AddText(3, "Kept")
                       .AddWithLength(3, 200, QByteArray("Cut\0", 4))
                       .Bytes(),
                   "Kept", ""},
        SystemCase{
            "CutRecordHeaderStops",
            CSystemFileBuilder().AddText(2, "a.htm").AddRaw(QByteArray("\x03\x00", 2)).Bytes(),
            "Quillon", "a.htm"},
        SystemCase{"EmptyTitleBecomesApplicationName",
                   CSystemFileBuilder().AddText(3, "").AddText(2, "x.htm").Bytes(), "Quillon",
                   "x.htm"},
        SystemCase{"VersionOnly", CSystemFileBuilder().Bytes(), "Quillon", ""},
        SystemCase{"ZeroLengthSystemFile", QByteArray(), "Quillon", ""},
        SystemCase{"OtherCodesSkipped",
                   CSystemFileBuilder().AddText(0, "c.hhc").AddText(9, "Compiler").Bytes(),
                   "Quillon", ""}),
    CaseName());

TEST_F(ChmBookTest, BookWithoutSystemFileTakesTheApplicationName) {
    CChmWriter writer;
    // Lower-case "/#system" is not the system file, so its title is ignored and the defaults
    // apply.
    writer.AddFile("/#system", CSystemFileBuilder().AddText(3, "Not the system file").Bytes());
    writer.AddFile("/index.htm", "x");
    auto book = OpenBook(writer);
    EXPECT_EQ(book->m_systemEntry, nullptr);
    EXPECT_EQ(book->m_title, "Quillon");
    EXPECT_EQ(book->GetDefaultTopic(), "");
}

TEST_F(ChmBookTest, LanguageRecordChoosesTheCodePageOfTitlesAndContents) {
    // "Книга" and "Глава" in Windows-1251.
    const QByteArray title("\xCA\xED\xE8\xE3\xE0");
    const QByteArray chapter("\xC3\xEB\xE0\xE2\xE0");
    CChmWriter writer;
    // LCID 0x419 selects CP1251, which then decodes the title, the contents text and the entry
    // name.
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, title).AddLcid(0x419).Bytes());
    writer.AddFile("/toc.hhc",
                   "<UL><LI><OBJECT><param name=\"Name\" value=\"" + chapter + "\"></OBJECT></UL>");
    writer.AddFile("/" + chapter + ".htm", "x");
    auto book = OpenBook(writer);

    EXPECT_EQ(book->CodePage().Name(), "CP1251");
    EXPECT_EQ(book->m_title, QString::fromUtf8("Книга"));
    ASSERT_TRUE(m_slot);
    ASSERT_EQ(m_slot->size(), 1u);
    EXPECT_EQ(m_tree.tree.GetItem(m_slot->front())->text, QString::fromUtf8("Глава"));
    const ChmEntry* page = book->FindEntry(QString::fromUtf8("/глава.htm"), false);
    EXPECT_EQ(page, nullptr); // ASCII letters only are folded
    // Only the ASCII extension differs in case from the stored name, so this lookup succeeds.
    page = book->FindEntry(QString::fromUtf8("/Глава.HTM"), false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->path, "/" + chapter + ".htm");
}

TEST_F(ChmBookTest, WithoutLanguageRecordTextIsWindows1252) {
    CChmWriter writer;
    // With no LCID record the book falls back to CP1252, including for bytes above 0x7F.
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "Caf\xE9 \x80").Bytes());
    auto book = OpenBook(writer);
    EXPECT_EQ(book->CodePage().Name(), "CP1252");
    EXPECT_EQ(book->m_title, QString::fromUtf8("Café €"));
}

// --- Contents -----------------------------------------------------------------------------

TEST_F(ChmBookTest, ContentsThatFailToParseLeaveNoItemsAndAnEmptyList) {
    // The two items' closing tags differ in case. The book reports no contents, adds no tree
    // items, and still sets an empty item list, which its destruction resets.
    CChmWriter writer;
    writer.AddFile("/toc.hhc", "<UL><LI><OBJECT><param name=\"Name\" value=\"One\"></OBJECT>"
                               "<LI><OBJECT><param name=\"Name\" value=\"Two\"></object></UL>");
    auto book = OpenBook(writer);
    EXPECT_FALSE(book->m_hasContents);
    EXPECT_EQ(m_tree.tree.Count(), 0);
    ASSERT_TRUE(m_slot);
    EXPECT_TRUE(m_slot->empty());

    book.reset();
    EXPECT_FALSE(m_slot);
}

TEST_F(ChmBookTest, UnreadableContentsStillCreateTheItemList) {
    CChmWriter writer;
    // The declared 1 GiB cannot be read: the contents entry is still found, but the list stays
    // empty.
    writer.AddFileWithDeclaredLength("/toc.hhc", "<UL></UL>", 1u << 30);
    auto book = OpenBook(writer);
    EXPECT_FALSE(book->m_hasContents);
    EXPECT_NE(book->m_contentsEntry, nullptr);
    ASSERT_TRUE(m_slot);
    EXPECT_TRUE(m_slot->empty());
}

TEST_F(ChmBookTest, ContentsWithoutListAreNoContents) {
    CChmWriter writer;
    // A file with no list counts as no contents even though the entry exists.
    writer.AddFile("/toc.hhc", "<html>no list</html>");
    auto book = OpenBook(writer);
    EXPECT_FALSE(book->m_hasContents);
    ASSERT_TRUE(m_slot);
    book.reset();
    EXPECT_EQ(m_tree.removeAllCalls, 1); // only Open's own clean-up; Close skips a book without
}

// --- Finding entries ----------------------------------------------------------------------

TEST_F(ChmBookTest, FindEntryByPathAndByBaseName) {
    CChmWriter writer;
    writer.SortedDirectory(false);
    // Directory order: "/Same.htm/" and "/zero.htm", both of length 0, then "/b/Same.HTM",
    // "/a/same.htm", "/NoSlash.htm", and a raw "plain.htm" with no leading slash.
    writer.AddDirectory("/Same.htm/");
    writer.AddFile("/zero.htm", "");
    writer.AddFile("/b/Same.HTM", "b");
    writer.AddFile("/a/same.htm", "a");
    writer.AddFile("/NoSlash.htm", "n");
    writer.AddRawEntry({"plain.htm", 0, 0, 1});
    auto book = OpenBook(writer);
    const auto path = [&](const QString& name, bool byBaseName) -> QByteArray {
        const ChmEntry* entry = book->FindEntry(name, byBaseName);
        return entry ? entry->path : QByteArray("(none)");
    };

    // By path, the whole path is compared with ASCII case folded: nothing matches without the
    // slash or on a prefix.
    EXPECT_EQ(path("/A/SAME.HTM", false), "/a/same.htm");
    EXPECT_EQ(path("/b/same.htm", false), "/b/Same.HTM");
    EXPECT_EQ(path("same.htm", false), "(none)");
    EXPECT_EQ(path("/a/same.ht", false), "(none)");
    // First in list order among entries of non-zero length.
    EXPECT_EQ(path("same.htm", true), "/b/Same.HTM");
    EXPECT_EQ(path("NOSLASH.HTM", true), "/NoSlash.htm");
    EXPECT_EQ(path("plain.htm", true), "plain.htm");
    // Zero-length entries are compared by their whole path even by base name.
    EXPECT_EQ(path("zero.htm", true), "(none)");
    EXPECT_EQ(path("/ZERO.htm", true), "/zero.htm");
    EXPECT_EQ(path("/zero.htm", false), "/zero.htm");
    EXPECT_EQ(path("/same.htm/", false), "/Same.htm/");
    EXPECT_EQ(path("", true), "(none)");
}

// --- Style sheets -------------------------------------------------------------------------

TEST_F(ChmBookTest, StyleSheetsAreCopiedFlatAndTheLaterOfTwoNamesakesWins) {
    CChmWriter writer;
    writer.SortedDirectory(false);
    // Copies go flat into the services folder, so the two "style.css" files collide and the later
    // one's content remains.
    writer.AddFile("/one/style.css", "body { color: red }");
    writer.AddFile("/print.css", "@media print {}");
    writer.AddFile("/two/style.css", "body { color: blue }");
    writer.AddFile("/empty.css", "");
    auto book = OpenBook(writer);

    EXPECT_TRUE(book->m_styleSheetsExtracted);
    EXPECT_EQ(m_services.FileNames(),
              QStringList({"book.chm", "empty.css", "print.css", "style.css"}));
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("style.css")), "body { color: blue }");
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("print.css")), "@media print {}");
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("empty.css")), "");

    // Removal deletes each copy and clears the flag; extracting again rewrites them.
    book->RemoveStyleSheets();
    EXPECT_FALSE(book->m_styleSheetsExtracted);
    EXPECT_EQ(m_services.FileNames(), QStringList({"book.chm"}));

    book->ExtractStyleSheets();
    EXPECT_TRUE(book->m_styleSheetsExtracted);
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("style.css")), "body { color: blue }");

    // Destroying a book whose copies are extracted deletes them, leaving only the archive.
    book.reset();
    EXPECT_EQ(m_services.FileNames(), QStringList({"book.chm"}));
}

TEST_F(ChmBookTest, UnreadableStyleSheetIsWrittenEmpty) {
    CChmWriter writer;
    // Declares 1 GiB: the copy is still created, empty, and extraction still counts as done.
    writer.AddFileWithDeclaredLength("/broken.css", "x", 1u << 30);
    auto book = OpenBook(writer);
    EXPECT_TRUE(book->m_styleSheetsExtracted);
    ASSERT_TRUE(QFile::exists(m_services.FilePath("broken.css")));
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("broken.css")), "");
}

TEST_F(ChmBookTest, RemovedCopiesAreNotDeletedAgainOnClose) {
    CChmWriter writer;
    writer.AddFile("/s.css", "s");
    auto book = OpenBook(writer);
    book->RemoveStyleSheets();
    // A file of that name written by someone else afterwards is not the book's to delete.
    ASSERT_TRUE(FileSystem().WriteFile(m_services.FilePath("s.css"), "other", 5) == kFileOk);
    book.reset();
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("s.css")), "other");
}

// Fails the creation of one file name, passes everything else to the real layer.
class CFailingWrites final : public CForwardingFileSystem {
public:
    explicit CFailingWrites(QString failName) : m_failName(std::move(failName)) {}

    // Records the base name of every deletion, so a test can show that none happened.
    EFileError DeleteFile(const QString& p) override {
        deleted.append(p.section('/', -1));
        return CForwardingFileSystem::DeleteFile(p);
    }
    EFileError WriteFile(const QString& p, const char* d, qsizetype s) override {
        // Matching on "/" plus the name fails exactly that file in any folder, not a longer name
        // that merely ends the same.
        if (p.endsWith('/' + m_failName))
            return kFileAccessDenied;
        return CForwardingFileSystem::WriteFile(p, d, s);
    }

    QStringList deleted;

private:
    QString m_failName;
};

TEST_F(ChmBookTest, ExtractionStopsAtTheFirstCopyThatCannotBeCreated) {
    CChmWriter writer;
    writer.SortedDirectory(false);
    writer.AddFile("/a.css", "a");
    writer.AddFile("/b.css", "b");
    writer.AddFile("/c.css", "c");
    const QString path = Write(writer);
    // While failing is in scope, writes of b.css are refused, as the folder listing below shows.
    CFailingWrites failing(QStringLiteral("b.css"));
    {
        CChmBook book(m_tree, m_slot);
        ASSERT_TRUE(book.Open(path));
        EXPECT_FALSE(book.m_styleSheetsExtracted);
        // a.css was written, b.css refused and c.css never tried, and the flag stays false.
        EXPECT_EQ(m_services.FileNames(), QStringList({"a.css", "book.chm"}));
    }
    // Not extracted: nothing is deleted on close, not even the one copy written.
    EXPECT_TRUE(failing.deleted.isEmpty());
}

// --- Opening failures and closing ---------------------------------------------------------

TEST_F(ChmBookTest, FilesThatAreNoArchiveDoNotOpen) {
    const QString notChm = m_services.FilePath("text.chm");
    ASSERT_EQ(FileSystem().WriteFile(notChm, "This is plain text, not an archive.", 35), kFileOk);
    // A file that is no archive, a missing file and a folder all fail to open.
    for (const QString& path :
         {notChm, m_services.FilePath("missing.chm"), m_services.TempFolder()}) {
        SCOPED_TRACE(path.toStdString());
        {
            CChmBook book(m_tree, m_slot);
            EXPECT_FALSE(book.Open(path));
            EXPECT_EQ(book.m_archive, nullptr);
            EXPECT_TRUE(book.Entries().empty());
            // A failed open leaves the title empty rather than using the application-name default.
            EXPECT_EQ(book.m_title, "");
            EXPECT_EQ(book.FindEntry("/x", false), nullptr);
            EXPECT_FALSE(book.m_closed);
            book.Close(); // as destruction does
            EXPECT_TRUE(book.m_closed);
        }
        // A failed open touched neither the tree nor the slot, and its close leaves both alone.
        EXPECT_EQ(m_tree.removeAllCalls, 0);
        EXPECT_FALSE(m_slot);
    }
}

TEST_F(ChmBookTest, CloseReleasesEverythingOnceAndMarksTheBookClosed) {
    CChmWriter writer;
    writer.AddFile("/toc.hhc", kSitemap);
    writer.AddFile("/s.css", "s");
    auto book = OpenBook(writer);
    ASSERT_EQ(m_tree.tree.Count(), 1);
    // Close drops the archive handle, entries and style sheets, removes the tree items once,
    // resets the slot and deletes the copies.
    book->Close();
    EXPECT_TRUE(book->m_closed);
    EXPECT_EQ(book->m_archive, nullptr);
    EXPECT_TRUE(book->Entries().empty());
    EXPECT_TRUE(book->m_styleSheets.empty());
    EXPECT_EQ(book->FindEntry("/s.css", false), nullptr);
    EXPECT_EQ(m_tree.removeAllCalls, 1);
    EXPECT_EQ(m_tree.tree.Count(), 0);
    EXPECT_FALSE(m_slot);
    EXPECT_EQ(m_services.FileNames(), QStringList({"book.chm"}));
    book.reset(); // destruction does not close again
    EXPECT_EQ(m_tree.removeAllCalls, 1);
}

// --- Damaged archives ---------------------------------------------------------------------

TEST_F(ChmBookTest, ListingChunksLinkedInACircleAreRefused) {
    CChmWriter writer;
    writer.SetChunkSize(256);
    for (int i = 0; i < 40; ++i)
        writer.AddFile("/entry" + QByteArray::number(i).rightJustified(2, '0') + ".htm", "x");
    QByteArray file = writer.Build();
    const int chunks = writer.LastLayout().listingChunks;
    ASSERT_GE(chunks, 2);
    // The last listing chunk names the first as its successor.
    const qsizetype directoryOffset = qFromLittleEndian<qint32>(file.constData() + 72);
    const qsizetype last = directoryOffset + 0x54 + qsizetype(chunks - 1) * 256;
    ASSERT_EQ(file.mid(last, 4), "PMGL");
    qToLittleEndian<qint32>(0, file.data() + last + 16);
    const QString path = m_services.FilePath("circle.chm");
    ASSERT_EQ(FileSystem().WriteFile(path, file.constData(), file.size()), kFileOk);

    // CHMLib would enumerate such a chain for ever, or as long as a bound lets it.
    CChmBook book(m_tree, m_slot);
    // Open must fail on the loop and leave no entries.
    EXPECT_FALSE(book.Open(path));
    EXPECT_TRUE(book.Entries().empty());
}

TEST_F(ChmBookTest, ADirectoryChunkLargerThanTheDirectoryIsNotOpened) {
    CChmWriter writer;
    writer.AddFile("/a.htm", "a");
    QByteArray file = writer.Build();
    ASSERT_FALSE(file.isEmpty());
    const qsizetype directoryOffset = qFromLittleEndian<qint32>(file.constData() + 72);
    // Taken from byte 80, the directory length that the second chunk size exceeds by one.
    const quint32 directoryLength = qFromLittleEndian<quint32>(file.constData() + 80);
    const QString path = m_services.FilePath("giant-chunks.chm");
    // The chunk size field of the directory header: a few gigabytes, then one byte too many.
    for (const quint32 chunkSize : {0xC0000000u, directoryLength + 1}) {
        // The same buffer is patched twice; the second size overwrites the first in place.
        qToLittleEndian<quint32>(chunkSize, file.data() + directoryOffset + 16);
        ASSERT_EQ(FileSystem().WriteFile(path, file.constData(), file.size()), kFileOk);
        CChmBook book(m_tree, m_slot);
        // Both sizes, three gigabytes and one byte more than the directory, must make Open fail.
        EXPECT_FALSE(book.Open(path)) << chunkSize;
        EXPECT_TRUE(book.Entries().empty());
    }
}

TEST_F(ChmBookTest, DamagedDirectoriesNeverCrash) {
    CChmWriter writer;
    writer.SetChunkSize(256);
    writer.NameChunkOneAsFirst(true);
    writer.AddFile("/#SYSTEM", CSystemFileBuilder().AddText(3, "T").Bytes());
    writer.AddFile("/toc.hhc", kSitemap);
    for (int i = 0; i < 20; ++i)
        writer.AddFile("/e" + QByteArray::number(i) + ".htm", "x");
    writer.AddFile("/s.css", "s");
    const QByteArray good = writer.Build();
    ASSERT_FALSE(good.isEmpty());
    const qsizetype directoryEnd = qsizetype(writer.LastLayout().contentOffset);
    const QString path = m_services.FilePath("damaged.chm");
    const qsizetype directoryOffset = qFromLittleEndian<qint32>(good.constData() + 72);

    // Every byte of the headers and a spread of the directory's, set to values that break sizes,
    // counts and chunk links; also the file cut short at those places.
    for (qsizetype at = 0; at < directoryEnd; at += at < directoryOffset + 0x54 ? 1 : 29) {
        for (const char value : {'\xFF', '\x80'}) {
            QByteArray damaged = good;
            damaged[at] = value;
            ASSERT_EQ(FileSystem().WriteFile(path, damaged.constData(), damaged.size()), kFileOk);
            CChmBook book(m_tree, m_slot);
            // Only the absence of crashes and of out-of-memory reports is checked; whether Open or
            // ReadEntry succeeds is left open.
            if (book.Open(path)) {
                for (const ChmEntry& entry : book.Entries()) {
                    ReadBuffer buffer;
                    book.ReadEntry(&entry, buffer, true);
                }
            }
        }
        // Then the undamaged file cut to at bytes, which at zero is an empty file.
        ASSERT_EQ(FileSystem().WriteFile(path, good.constData(), at), kFileOk);
        CChmBook cut(m_tree, m_slot);
        cut.Open(path);
    }
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
}

} // namespace

namespace {

// --- Books compiled by chmcmd: LZX content, several listing chunks ------------------------

TEST_F(ChmBookTest, ChmcmdBookListsAndReadsEveryFile) {
    // Needs the external compiler that CChmcmdBook runs to build the book from these sources.
    if (!CChmcmdBook::Available())
        GTEST_SKIP() << "chmcmd is not installed";
    CChmcmdBook source;
    // 300 numbered pages spread the directory over several listing chunks.
    source.AddNumberedPages(QStringLiteral("pages"), 300);
    source.files[QStringLiteral("index.htm")] = "<html><body>Start</body></html>";
    source.files[QStringLiteral("css/look.css")] = "body { margin: 0 }";
    source.contents = "<UL><LI><OBJECT type=\"text/sitemap\">"
                      "<param name=\"Name\" value=\"Start\"><param name=\"Local\" "
                      "value=\"index.htm\"></OBJECT></UL>";
    source.title = "Compiled \xC4ra";
    source.defaultTopic = "index.htm";
    // 0x407 gives CP1252, asserted below, so the title's byte above 0x7F decodes through that code
    // page.
    source.lcid = 0x407;
    const QString path = source.Build();
    ASSERT_FALSE(path.isEmpty()) << source.Output().toStdString();
    // chmcmd names listing chunk 1 as the first here, hiding chunk 0 from CHMLib's enumeration.
    ArchiveLayout layout;
    ReadArchiveLayout(path, layout);
    // A non-empty leadingEntries confirms that this build has entries ahead of the named first
    // chunk.
    EXPECT_FALSE(layout.leadingEntries.empty());

    CChmBook book(m_tree, m_slot);
    ASSERT_TRUE(book.Open(path));
    EXPECT_EQ(book.m_title, QString::fromUtf8("Compiled Ära"));
    EXPECT_EQ(book.GetDefaultTopic(), "index.htm");
    EXPECT_EQ(book.CodePage().Name(), "CP1252");
    ASSERT_NE(book.m_systemEntry, nullptr);
    ASSERT_TRUE(book.m_hasContents);
    ASSERT_TRUE(m_slot);
    EXPECT_EQ(m_slot->size(), 1u);
    // The style sheet from css/ is copied flat as look.css.
    EXPECT_EQ(ReadFileBytes(m_services.FilePath("look.css")), "body { margin: 0 }");

    QSet<QByteArray> listed;
    for (const ChmEntry& entry : book.Entries())
        listed.insert(entry.path);
    EXPECT_EQ(listed.size(), qsizetype(book.Entries().size()));
    for (auto file = source.files.cbegin(); file != source.files.cend(); ++file) {
        SCOPED_TRACE(file.key().toStdString());
        const ChmEntry* entry = book.FindEntry('/' + file.key(), false);
        ASSERT_NE(entry, nullptr);
        // Section 1: every file is read through the compressed section and must match its source
        // bytes.
        EXPECT_EQ(entry->space, 1);
        ReadBuffer buffer;
        ASSERT_TRUE(book.ReadEntry(entry, buffer, false));
        EXPECT_EQ(Bytes(buffer), file.value());
    }
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
}

} // namespace
