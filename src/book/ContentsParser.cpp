// The contents sitemap scanner. It is not an HTML parser: it recognises a few tags by their exact
// bytes and reads parameter values at fixed distances from the parameter's name, as the sitemaps
// written by help compilers lay them out. Every search is bounded by the text's terminating zero.
//
// The text may still be arriving from another thread while it is scanned (see CArrivingText):
// then every search waits for the bytes it needs, and the scan decides nothing that the bytes
// still to come could change, so it gives what it gives on the whole text.

#include "book/ArrivingText.h"
#include "book/ChmBook.h"
#include "platform/AppServices.h"

#include <QLatin1String>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

// The sitemap text as the scanner sees it: whole from the start, or still arriving. End() is as
// far as the scanner may look: the text's first zero once that is known, else the end of what
// has arrived; the bytes from Begin() to End() stay as they are.
class CContentsText {
public:
    // A whole text, ending at its first zero.
    explicit CContentsText(const char* text)
        : m_begin(text), m_end(text + std::strlen(text)), m_whole(true) {}
    // A text that arrives through arriving; nothing of it has arrived yet.
    CContentsText(const char* text, CArrivingText& arriving)
        : m_begin(text), m_end(text), m_arriving(&arriving) {}

    const char* Begin() const { return m_begin; }
    const char* End() const { return m_end; }
    // Waits until the text reaches beyond End() or is known to end there. True when End() moved.
    bool More();
    // Waits until count bytes from from (at most End()) on have arrived, or the text ends
    // before. Counted from from, so that no pointer is formed beyond the text.
    void Need(const char* from, size_t count) {
        while (size_t(m_end - from) < count && More()) {
        }
    }

private:
    const char* m_begin;
    const char* m_end;
    bool m_whole = false;
    CArrivingText* m_arriving = nullptr;
};

bool CContentsText::More() {
    if (m_whole)
        return false;
    bool ended = false;
    const size_t arrived = m_arriving->WaitBeyond(size_t(m_end - m_begin), ended);
    const char* const limit = m_begin + arrived;
    // A zero ends the text wherever it stands. Once the text has ended, one stands behind the
    // last byte that arrived, and it may be read.
    const size_t look = size_t(limit - m_end) + (ended ? 1 : 0);
    const char* const before = m_end;
    if (const char* zero = static_cast<const char*>(std::memchr(m_end, 0, look))) {
        m_end = zero;
        m_whole = true;
    } else {
        m_end = limit;
    }
    return m_end != before;
}

namespace {

// Points the book at the text it parses for as long as this lives, also when the parse is left by
// an exception (memory ran out), so that the book never keeps a text that is gone.
class CParsing {
public:
    CParsing(CContentsText*& current, CContentsText& text) : m_current(current) {
        m_current = &text;
    }
    ~CParsing() { m_current = nullptr; }
    CParsing(const CParsing&) = delete;
    CParsing& operator=(const CParsing&) = delete;

private:
    CContentsText*& m_current;
};

// Each nested list is one level of ParseList. A list nested deeper than this ends the parse with
// false (the book then has no contents): real books nest a handful of levels, and a hostile file
// must not run the stack out.
constexpr int kMaxListDepth = 256;

// Values are read as if copied into a 512-byte working buffer with a terminating zero; longer ones
// are cut. A path also holds its leading "/".
constexpr std::ptrdiff_t kValueBuffer = 512;
constexpr std::ptrdiff_t kMaxValue = kValueBuffer - 1;
constexpr std::ptrdiff_t kMaxPathValue = kValueBuffer - 2;

constexpr char kParamTag[] = "param name=\"";
constexpr std::ptrdiff_t kParamTagLength = sizeof kParamTag - 1;
constexpr std::ptrdiff_t kObjectEndLength = 9; // "</OBJECT>"
// The bytes searched for first: the "n" of "name" and the "J" of "OBJECT" (or "j").
constexpr size_t kParamTagAnchor = 6;
constexpr size_t kObjectEndAnchor = 4;
// From a parameter name's closing quote to its value: the quote and ` value="` are not examined.
constexpr std::ptrdiff_t kValueOffset = 9;

// Parameters are told apart by the length of their name alone.
constexpr std::ptrdiff_t kNameParam = 4;         // Name
constexpr std::ptrdiff_t kLocalParam = 5;        // Local
constexpr std::ptrdiff_t kImageNumberParam = 11; // ImageNumber

// How far behind its object end an item's parameters can make ReadItem look: a name's quote is
// looked for up to 12 bytes behind a parameter tag that ends by the object end, its value starts
// 9 bytes behind the quote and is read for up to 512 bytes plus the byte that may end it.
constexpr std::ptrdiff_t kItemReach = (kImageNumberParam + 1) + kValueOffset + kValueBuffer + 1;

// Nested items without a picture of their own show this one (a page).
constexpr int kNestedItemPicture = 10;

// The first occurrence of what in [from, to). anchor (below length) names a byte of what that is
// rare in a sitemap's blanks and text: memchr finds that byte and a compare checks the rest, which
// beats a general substring search on these short tags.
const char* FindBytes(const char* from, const char* to, const char* what, size_t length,
                      size_t anchor = 0) {
    while (to - from >= qsizetype(length)) {
        // Only where a whole match still fits.
        const size_t starts = size_t(to - from) - length + 1;
        const char* hit =
            static_cast<const char*>(std::memchr(from + anchor, what[anchor], starts));
        if (!hit)
            return nullptr;
        const char* start = hit - anchor;
        if (std::memcmp(start, what, length) == 0)
            return start;
        from = start + 1;
    }
    return nullptr;
}

const char* FindByte(const char* from, const char* to, char c) {
    if (from >= to)
        return nullptr;
    return static_cast<const char*>(std::memchr(from, c, size_t(to - from)));
}

// FindBytes and FindByte over the text from from on, waiting for more of the text as long as
// nothing is found and more can come.
const char* Find(CContentsText& text, const char* from, const char* what, size_t length,
                 size_t anchor = 0) {
    for (;;) {
        const char* const end = text.End();
        if (const char* hit = FindBytes(from, end, what, length, anchor))
            return hit;
        // A match that starts in the last length - 1 bytes may run on into what comes next.
        if (end - from >= qsizetype(length))
            from = end - (length - 1);
        if (!text.More())
            return nullptr;
    }
}

const char* Find(CContentsText& text, const char* from, char c) {
    for (;;) {
        const char* const end = text.End();
        if (const char* hit = FindByte(from, end, c))
            return hit;
        if (from < end)
            from = end;
        if (!text.More())
            return nullptr;
    }
}

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a decimal number as atoi does (leading blanks, a sign, digits; no digits is 0), but
// saturates instead of overflowing.
long long ReadDecimal(const char* text, qsizetype size) {
    qsizetype i = 0;
    while (i < size && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long n = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (n <= LLONG_MAX / 100)
            n = n * 10 + (text[i] - '0');
    }
    n = negative ? -n : n;
    return std::clamp<long long>(n, INT_MIN, INT_MAX);
}

// The picture for an ImageNumber of n: the sitemap counts from 1, the tree's pictures from 0, and
// 2 names the same closed book as 1.
int PictureForImageNumber(long long n) {
    if (n == 2)
        return 0;
    return int(std::clamp<long long>(n - 1, INT_MIN, INT_MAX));
}

QString DecodeEntities(QString text) {
    if (!text.contains(QLatin1Char('&')))
        return text;
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Reads the parameters of one item, from its item tag at p up to its object end. `current` is the
// item added last at this level (0 while there is none); Local and ImageNumber apply to it and are
// ignored while it is 0.
bool ReadItem(CChmBook& book, const char* p, const char* objectEnd, const char* end,
              TocItemHandle parent, int depth, TocItemHandle& current) {
    bool pictureMet = false;
    const char* cur = p;
    for (;;) {
        const char* tag = FindBytes(cur, objectEnd, kParamTag, kParamTagLength, kParamTagAnchor);
        if (!tag)
            break;
        const char* name = tag + kParamTagLength;
        // Only names of up to 11 bytes are read. A longer one whose quote lies beyond the object
        // end (or that has no quote at all) leaves no further parameter in this object.
        const char* quoteLimit =
            name + std::min(end - name, std::max(objectEnd - name, kImageNumberParam + 1));
        // Names are a few bytes long: a plain loop beats a call.
        const char* quote = name;
        while (quote < quoteLimit && *quote != '"')
            ++quote;
        if (quote == quoteLimit)
            break;
        const std::ptrdiff_t nameLength = quote - name;
        if (nameLength != kNameParam && nameLength != kLocalParam &&
            nameLength != kImageNumberParam) {
            cur = quote + 1;
            continue;
        }

        // The value starts at the ninth byte behind the quote and ends in front of the byte before
        // the first ">" from its second byte on. A value that would start beyond the text is empty;
        // one with no ">" behind it runs to the end of the text. Either way nothing follows it.
        const char* value = end;
        const char* valueEnd = end;
        const char* next = end;
        if (end - quote > kValueOffset) {
            value = quote + kValueOffset;
            // Look no further than needed to cut the value and to see whether the next parameter
            // search could still find one before the object end.
            const std::ptrdiff_t limit = std::min(
                end - value, std::max(objectEnd + kObjectEndLength - value, kValueBuffer + 1));
            if (const char* close = FindByte(value + 1, value + limit, '>')) {
                valueEnd = close - 1;
                next = close - 1;
            } else {
                valueEnd = value + limit;
            }
        }
        const std::ptrdiff_t valueLength = valueEnd - value;

        if (nameLength == kNameParam) {
            const QString text =
                DecodeEntities(book.CodePage().ToWide(value, std::min(valueLength, kMaxValue)));
            const TocItemHandle item = book.m_contentsTree->AddItem(text, parent);
            if (item == 0) {
                AppServices().OutOfMemoryExit();
                return false;
            }
            if (TocItemList* list = book.m_itemListSlot->get())
                list->push_back(item);
            current = item;
        } else if (nameLength == kLocalParam) {
            if (current != 0) {
                const std::ptrdiff_t length = std::min(valueLength, kMaxPathValue);
                QByteArray path(length + 1, Qt::Uninitialized);
                path[0] = '/';
                std::memcpy(path.data() + 1, value, size_t(length));
                book.m_contentsTree->SetItemPath(current, std::move(path));
            }
        } else {
            pictureMet = true;
            if (current != 0) {
                const long long n = ReadDecimal(value, std::min(valueLength, kMaxValue));
                book.m_contentsTree->SetItemPicture(current, PictureForImageNumber(n));
            }
        }
        cur = next;
    }
    if (!pictureMet && depth > 0 && current != 0)
        book.m_contentsTree->SetItemPicture(current, kNestedItemPicture);
    return true;
}

bool IsU(char c) {
    return c == 'U' || c == 'u';
}
bool IsL(char c) {
    return c == 'L' || c == 'l';
}
bool IsI(char c) {
    return c == 'I' || c == 'i';
}

} // namespace

bool CChmBook::ParseContents(const char* text) {
    if (!text)
        return false;
    CContentsText whole(text);
    return ParseContents(whole);
}

bool CChmBook::ParseContents(const char* text, CArrivingText& arriving) {
    CContentsText arrivingText(text, arriving);
    return ParseContents(arrivingText);
}

bool CChmBook::ParseContents(CContentsText& text) {
    const char* list = Find(text, text.Begin(), "<UL>", 4);
    m_upperCaseObjectEnd =
        Find(text, text.Begin(), "</OBJECT>", kObjectEndLength, kObjectEndAnchor) != nullptr;
    if (!list)
        list = Find(text, text.Begin(), "<ul>", 4);
    if (!list)
        return false;

    if (!*m_itemListSlot) {
        m_itemListSlot->reset(new (std::nothrow) TocItemList);
        if (!*m_itemListSlot) {
            AppServices().OutOfMemoryExit();
            return false;
        }
    }

    const char* cursor = list + 4;
    CParsing parsing(m_contentsText, text);
    return ParseList(cursor, kTocRoot, 0);
}

// Reads one list level. A level that meets its end tag leaves the cursor on it. A level that meets
// the end of the text leaves the cursor on the terminating zero, and so does every enclosing level:
// an unclosed list ends the whole parse there (successfully), so its items are added only once.
bool CChmBook::ParseList(const char*& cursor, TocItemHandle parent, int depth) {
    if (!m_contentsText) {
        // Called on its own: the text ends at its first zero.
        CContentsText whole(cursor);
        CParsing parsing(m_contentsText, whole);
        return ParseList(cursor, parent, depth);
    }
    CContentsText& text = *m_contentsText;
    const char* const objectEndTag = m_upperCaseObjectEnd ? "</OBJECT>" : "</object>";
    TocItemHandle current = 0;
    const char* p = cursor;
    while ((p = Find(text, p, '<'))) {
        // p[1] to p[4] are read one after the other and none matches the terminating zero, so no
        // test reads past it.
        text.Need(p, 5);
        if (IsL(p[1]) && IsI(p[2]) && p[3] == '>') {
            const char* objectEnd = Find(text, p, objectEndTag, kObjectEndLength, kObjectEndAnchor);
            if (!objectEnd)
                return false;
            // With that much behind the object end, or the whole text, the item reads as it
            // would in the whole text.
            text.Need(objectEnd, size_t(kItemReach));
            if (!ReadItem(*this, p, objectEnd, text.End(), parent, depth, current))
                return false;
            p = objectEnd + kObjectEndLength;
        } else if (p[1] == '/' && IsU(p[2]) && IsL(p[3]) && p[4] == '>') {
            cursor = p;
            return true;
        } else if (IsU(p[1]) && IsL(p[2]) && p[3] == '>') {
            if (depth + 1 >= kMaxListDepth)
                return false;
            // Before any item at this level, the nested items go under this level's parent.
            const char* nested = p + 4;
            if (!ParseList(nested, current != 0 ? current : parent, depth + 1))
                return false;
            // A nested level that ran to the end of the text has seen the whole of it.
            if (nested == text.End()) {
                cursor = nested;
                return true;
            }
            p = nested + 1;
        } else {
            ++p;
        }
    }
    cursor = text.End();
    return true;
}
