// The page head rewriter, checked against the plain form it replaced (which scans back from every
// reference and edits the buffer in place) on inputs small enough for that one.
#include "FuzzSupport.h"

#include "display/StyleSheetRefs.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool IsOpeningQuote(const QByteArray& head, qsizetype q) {
    int quotes = 0;
    for (qsizetype j = q - 1; j >= 0; --j) {
        const char c = head[j];
        if (c == '<' || c == '>')
            break;
        if (c == '"')
            ++quotes;
    }
    return quotes % 2 == 0;
}

void PlainRewrite(QByteArray& head, const QByteArray& tempDir) {
    static const QByteArray kCss(".css");
    qsizetype i = -1;
    while (true) {
        qsizetype k = head.indexOf(kCss, i + 1);
        if (k < 0)
            break;
        qsizetype q = -1;
        qsizetype s = -1;
        bool bracketMet = false;
        for (qsizetype j = k - 1; j >= 0; --j) {
            const char c = head[j];
            if (c == '"') {
                q = j;
                break;
            }
            if (c == '<' || c == '>') {
                bracketMet = true;
                break;
            }
            if (c == '/' && s < 0)
                s = j;
        }
        if (q < 0 || bracketMet || !IsOpeningQuote(head, q)) {
            i = k;
            continue;
        }
        if (s >= 0) {
            head.remove(q + 1, s - q);
            k -= s - q;
        }
        head.insert(q + 1, tempDir);
        i = k + tempDir.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    // The first byte picks the temp folder text, so folders holding marks are tried too.
    static const QByteArray kFolders[] = {
        "/run/user/1000/Quillon/", "/tmp/Quillon-0/", "/tmp/a\"b/", "/tmp/<x>/", "", "/"};
    if (size == 0)
        return 0;
    const QByteArray& folder = kFolders[data[0] % (sizeof kFolders / sizeof kFolders[0])];
    const QByteArray original(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray rewritten = original;
    RewriteStyleSheetRefs(rewritten, folder);
    if (original.size() <= 4096) {
        QByteArray expected = original;
        PlainRewrite(expected, folder);
        if (rewritten != expected) {
            std::fprintf(stderr, "rewriter differs from the plain form\n");
            std::abort();
        }
    }
    return 0;
}
