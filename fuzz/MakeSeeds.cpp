// Writes the fuzzers' seed corpora: small archives made by the test-support writers, books
// compiled by chmcmd (compressed, with a full-text index), the sample book, and pieces of lcl.chm
// repacked into a small book. Run by scripts/fuzz-seeds; the result is kept in fuzz/corpus/.
//
//     fuzz_make_seeds OUTPUT_FOLDER [SAMPLE_BOOK]
#include "IndexInput.h"

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "search/FullTextIndex.h"
#include "support/ChmWriter.h"
#include "support/ChmcmdBook.h"
#include "support/FtsIndexWriter.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Set once in main, before any Seed call.
QString g_out;

// Each seed goes to g_out/target, named by the first 16 hex digits of its SHA-1, so identical
// bytes overwrite one file instead of adding a duplicate. A file that cannot be opened is skipped
// silently.
void Seed(const char* target, const QByteArray& bytes) {
    const QString dir = g_out + u'/' + QLatin1String(target);
    QDir().mkpath(dir);
    const QByteArray name = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
    QFile file(dir + u'/' + QLatin1String(name.left(16)));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two top-level items, the first with one child. There is a name with an &amp; entity, a Local
// with a #part fragment and a last item with no Local.
const QByteArray kSitemap =
    "<HTML><BODY><OBJECT type=\"text/site properties\"><param name=\"ImageType\" "
    "value=\"Folder\"></OBJECT>\n<UL>\n<LI> <OBJECT type=\"text/sitemap\">\n"
    "<param name=\"Name\" value=\"Welcome\">\n<param name=\"Local\" value=\"index.htm\">\n"
    "<param name=\"ImageNumber\" value=\"11\">\n</OBJECT>\n<UL>\n"
    "<LI> <OBJECT type=\"text/sitemap\">\n<param name=\"Name\" value=\"Page &amp; one\">\n"
    "<param name=\"Local\" value=\"sub/a.htm#part\">\n</OBJECT>\n</UL>\n"
    "<LI> <OBJECT type=\"text/sitemap\">\n<param name=\"Name\" value=\"Folder\">\n</OBJECT>\n"
    "</UL></BODY></HTML>\n";

// Links styles/book.css and sub/a.htm, which both seed books also hold, so the links resolve
// inside the book.
const QByteArray kPage = "<html><head><title>Welcome</title>"
                         "<link rel=\"stylesheet\" type=\"text/css\" href=\"styles/book.css\">"
                         "</head><body><h1>Welcome</h1><p>The quick brown fox <a "
                         "href=\"sub/a.htm\">reads</a> the index.</p></body></html>";

FtsIndex SmallIndex(const FtsIndexOptions& options) {
    std::map<uint64_t, FtsTopic> topics = {{0, {"Welcome", false, "index.htm"}},
                                           {1, {"Page one", false, "sub/a.htm"}},
                                           {2, {"", true, "sub/b.htm"}}};
    // Words in sorted order, with "index" twice under different flags. "the" and "thermal" share
    // the prefix "th" that the similar searches in IndexSeeds use.
    std::vector<FtsWord> words = {
        {"a", false, {{0, {1, 4}}, {1, {2}}}, {}, {}, {}},
        {"index", true, {{0, {0}}}, {}, {}, {}},
        {"index", false, {{0, {3}}, {2, {1}}}, {}, {}, {}},
        {"the", false, {{0, {2, 5}}, {1, {0}}, {2, {7}}}, {}, {}, {}},
        {"thermal", false, {{1, {3}}}, {}, {}, {}},
        {"welcome", true, {{0, {0}}}, {}, {}, {}},
    };
    return BuildFtsIndex(words, topics, options);
}

void IndexSeeds(const FtsIndex& index) {
    // Per the input's flags byte, 1 asks for a similar search, 2 for titles only and 4 for a
    // second search in the other mode. So 5 means a similar search followed by an exact one.
    for (uint8_t flags : {0, 1, 2, 5}) {
        SIndexInput input;
        input.flags = flags;
        input.word = flags & 1 ? "th" : "the";
        for (int i = 0; i < kIndexObjectCount; ++i)
            input.objects[i] = index.Object(static_cast<EIndexObject>(i));
        Seed("index", input.Serialise());
    }
}

// main calls this three times to vary the chunk size and which listing chunk the directory names
// first.
QByteArray WrittenArchive(const FtsIndex* index, uint32_t chunkSize, bool chunkOneFirst) {
    CChmWriter writer;
    writer.SetChunkSize(chunkSize);
    writer.NameChunkOneAsFirst(chunkOneFirst);
    writer.AddFile("/#SYSTEM", CSystemFileBuilder()
                                   .AddText(2, "index.htm")
                                   .AddText(3, "Seed book")
                                   .AddLcid(0x409, index != nullptr)
                                   .Bytes());
    writer.AddFile("/toc.hhc", kSitemap);
    writer.AddFile("/index.htm", kPage);
    writer.AddFile("/sub/a.htm", "<html><body><img src=\"../pic.gif\"></body></html>");
    writer.AddFile("/styles/book.css", "body { color: black }");
    writer.AddDirectory("/sub/");
    if (index)
        AddFtsIndex(writer, *index);
    return writer.Build();
}

// Entries of an open book by path.
QByteArray EntryBytes(CChmBook& book, const char* path) {
    // Returns empty bytes when the entry is missing or cannot be read.
    const ChmEntry* entry = book.FindEntry(QString::fromLatin1(path), false);
    ReadBuffer buffer;
    if (!entry || !book.ReadEntry(entry, buffer, false))
        return {};
    return QByteArray(buffer.data.get(), buffer.size);
}

void BookSeeds(const QString& path, bool wholeBook) {
    const QByteArray bytes = ReadFile(path);
    if (wholeBook && !bytes.isEmpty())
        Seed("archive", bytes);
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    // A book that will not open still leaves its whole-file seed but gives no per-part seeds.
    if (!book.Open(path))
        return;
    Seed("system", EntryBytes(book, "/#SYSTEM"));
    SIndexInput input;
    input.word = "the";
    // Each index object is cut to its first 65536 bytes (1 << 16); a missing object stays empty.
    for (int i = 0; i < kIndexObjectCount; ++i)
        input.objects[i] =
            EntryBytes(book, IndexObjectPath(static_cast<EIndexObject>(i))).left(1 << 16);
    // Index seeds are written only for books whose first index object is present.
    if (!input.objects[0].isEmpty())
        Seed("index", input.Serialise());
    for (const ChmEntry& entry : book.Entries()) {
        if (entry.path.endsWith(".hhc")) {
            ReadBuffer buffer;
            if (book.ReadEntry(&entry, buffer, false))
                Seed("contents", QByteArray(buffer.data.get(), buffer.size).left(16384));
        }
    }
}

// A few pages, the style sheet, the first part of the contents and the system file's title of
// lcl.chm, compiled again by chmcmd into a small book.
void LclSeeds() {
    const QString lcl = QStringLiteral(QUILLON_LCL_CHM);
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    if (!QFile::exists(lcl) || !book.Open(lcl))
        return;
    CChmcmdBook small;
    int pages = 0;
    for (const ChmEntry& entry : book.Entries()) {
        const bool css = entry.path.endsWith(".css");
        // Every style sheet is kept, but at most 24 HTML pages; any other entry is skipped.
        if (!css && (!entry.path.endsWith(".html") || pages >= 24))
            continue;
        ReadBuffer buffer;
        // Entries over 6000 bytes are skipped before counting, so a large page takes no page slot.
        if (!book.ReadEntry(&entry, buffer, false) || buffer.size > 6000)
            continue;
        const QByteArray page(buffer.data.get(), buffer.size);
        // mid(1) drops the leading '/', giving keys relative to the book like those in
        // ChmcmdSeeds.
        small.files[QString::fromUtf8(entry.path.mid(1))] = page;
        if (!css) {
            ++pages;
            const qsizetype head = page.indexOf("</head>");
            if (head > 0)
                Seed("pagehead", char(pages) + page.left(head + 7));
        }
    }
    QByteArray contents;
    contents = "<UL>\n";
    for (auto it = small.files.cbegin(); it != small.files.cend(); ++it) {
        if (it.key().endsWith(QLatin1String(".css")))
            continue;
        // Each page is its own contents item, with the path serving as both name and Local.
        contents += "<LI> <OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"" +
                    it.key().toUtf8() + "\"><param name=\"Local\" value=\"" + it.key().toUtf8() +
                    "\"></OBJECT>\n";
    }
    contents += "</UL>\n";
    small.contents = contents;
    small.title = "LCL (cut down)";
    small.fullTextSearch = true;
    const QString built = small.Build();
    // An empty path means the build failed, and then no seeds come from the small book.
    if (!built.isEmpty())
        BookSeeds(built, true);
    // The real book's own sitemap, its first part.
    if (book.m_contentsEntry) {
        ReadBuffer buffer;
        if (book.ReadEntry(book.m_contentsEntry, buffer, false))
            Seed("contents", QByteArray(buffer.data.get(), buffer.size).left(16384));
    }
    Seed("system", EntryBytes(book, "/#SYSTEM"));
}

void ChmcmdSeeds() {
    CChmcmdBook book;
    book.files["index.htm"] = kPage;
    book.files["sub/a.htm"] = "<html><body><p>the thermal page</p></body></html>";
    book.files["styles/book.css"] = "body { color: black }";
    book.contents = kSitemap;
    book.title = "chmcmd seed";
    book.defaultTopic = "index.htm";
    book.fullTextSearch = true;
    book.lcid = 0x419;
    const QString path = book.Build();
    if (!path.isEmpty())
        BookSeeds(path, true);

    // Enough pages for two listing chunks and chmcmd's directory header naming chunk 1 first.
    CChmcmdBook many;
    many.AddNumberedPages(QStringLiteral("p"), 300);
    const QString manyPath = many.Build();
    if (!manyPath.isEmpty())
        BookSeeds(manyPath, true);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUTPUT_FOLDER [SAMPLE_BOOK]\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    CTestServices services;

    // Archives written byte for byte by the test writer.
    const FtsIndex index = SmallIndex({});
    Seed("archive", WrittenArchive(nullptr, 4096, false));
    Seed("archive", WrittenArchive(&index, 4096, false));
    Seed("archive", WrittenArchive(nullptr, 256, true));
    IndexSeeds(index);
    // The same words are built again with nodeLength 64 and minDepth 3, so the index seeds cover a
    // second layout of one index.
    FtsIndexOptions deep;
    deep.nodeLength = 64;
    deep.minDepth = 3;
    IndexSeeds(SmallIndex(deep));

    Seed("system", CSystemFileBuilder()
                       .AddText(2, "index.htm")
                       .AddText(3, "Title")
                       .AddLcid(0x411, true)
                       .Bytes());
    // A single record with stated length 200 around the three-byte text "cut".
    Seed("system", CSystemFileBuilder().AddWithLength(3, 200, "cut").Bytes());
    Seed("contents", kSitemap);

    // Like LclSeeds' page heads, these start with one byte. The first uses a relative link and an
    // @import; the second uses upper case, unquoted attributes and an anchor naming a .css file.
    Seed("pagehead", "\x01<head><link rel=\"stylesheet\" href=\"../styles/book.css\">"
                     "<style>@import \"a/b.css\";</style></head>");
    Seed("pagehead", "\x02<HEAD><LINK REL=stylesheet HREF=book.css><a title=\"x\" "
                     "href=\"dir/x.css\"></HEAD>");

    // Each path becomes its own seed, covering dot segments, parent steps, a drive-letter path
    // with backslashes, a script call, a query, a wildcard and the empty string.
    for (const char* path : {"/html/../index.htm", "sub/./a.htm#anchor", "../../../../etc/passwd",
                             "C:\\Windows\\file.htm", "javascript:fullSize('pics/a.gif')",
                             "x.htm?http://evil", "/a/b/c/../../d/./e.html", "*.htm", ""})
        Seed("paths", path);

    // Each source is optional: a missing sample book, a failed chmcmd build or an absent lcl.chm
    // writes fewer seeds without failing the run.
    ChmcmdSeeds();
    if (argc > 2)
        BookSeeds(QString::fromLocal8Bit(argv[2]), true);
    LclSeeds();
    return 0;
}
