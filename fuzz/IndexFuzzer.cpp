// The full-text index reader over index objects held in memory: header, B-tree descent, leaf
// walk, location blocks, topic, title and URL tables.
#include "FuzzSupport.h"
#include "IndexInput.h"

#include "platform/CodePage.h"
#include "support/FtsIndexWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    static const CCodePage codePage;
    const SIndexInput input = SIndexInput::Parse(data, size);
    auto objects = std::make_unique<CMemoryIndexObjects>(FtsIndex{});
    for (int i = 0; i < kIndexObjectCount; ++i)
        objects->objects[i] = input.objects[i];
    CFullTextIndex index(std::move(objects), codePage);
    if (!index.Open())
        return 0;
    const QString word = codePage.ToWide(input.word);
    const bool similar = input.flags & 1;
    const bool titlesOnly = input.flags & 2;
    SearchResults results;
    index.Search(word, similar, titlesOnly, results);
    if (input.flags & 4)
        index.Search(word, !similar, titlesOnly, results);
    index.FindLeaf(word);
    return 0;
}
