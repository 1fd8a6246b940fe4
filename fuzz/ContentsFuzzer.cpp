// The contents sitemap parser, on the text as the book reads it (ending at its first zero byte),
// then again on the same text arriving from another thread a few bytes at a time, as a large
// book's contents are parsed while they are read: both must give the same items.
#include "FuzzSupport.h"

#include "book/ArrivingText.h"
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

bool SameItems(const CMemoryContentsTree& a, const CMemoryContentsTree& b) {
    if (a.Count() != b.Count())
        return false;
    // Handles are given in adding order from 1, in both trees alike.
    for (qsizetype i = 1; i <= a.Count(); ++i) {
        const auto* x = a.GetItem(TocItemHandle(i));
        const auto* y = b.GetItem(TocItemHandle(i));
        if (!x || !y || x->text != y->text || x->path != y->path || x->picture != y->picture ||
            x->parent != y->parent || x->depth != y->depth || x->children != y->children)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = 0;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    const bool whole = book.ParseContents(text.get());

    // The same bytes, written into a zeroed buffer by another thread. The slice size comes from
    // the input, so that the fuzzer also moves where the slices fall.
    const size_t slice = size ? 1 + size_t(data[size - 1]) % 97 : 1;
    std::unique_ptr<char[]> arrivingBuffer(new char[size + 1]());
    char* const target = arrivingBuffer.get();
    CArrivingText arriving;
    std::thread writer([data, size, slice, target, &arriving] {
        size_t done = 0;
        while (done < size && !arriving.Stopped()) {
            const size_t count = std::min(slice, size - done);
            std::memcpy(target + done, data + done, count);
            done += count;
            arriving.Arrived(done);
        }
        target[done] = 0;
        arriving.Ended();
    });
    CMemoryContentsTree arrivedTree;
    std::unique_ptr<TocItemList> arrivedItems;
    CChmBook arrivedBook(arrivedTree, arrivedItems);
    const bool arrived = arrivedBook.ParseContents(target, arriving);
    writer.join();
    if (arrived != whole || !SameItems(tree, arrivedTree)) {
        std::fprintf(stderr, "contents fuzz: the arriving parse differs from the whole one "
                             "(slices of %zu bytes)\n", slice);
        std::abort();
    }
    return 0;
}
