// A whole archive file: opening, the directory, the contents, the system file, every entry, the
// full-text index.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    CMemoryFile file(data, size);
    if (file.IsValid())
        ExerciseBook(file.Path());
    return 0;
}
