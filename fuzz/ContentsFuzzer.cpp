// The contents sitemap parser, on the text as the book reads it (ending at its first zero byte).
#include "FuzzSupport.h"

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = 0;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    book.ParseContents(text.get());
    return 0;
}
