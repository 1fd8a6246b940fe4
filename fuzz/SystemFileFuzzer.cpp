// The system file's records (title, default topic, language), read by opening a small archive
// whose "/#SYSTEM" holds the input.
#include "FuzzSupport.h"

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "support/ChmWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    CChmWriter writer;
    writer.AddFile("/#SYSTEM", QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    writer.AddFile("/index.htm", "<html><body>x</body></html>");
    const QByteArray archive = writer.Build();
    CMemoryFile file(reinterpret_cast<const uint8_t*>(archive.constData()), size_t(archive.size()));
    if (!file.IsValid())
        return 0;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    if (book.Open(file.Path())) {
        (void)book.m_title.size();
        book.FindEntry(book.GetDefaultTopic(), false);
    }
    return 0;
}
