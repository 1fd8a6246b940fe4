// Books in other languages: entry names stored in UTF-8 (as the archive format has them) or in the
// book's code page (as some compilers wrote them), with sitemap, system file and style sheets in
// the code page.

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "support/CaseNames.h"
#include "support/ChmWriter.h"
#include "support/TestServices.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One book per row: the LCID written to the header and to #SYSTEM must make the book pick
// codePage, and namesInCodePage picks how entry names are stored, while sitemap and system-file
// text use the code page either way.
struct NamesRow {
    const char* name;
    uint32_t lcid;
    const char* codePage;
    bool namesInCodePage; // the archive stores its names in the code page, not in UTF-8
    const char16_t* title;
    // Topic paths as wide text; every one is listed in the contents.
    std::vector<const char16_t*> topics;
    const char16_t* styleSheet; // its base name becomes the copy's file name
};

// Gives gtest the row's short name to print instead of dumping its fields.
void PrintTo(const NamesRow& row, std::ostream* os) {
    *os << row.name;
}

class BookNamesTest : public ::testing::TestWithParam<NamesRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        const NamesRow& row = GetParam();
        // CCodePage must recognise the row's name, or every later comparison would go through the
        // wrong conversion.
        CCodePage codePage(row.codePage);
        ASSERT_EQ(codePage.Name(), QByteArray(row.codePage));
        // Turns a wide path into the bytes the archive stores as the entry name.
        const auto stored = [&](const QString& name) {
            return row.namesInCodePage ? codePage.ToNarrow(name) : name.toUtf8();
        };

        CChmWriter writer;
        writer.SetHeaderLcid(row.lcid);
        const QString firstTopic = QString::fromUtf16(row.topics.front());
        // Record 3 carries the title and record 2 the default topic, stored without its leading
        // slash; both are code-page text.
        writer.AddFile("/#SYSTEM", CSystemFileBuilder()
                                       .AddLcid(row.lcid)
                                       .AddText(3, codePage.ToNarrow(QString::fromUtf16(row.title)))
                                       .AddText(2, codePage.ToNarrow(firstTopic.mid(1)))
                                       .Bytes());
        QByteArray sitemap = "<HTML><BODY><UL>\n";
        for (size_t i = 0; i < row.topics.size(); ++i) {
            const QString topic = QString::fromUtf16(row.topics[i]);
            // Each item's Name is the topic's last path segment and its Local the path without the
            // leading slash, both in the code page even when entry names are UTF-8, so the book
            // must bridge the two encodings when it follows the contents.
            sitemap += "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" +
                       codePage.ToNarrow(topic.section('/', -1)) +
                       "\"><param name=\"Local\" value=\"" + codePage.ToNarrow(topic.mid(1)) +
                       "\"></OBJECT>\n";
            // The content "page i" lets the test tell which entry a lookup reached.
            writer.AddFile(stored(topic), "page " + QByteArray::number(qulonglong(i)));
        }
        sitemap += "</UL></BODY></HTML>\n";
        writer.AddFile("/toc.hhc", sitemap);
        writer.AddFile(stored(QString::fromUtf16(row.styleSheet)), "body { margin: 0 }");

        const QString path = m_services.FilePath("book.chm");
        ASSERT_TRUE(writer.WriteTo(path));
        m_book = std::make_unique<CChmBook>(m_tree, m_items);
        ASSERT_TRUE(m_book->Open(path));
    }
    // Closes the book while the tree, item slot and services it writes to are still alive.
    void TearDown() override { m_book.reset(); }

    CTestServices m_services;
    CMemoryContentsTree m_tree;
    // Filled by the book when it loads the contents and reset by it when it closes.
    std::unique_ptr<TocItemList> m_items;
    std::unique_ptr<CChmBook> m_book;
};

TEST_P(BookNamesTest, TitleContentsAndEveryTopicAreReadable) {
    const NamesRow& row = GetParam();
    // Title and default topic decode through the code page picked from the LCID; GetDefaultTopic
    // keeps record 2's form without the slash.
    EXPECT_EQ(m_book->CodePage().Name(), QByteArray(row.codePage));
    EXPECT_EQ(m_book->m_title, QString::fromUtf16(row.title));
    EXPECT_EQ(m_book->GetDefaultTopic(), QString::fromUtf16(row.topics.front()).mid(1));

    ASSERT_TRUE(m_book->m_hasContents);
    ASSERT_TRUE(m_items);
    // One item per topic, in sitemap order, since the sitemap lists them flat.
    ASSERT_EQ(m_items->size(), row.topics.size());
    for (size_t i = 0; i < row.topics.size(); ++i) {
        const QString topic = QString::fromUtf16(row.topics[i]);
        const CMemoryContentsTree::Item* item = m_tree.GetItem((*m_items)[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text, topic.section('/', -1));
        // The contents path as the tree hands it on: the sitemap's bytes in the code page.
        const QString path = m_book->CodePage().ToWide(item->path);
        EXPECT_EQ(path, topic);
        // Path lookup with the decoded path must reach the entry whether its stored name is UTF-8
        // or code page, and EntryName must decode the stored bytes back to the same text.
        const ChmEntry* entry = m_book->FindEntry(path, false);
        ASSERT_NE(entry, nullptr) << topic.toStdString();
        EXPECT_EQ(m_book->EntryName(entry->path), topic);
        ReadBuffer buffer;
        ASSERT_TRUE(m_book->ReadEntry(entry, buffer, false));
        EXPECT_EQ(QByteArray(buffer.data.get(), buffer.size),
                  "page " + QByteArray::number(qulonglong(i)));

        // ASCII letters in any case; the file name alone finds it too.
        EXPECT_EQ(m_book->FindEntry(QString(topic).replace("htm", "HTM"), false), entry);
        // The upper-cased copy above turns ".html" into ".HTMl", a mix that folding must accept.
        // By base name the last segment alone suffices; each row's file names differ, so the first
        // match is this topic.
        EXPECT_EQ(m_book->FindEntry(topic.section('/', -1), true), entry);
    }
}

TEST_P(BookNamesTest, StyleSheetCopyBearsTheDecodedName) {
    // The copy lies in the services folder under the last segment only, decoded to wide text, so
    // the file checked is named by the decoded text and not by the stored bytes.
    const QString name = QString::fromUtf16(GetParam().styleSheet).section('/', -1);
    EXPECT_TRUE(m_book->m_styleSheetsExtracted);
    QFile copy(m_services.FilePath(name));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(copy.readAll(), "body { margin: 0 }");
    // Removal must find the copy under that same decoded name to delete it.
    m_book->RemoveStyleSheets();
    EXPECT_FALSE(QFile::exists(m_services.FilePath(name)));
}

// The Chinese and Cyrillic books each appear with both name storages; the Chinese UTF-8 row adds
// nested folders and a name with spaces.
INSTANTIATE_TEST_SUITE_P(Books, BookNamesTest,
                         ::testing::Values(NamesRow{"ChineseUtf8Names",
                                                    0x804,
                                                    "CP936",
                                                    false,
                                                    u"中文手册",
                                                    {u"/简介.html", u"/内容/类.html",
                                                     u"/内容/值 和 用.html", u"/a/b/的.htm"},
                                                    u"/样式/中文.css"},
                                           NamesRow{"ChineseNamesInCodePage",
                                                    0x804,
                                                    "CP936",
                                                    true,
                                                    u"中文手册",
                                                    {u"/简介.html", u"/内容/类.html"},
                                                    u"/样式/中文.css"},
                                           NamesRow{
                                               "WesternUtf8Names",
                                               0x409,
                                               "CP1252",
                                               false,
                                               u"Café",
                                               {u"/café/é.htm", u"/café/menu.htm", u"/naïve.htm"},
                                               u"/café/thé.css"},
                                           NamesRow{"CyrillicUtf8Names",
                                                    0x419,
                                                    "CP1251",
                                                    false,
                                                    u"Книга",
                                                    {u"/глава/страница.htm", u"/Ёлка.htm"},
                                                    u"/стиль/вид.css"},
                                           NamesRow{"CyrillicNamesInCodePage",
                                                    0x419,
                                                    "CP1251",
                                                    true,
                                                    u"Книга",
                                                    {u"/глава/страница.htm"},
                                                    u"/вид.css"},
                                           NamesRow{"GreekUtf8Names",
                                                    0x408,
                                                    "CP1253",
                                                    false,
                                                    u"Βιβλίο",
                                                    {u"/κεφάλαιο/σελίδα.htm"},
                                                    u"/ύφος.css"}),
                         CaseName());

// Only a conversion that keeps every character tries the code page: "?" or a look-alike letter
// must not find another entry.
TEST(BookNames, LookupInTheCodePageNeedsAnExactConversion) {
    CTestServices services;
    ASSERT_TRUE(services.IsValid());
    CChmWriter writer;
    // "/?.htm" and "/a.htm" are the entries that a lossy conversion of the wide lookups below
    // could wrongly land on.
    writer.AddFile("/?.htm", "question");
    writer.AddFile("/a.htm", "plain a");
    // Stored as a code-page byte name, so only the code-page attempt of a lookup can reach it.
    writer.AddFile("/caf\xe9.htm", "cafe in CP1252");
    const QString path = services.FilePath("book.chm");
    ASSERT_TRUE(writer.WriteTo(path));
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    ASSERT_TRUE(book.Open(path));
    ASSERT_EQ(book.CodePage().Name(), "CP1252");

    // Neither character exists in CP1252: the first must not turn into "?", and the second must
    // not become a plain "a", by path or by base name.
    EXPECT_EQ(book.FindEntry(QStringLiteral(u"/简.htm"), false), nullptr);
    EXPECT_EQ(book.FindEntry(QStringLiteral(u"/ā.htm"), false), nullptr);
    EXPECT_EQ(book.FindEntry(QStringLiteral(u"ā.htm"), true), nullptr);
    // The ASCII letters fold and the é converts exactly, so the lookup reaches the code-page name,
    // and EntryName decodes it back.
    const ChmEntry* cafe = book.FindEntry(QStringLiteral(u"/CAFé.htm"), false);
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->path, "/caf\xe9.htm");
    EXPECT_EQ(book.EntryName(cafe->path), QStringLiteral(u"/café.htm"));
    // Case folding is for ASCII letters only.
    EXPECT_EQ(book.FindEntry(QStringLiteral(u"/CAFÉ.htm"), false), nullptr);
}

} // namespace
