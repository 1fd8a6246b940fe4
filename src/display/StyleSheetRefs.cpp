#include "display/StyleSheetRefs.h"

#include <cstring>
#include <string_view>

namespace {

// What a backward look from the end of the text written so far would find, kept up to date as
// bytes are appended, so no reference ever scans back over the page.
struct CScanState {
    qsizetype lastMark = -1;   // the last '"', '<' or '>'
    char lastMarkChar = 0;     // which of them, 0 for none
    qsizetype lastSlash = -1;  // the last '/' behind lastMark, else -1
    qsizetype quotesSince = 0; // '"' since the last tag bracket

    void Feed(const char* text, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const char c = text[i];
            if (c == '"') {
                lastMark = i;
                lastMarkChar = c;
                lastSlash = -1;
                ++quotesSince;
            } else if (c == '<' || c == '>') {
                lastMark = i;
                lastMarkChar = c;
                lastSlash = -1;
                quotesSince = 0;
            } else if (c == '/') {
                lastSlash = i;
            }
        }
    }
};

} // namespace

void RewriteStyleSheetRefs(QByteArray& head, const QByteArray& tempDir) {
    static constexpr std::string_view kCss(".css");
    const std::string_view in(head.constData(), size_t(head.size()));
    QByteArray out;
    out.reserve(head.size());
    CScanState state;
    size_t copied = 0;
    for (size_t k = in.find(kCss); k != std::string_view::npos; k = in.find(kCss, k + 1)) {
        // Everything up to the reference's ".css" as it stands after the earlier rewrites.
        const qsizetype before = out.size();
        out.append(in.data() + copied, qsizetype(k - copied));
        state.Feed(out.constData(), before, out.size());
        copied = k;

        // The reference needs its own quote: the nearest mark before it is a double quote, and
        // that quote opens (an even number of quotes lies between it and the tag bracket before).
        if (state.lastMarkChar != '"' || (state.quotesSince - 1) % 2 != 0)
            continue;
        const qsizetype q = state.lastMark;
        const qsizetype s = state.lastSlash; // the directory part ends here, if there is one
        const qsizetype from = q + 1;
        const qsizetype removed = s >= 0 ? s - q : 0;
        if (removed == tempDir.size() &&
            std::memcmp(out.constData() + from, tempDir.constData(), size_t(removed)) == 0)
            continue; // already pointing at the temp folder
        out.replace(from, removed, tempDir);
        // Only the text behind the quote changed: the marks up to it stay as they were.
        state.lastSlash = -1;
        state.Feed(out.constData(), from, out.size());
    }
    out.append(in.data() + copied, qsizetype(in.size() - copied));
    head = out;
}
