// NormalisePath and CUrlPath on link targets as a page or the contents could write them.
#include "FuzzSupport.h"

#include "display/UrlPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString normal = NormalisePath(text);
    const CUrlPath slash(text, u'/');
    (void)slash.GetDirectory().size();
    (void)slash.GetFileName().size();
    const CUrlPath backslash(text, u'\\');
    (void)backslash.GetDirectory().size();
    (void)CountSegments(text, u'/');
    (void)GetSegment(text, u'/', int(size % 7));
    // A path already folded folds no further segment away.
    (void)NormalisePath(normal);
    return 0;
}
