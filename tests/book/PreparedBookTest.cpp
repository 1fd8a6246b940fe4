#include "book/PreparedBook.h"
#include "book/ArchiveDirectory.h"
#include "book/ChmBook.h"
#include "book/ContentsModel.h"
#include "book/MemoryContentsTree.h"
#include "support/CaseNames.h"
#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>

namespace {

// A book with what the open works on: a system file in a code page other than the default, a
// nested contents with pictures, paths and text beyond ASCII, and two style sheets.
QString WriteRichBook(const QString& folder) {
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", CSystemFileBuilder()
                                   .AddLcid(0x0419) // Russian: Windows-1251
                                   .AddText(2, "intro.htm")
                                   .AddText(3, "\xca\xed\xe8\xe3\xe0") // "Книга"
                                   .Bytes());
    writer.AddFile("/toc.hhc",
                   "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Part\">"
                   "<param name=\"ImageNumber\" value=\"3\"></OBJECT>"
                   "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                   "value=\"\xc3\xeb\xe0\xe2\xe0\"><param name=\"Local\" value=\"intro.htm\">"
                   "</OBJECT><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                   "value=\"Two &amp; more\"><param name=\"Local\" value=\"sub/two.htm#x\">"
                   "</OBJECT></UL>"
                   "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Last\">"
                   "<param name=\"Local\" value=\"last.htm\"></OBJECT></UL>");
    writer.AddFile("/intro.htm", "<html>intro</html>");
    writer.AddFile("/sub/two.htm", "<html>two</html>");
    writer.AddFile("/last.htm", "<html>last</html>");
    writer.AddFile("/a.css", "body { color: red }");
    writer.AddFile("/sub/b.css", "p { margin: 0 }");
    const QString path = folder + "/rich.chm";
    return writer.WriteTo(path) ? path : QString();
}

QString WriteJunk(const QString& folder) {
    const QString path = folder + "/junk.chm";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("not a book at all") < 0)
        return QString();
    return path;
}

// A sitemap of a few hundred kilobytes that compresses poorly: three levels, names and paths
// from a pseudo-random sequence.
QByteArray LargeSitemap() {
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const auto item = [&next](int i) {
        const QByteArray name = QByteArray::number(next(), 36) + " " + QByteArray::number(i) + " " +
                                QByteArray::number(next(), 36);
        return "<LI> <OBJECT type=\"text/sitemap\">\n\t<param name=\"Name\" value=\"" + name +
               "\">\n\t<param name=\"Local\" value=\"p/" + QByteArray::number(next(), 16) +
               ".htm\">\n\t</OBJECT>\n";
    };
    QByteArray text = "<HTML><BODY><OBJECT type=\"text/site properties\"></OBJECT>\n<UL>\n";
    int i = 0;
    for (int a = 0; a < 20; ++a) {
        text += item(i++) + "<UL>\n";
        for (int b = 0; b < 15; ++b) {
            text += item(i++) + "<UL>\n";
            for (int c = 0; c < 12; ++c)
                text += item(i++);
            text += "</UL>\n";
        }
        text += "</UL>\n";
    }
    return text + "</UL>\n</BODY></HTML>\n";
}

// The same compiled by chmcmd: the sitemap spans many compressed blocks. Empty when chmcmd is
// missing or failed.
QString CompileLargeBook(const QString& folder) {
    if (!CChmcmdBook::Available())
        return QString();
    // Compiled once for every row that needs it.
    static CChmcmdBook book;
    static const QString path = [] {
        book.files["index.htm"] = "<html><body>start</body></html>";
        book.contents = LargeSitemap();
        book.title = "Large";
        book.defaultTopic = "index.htm";
        return book.Build();
    }();
    if (path.isEmpty())
        return QString();
    const QString copy = folder + "/large.chm";
    return QFile::copy(path, copy) ? copy : QString();
}

// The large book with bytes of its compressed section overwritten part of the way into it.
QString DamageHalfWay(const QString& folder) {
    const QString path = CompileLargeBook(folder);
    if (path.isEmpty())
        return path;
    ArchiveLayout layout;
    ReadArchiveLayout(path, layout);
    ChmObject content;
    {
        CMemoryContentsTree tree;
        std::unique_ptr<TocItemList> slot;
        CChmBook book(tree, slot);
        if (!book.Open(path) ||
            !book.FindObject("::DataSpace/Storage/MSCompressed/Content", content))
            return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) ||
        !file.seek(qint64(layout.dataOffset + content.start + content.length * 6 / 10)) ||
        file.write(QByteArray(256, '\xff')) != 256)
        return QString();
    return path;
}

const QString kHostile = QStringLiteral(QUILLON_TEST_DATA "/hostile/");

// Everything an open leaves behind that the program can see: the book, its tree, its item list
// and the copies in the temp folder.
struct OpenResult {
    bool opened = false;
    QString title;
    QString defaultTopic;
    bool hasContents = false;
    bool styleSheetsExtracted = false;
    QByteArray codePage;
    QStringList entries;     // "path length space start"
    QStringList styleSheets; // base names
    bool defaultTopicFound = false;
    QStringList items; // "handle parent depth picture text path"
    bool hasItemList = false;
    QList<TocItemHandle> itemList;
    QStringList tempFiles;
};

OpenResult Capture(const CChmBook* book, const CContentsModel& model,
                   const std::unique_ptr<TocItemList>& slot, const CTestServices& services) {
    OpenResult result;
    result.opened = book != nullptr;
    if (book) {
        result.title = book->m_title;
        result.defaultTopic = book->GetDefaultTopic();
        result.hasContents = book->m_hasContents;
        result.styleSheetsExtracted = book->m_styleSheetsExtracted;
        result.codePage = book->CodePage().Name();
        for (const ChmEntry& entry : book->Entries())
            result.entries << QStringLiteral("%1 %2 %3 %4")
                                  .arg(QString::fromUtf8(entry.path))
                                  .arg(entry.length)
                                  .arg(entry.space)
                                  .arg(entry.start);
        for (const StyleSheetRef& sheet : book->m_styleSheets)
            result.styleSheets << QString::fromUtf8(sheet.baseName);
        result.defaultTopicFound = book->FindEntry(book->GetDefaultTopic(), false) != nullptr;
    }
    for (TocItemHandle item = 1; model.IsItem(item); ++item)
        result.items << QStringLiteral("%1 %2 %3 %4 %5 %6")
                            .arg(item)
                            .arg(model.Parent(item))
                            .arg(model.Depth(item))
                            .arg(model.Picture(item))
                            .arg(model.Text(item), QString::fromUtf8(model.Path(item)));
    result.hasItemList = slot != nullptr;
    if (slot)
        result.itemList = QList<TocItemHandle>(slot->begin(), slot->end());
    result.tempFiles = services.FileNames();
    return result;
}

void ExpectSame(const OpenResult& prepared, const OpenResult& plain) {
    EXPECT_EQ(prepared.opened, plain.opened);
    EXPECT_EQ(prepared.title, plain.title);
    EXPECT_EQ(prepared.defaultTopic, plain.defaultTopic);
    EXPECT_EQ(prepared.hasContents, plain.hasContents);
    EXPECT_EQ(prepared.styleSheetsExtracted, plain.styleSheetsExtracted);
    EXPECT_EQ(prepared.codePage, plain.codePage);
    EXPECT_EQ(prepared.entries, plain.entries);
    EXPECT_EQ(prepared.styleSheets, plain.styleSheets);
    EXPECT_EQ(prepared.defaultTopicFound, plain.defaultTopicFound);
    EXPECT_EQ(prepared.items, plain.items);
    EXPECT_EQ(prepared.hasItemList, plain.hasItemList);
    EXPECT_EQ(prepared.itemList, plain.itemList);
    EXPECT_EQ(prepared.tempFiles, plain.tempFiles);
}

// The plain open, as the document makes it without a prepared book.
OpenResult OpenPlainly(const QString& path) {
    CTestServices services;
    CContentsModel model;
    std::unique_ptr<TocItemList> slot;
    CChmBook book(model, slot);
    const bool opened = book.Open(path);
    OpenResult result = Capture(opened ? &book : nullptr, model, slot, services);
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
    return result;
}

struct BookCase {
    const char* name;
    std::function<QString(const QString& folder)> make;
    bool opens;
    bool hasContents; // as the plain open finds
    bool needsChmcmd = false;
};

void PrintTo(const BookCase& row, std::ostream* out) {
    *out << row.name;
}

// How the worker reads the contents: as the program asks for, or alongside the parse on a second
// thread whatever the book's size, in small odd slices that end anywhere in the text.
struct ReadingCase {
    const char* name;
    ContentsReading reading;
};

void PrintTo(const ReadingCase& row, std::ostream* out) {
    *out << row.name;
}

class PreparedBookTest : public ::testing::TestWithParam<std::tuple<BookCase, ReadingCase>> {};

TEST_P(PreparedBookTest, TakenBookEqualsThePlainOpen) {
    const auto& [row, reading] = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = row.make(folder.path());
    if (path.isEmpty() && row.needsChmcmd)
        GTEST_SKIP() << "chmcmd is missing or failed";
    ASSERT_FALSE(path.isEmpty());
    const OpenResult plain = OpenPlainly(path);
    ASSERT_EQ(plain.opened, row.opens);
    ASSERT_EQ(plain.hasContents, row.hasContents);

    CTestServices services;
    CContentsModel model;
    int pending = 0;
    QObject::connect(&model, &CContentsModel::ItemsPending, [&pending] { ++pending; });
    std::unique_ptr<TocItemList> slot;
    std::unique_ptr<CChmBook> book;
    {
        CPreparedBook prepared(path, reading.reading);
        book = prepared.Take(path, model, slot);
    }
    // The worker is gone with the prepared book; what was taken stands on its own.
    const OpenResult taken = Capture(book.get(), model, slot, services);
    ExpectSame(taken, plain);
    EXPECT_EQ(services.OutOfMemoryCalls(), 0);
    // The items reach views as those of a plain open do: one notice that items are waiting.
    EXPECT_EQ(pending, plain.items.isEmpty() ? 0 : 1);

    if (book) {
        // The book now works on the tree and the list it was handed: closing it empties them and
        // removes its style sheet copies.
        book->Close();
        EXPECT_EQ(model.Count(), 0);
        EXPECT_EQ(slot, nullptr);
        EXPECT_EQ(services.FileNames(), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Books, PreparedBookTest,
    ::testing::Combine(
        ::testing::Values(
            BookCase{"richBook", WriteRichBook, true, true},
            BookCase{"sampleBook",
                     [](const QString&) { return QStringLiteral(QUILLON_SAMPLE_BOOK); }, true,
                     true},
            BookCase{"largeCompressedContents", CompileLargeBook, true, true, true},
            BookCase{"contentsDamagedPartWay", DamageHalfWay, true, false, true},
            BookCase{"damagedCompressedSection",
                     [](const QString&) { return kHostile + "resettable-entry-past-section.chm"; },
                     true, false},
            BookCase{
                "damagedControlData",
                [](const QString&) { return kHostile + "controldata-window-size-too-large.chm"; },
                true, false},
            BookCase{"damagedDirectory",
                     [](const QString&) {
                         return kHostile + "directory-chunk-size-below-listing-header.chm";
                     },
                     false, false},
            BookCase{"notABook", WriteJunk, false, false},
            BookCase{"missingFile", [](const QString& folder) { return folder + "/none.chm"; },
                     false, false}),
        ::testing::Values(ReadingCase{"asForLargeBooks", ContentsReading::ForLargeBooks()},
                          ReadingCase{"alongsideIn97ByteSlices", ContentsReading{0, 97}},
                          ReadingCase{"alongsideIn4KBSlices", ContentsReading{0, 4096}})),
    [](const ::testing::TestParamInfo<std::tuple<BookCase, ReadingCase>>& info) {
        return TestName(std::get<0>(info.param).name) + "_" +
               TestName(std::get<1>(info.param).name);
    });

// Every damaged archive of the test data gives the same book, or the same failure, when its
// contents are read alongside the parse as when it is opened plainly.
TEST(PreparedBookHostile, EveryHostileFileOpensAsPlainly) {
    const QStringList files = QDir(kHostile).entryList({"*.chm"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 20);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = kHostile + name;
        const OpenResult plain = OpenPlainly(path);
        CTestServices services;
        CContentsModel model;
        std::unique_ptr<TocItemList> slot;
        std::unique_ptr<CChmBook> book;
        {
            CPreparedBook prepared(path, ContentsReading{0, 97});
            book = prepared.Take(path, model, slot);
        }
        ExpectSame(Capture(book.get(), model, slot, services), plain);
        EXPECT_EQ(services.OutOfMemoryCalls(), 0);
    }
}

class PreparedBookUse : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(m_services.IsValid());
        m_path = WriteRichBook(m_folder.path());
        ASSERT_FALSE(m_path.isEmpty());
    }

    QTemporaryDir m_folder;
    CTestServices m_services;
    QString m_path;
    CContentsModel m_model;
    std::unique_ptr<TocItemList> m_slot;
};

TEST_F(PreparedBookUse, OpenOfAnotherFileIsNotTaken) {
    const QString other = m_folder.filePath("other.chm");
    ASSERT_TRUE(QFile::copy(m_path, other));
    CPreparedBook prepared(m_path);
    EXPECT_TRUE(prepared.IsFor(m_path));
    EXPECT_FALSE(prepared.IsFor(other));
    EXPECT_EQ(prepared.Take(other, m_model, m_slot), nullptr);
    EXPECT_EQ(m_model.Count(), 0);
    EXPECT_EQ(m_slot, nullptr);
    // Still there for its own file.
    EXPECT_NE(prepared.Take(m_path, m_model, m_slot), nullptr);
}

TEST_F(PreparedBookUse, SameFileByAnotherNameOfItsPathIsTaken) {
    const QString relative = QDir::current().relativeFilePath(m_path);
    CPreparedBook prepared(relative);
    EXPECT_NE(prepared.Take(m_path, m_model, m_slot), nullptr);
}

TEST_F(PreparedBookUse, IsTakenOnlyOnce) {
    CPreparedBook prepared(m_path);
    const std::unique_ptr<CChmBook> first = prepared.Take(m_path, m_model, m_slot);
    ASSERT_NE(first, nullptr);
    CContentsModel secondModel;
    std::unique_ptr<TocItemList> secondSlot;
    EXPECT_EQ(prepared.Take(m_path, secondModel, secondSlot), nullptr);
    EXPECT_EQ(secondModel.Count(), 0);
    EXPECT_EQ(m_model.Count(), 4);
}

TEST_F(PreparedBookUse, TreeThatHoldsItemsTakesNothing) {
    const TocItemHandle kept = m_model.AddItem("kept", kTocRoot);
    CPreparedBook prepared(m_path);
    EXPECT_EQ(prepared.Take(m_path, m_model, m_slot), nullptr);
    EXPECT_EQ(m_model.Count(), 1);
    EXPECT_EQ(m_model.Text(kept), "kept");
    EXPECT_EQ(m_slot, nullptr);
}

TEST_F(PreparedBookUse, BookOpenedAheadIsTheOneTaken) {
    CPreparedBook prepared(m_path);
    prepared.Wait();
    // The file is replaced once the worker has opened it: what is taken is the book it opened,
    // not a second open of the file now under that name.
    const QString junk = WriteJunk(m_folder.path());
    ASSERT_TRUE(QFile::remove(m_path));
    ASSERT_TRUE(QFile::rename(junk, m_path));
    const std::unique_ptr<CChmBook> book = prepared.Take(m_path, m_model, m_slot);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->m_title, QString::fromUtf8("Книга"));
    ReadBuffer page;
    EXPECT_TRUE(book->ReadEntry(book->FindEntry("/sub/two.htm", false), page, false));
    EXPECT_EQ(QByteArray(page.data.get(), page.size), "<html>two</html>");
}

TEST_F(PreparedBookUse, WorkerWritesNothingAndAnUntakenBookLeavesNothing) {
    {
        CPreparedBook prepared(m_path);
        prepared.Wait();
        // The style sheets are copied only when the book is taken.
        EXPECT_EQ(m_services.FileNames(), QStringList());
    }
    EXPECT_EQ(m_services.FileNames(), QStringList());
    EXPECT_EQ(m_services.OutOfMemoryCalls(), 0);
    // The taken book copies them as the open does.
    CPreparedBook prepared(m_path);
    const std::unique_ptr<CChmBook> book = prepared.Take(m_path, m_model, m_slot);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(m_services.FileNames(), (QStringList{"a.css", "b.css"}));
}

} // namespace
