/*
 * Turns the bytes of a help page into HTML that Qt can show. DecodePage picks the encoding from a
 * byte-order mark, a meta charset within the first 16 KB, a UTF-16LE guess, or else the book's
 * code page. PreparePage scans the decoded text once and copies it out, renaming each img src and
 * a href to a numbered quillon-picture: or quillon-link: name and recording the original reference
 * at that index. It inlines each applied style sheet link as a style element filled by
 * readStyleSheet, and drops tags CNestingGuard refuses. PictureIndex and LinkIndex read the
 * numbers back.
 */
#include "display/HtmlPageText.h"

#include "platform/CodePage.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

#include <algorithm>
#include <cstring>

namespace {

// How far into a page a <meta> charset is looked for: pages declare it early in their head.
constexpr qsizetype kCharsetWindow = 16 * 1024;

// Folds A to Z only; anything outside ASCII comes back unchanged, which is why every needle must
// already be lower-case ASCII.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

QChar LowerAscii(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? QChar(char16_t(u - 'A' + 'a')) : c;
}

// Only HTML's blanks count; other characters such as U+00A0 do not separate names or attributes.
bool IsSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Position of the lower-case ASCII needle in bytes[from, to), ignoring ASCII case; -1 if none.
qsizetype FindNoCase(const QByteArray& bytes, const char* needle, qsizetype from, qsizetype to) {
    // The whole needle must fit before to: for "<meta" with to 100, the last start tried is 95.
    const qsizetype n = qsizetype(std::strlen(needle));
    for (qsizetype i = from; i + n <= to; ++i) {
        qsizetype k = 0;
        while (k < n && LowerAscii(bytes[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The same on wide text; needle is lower-case ASCII.
qsizetype FindNoCase(const QString& text, QLatin1StringView needle, qsizetype from) {
    const qsizetype n = needle.size();
    const qsizetype size = text.size();
    // An empty needle matches at from itself.
    if (n == 0)
        return from;
    const QChar first = needle[0];
    for (qsizetype i = from; i + n <= size; ++i) {
        // The first character is tested alone so most positions are rejected without the inner
        // loop.
        if (LowerAscii(text[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && LowerAscii(text[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// Lengths must agree first, so "hrefs" never matches "href".
bool EqualsNoCase(QStringView text, QLatin1StringView lower) {
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i])
            return false;
    }
    return true;
}

// Names browsers accept for code pages that iconv spells differently, or that browsers read as
// the wider Windows code page.
QByteArray IconvNameFor(const QByteArray& charset) {
    struct Alias {
        const char* name;
        const char* iconv;
    };
    static const Alias kAliases[] = {
        {"iso-8859-1", "CP1252"}, {"latin1", "CP1252"},       {"us-ascii", "CP1252"},
        {"ascii", "CP1252"},      {"x-sjis", "CP932"},        {"shift_jis", "CP932"},
        {"shift-jis", "CP932"},   {"sjis", "CP932"},          {"gb2312", "CP936"},
        {"gbk", "CP936"},         {"x-gbk", "CP936"},         {"big5", "CP950"},
        {"euc-kr", "CP949"},      {"ks_c_5601-1987", "CP949"}, {"x-euc-tw", "EUC-TW"},
        {"tis-620", "CP874"},     {"windows-874", "CP874"},
    };
    for (const Alias& a : kAliases) {
        if (charset == a.name)
            return a.iconv;
    }
    return charset.toUpper();
}

QString DecodeUtf16(const char* data, qsizetype size, QStringDecoder::Encoding encoding) {
    // Stateless, since each call decodes a whole page and nothing may carry over into the next
    // one.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(data, size));
}

// Offsets index the whole page text, not the tag. spanBegin to spanEnd is what replaceValue
// overwrites, valueBegin to valueEnd what Value decodes. Without '=' hasValue stays false and all
// offsets stay 0.
struct Attribute {
    QStringView name;
    qsizetype valueBegin = 0; // the value, without quotes
    qsizetype valueEnd = 0;
    qsizetype spanBegin = 0; // the value with its quotes
    qsizetype spanEnd = 0;
    bool hasValue = false;
};

// name is a view into the page text, so the text must outlive the tag.
struct Tag {
    QStringView name;
    qsizetype end = 0; // one past '>'
    QList<Attribute> attributes;

    // Attributes written without a value are skipped and the first match wins, so in <img src=a
    // src=b> only a is used.
    const Attribute* Find(QLatin1StringView lower) const {
        for (const Attribute& a : attributes) {
            if (a.hasValue && EqualsNoCase(a.name, lower))
                return &a;
        }
        return nullptr;
    }
};

// Parses a start tag whose name begins at i (just after '<'). False when the text ends before the
// tag does.
bool ParseStartTag(const QString& text, qsizetype i, Tag& tag) {
    const qsizetype size = text.size();
    const qsizetype nameBegin = i;
    // A '/' ends the name, so <br/> yields "br".
    while (i < size && !IsSpace(text[i]) && text[i] != u'>' && text[i] != u'/')
        ++i;
    tag.name = QStringView(text).mid(nameBegin, i - nameBegin);
    while (true) {
        // Slashes between attributes are skipped like blanks, which also eats the '/' of a closing
        // "/>".
        while (i < size && (IsSpace(text[i]) || text[i] == u'/'))
            ++i;
        if (i >= size)
            return false;
        if (text[i] == u'>') {
            tag.end = i + 1;
            return true;
        }
        Attribute a;
        const qsizetype attrBegin = i;
        while (i < size && !IsSpace(text[i]) && text[i] != u'=' && text[i] != u'>')
            ++i;
        a.name = QStringView(text).mid(attrBegin, i - attrBegin);
        qsizetype j = i;
        while (j < size && IsSpace(text[j]))
            ++j;
        // Blanks are allowed on both sides of '=', as in src = "a.gif".
        if (j < size && text[j] == u'=') {
            ++j;
            while (j < size && IsSpace(text[j]))
                ++j;
            if (j >= size)
                return false;
            a.hasValue = true;
            a.spanBegin = j;
            const QChar quote = text[j];
            if (quote == u'"' || quote == u'\'') {
                // A quoted value may hold '>' and blanks; with no closing quote the tag counts as
                // unfinished.
                const qsizetype close = text.indexOf(quote, j + 1);
                if (close < 0)
                    return false;
                a.valueBegin = j + 1;
                a.valueEnd = close;
                i = close + 1;
            } else {
                // An unquoted value ends at a blank or '>': in <a href=x.htm> it is "x.htm", and
                // spanBegin equals valueBegin.
                qsizetype k = j;
                while (k < size && !IsSpace(text[k]) && text[k] != u'>')
                    ++k;
                a.valueBegin = j;
                a.valueEnd = k;
                i = k;
            }
            a.spanEnd = i;
        }
        // A stray '=' or quote with no name in front gives an empty name; that attribute is parsed
        // past but not kept.
        if (!a.name.isEmpty())
            tag.attributes.append(a);
    }
}

// Entities are decoded, so href="a&amp;b.htm" yields "a&b.htm".
QString Value(const QString& text, const Attribute& a) {
    return DecodeAttributeValue(QStringView(text).mid(a.valueBegin, a.valueEnd - a.valueBegin));
}

// rel is a blank-separated word list: "stylesheet" makes it a sheet, but "alternate" anywhere in
// the list refuses it regardless of word order.
bool IsStyleSheetRel(const QString& rel) {
    bool sheet = false;
    for (const QString& word : rel.split(u' ', Qt::SkipEmptyParts)) {
        if (word.compare(u"stylesheet", Qt::CaseInsensitive) == 0)
            sheet = true;
        else if (word.compare(u"alternate", Qt::CaseInsensitive) == 0)
            return false; // not applied until the reader picks it
    }
    return sheet;
}

const QLatin1StringView kPictureScheme("quillon-picture:");
const QLatin1StringView kLinkScheme("quillon-link:");

// Only a non-negative number straight after the scheme counts; "quillon-link:x" and
// "quillon-link:-1" both give -1.
int IndexAfter(const QString& name, QLatin1StringView scheme) {
    if (!name.startsWith(scheme))
        return -1;
    bool ok = false;
    const int index = QStringView(name).mid(scheme.size()).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}


// Qt lays out nested tables in time that grows about threefold with every level, and parses deep
// nesting of any element in quadratic time: a page of a few kilobytes could hold the program for
// minutes. Elements nested deeper than real pages go are left out (their content stays).
class CNestingGuard {
public:
    // Table parts other than <table> are kept only while no table is being dropped, so the rows
    // and cells of a refused table go with it while their content stays.
    bool KeepStart(QStringView name) {
        const QString lower = name.toString().toLower();
        if (IsTablePart(lower)) {
            if (lower == u"table") {
                // The ninth table nested inside kept tables is the first refused: m_tableDepth
                // counts kept tables still open, m_droppedTables refused ones still open.
                if (m_tableDepth >= kMaxTableDepth) {
                    ++m_droppedTables;
                    return false;
                }
                ++m_tableDepth;
                return Open(lower);
            }
            return m_droppedTables == 0;
        }
        if (ClosesItself(lower))
            return true;
        return Open(lower);
    }

    // A </table> first pays off a refused table, so the end tag of a dropped table is dropped too
    // and the kept table around it stays balanced.
    bool KeepEnd(QStringView name) {
        const QString lower = name.toString().toLower();
        if (IsTablePart(lower)) {
            if (lower != u"table")
                return m_droppedTables == 0;
            if (m_droppedTables > 0) {
                --m_droppedTables;
                return false;
            }
            if (m_tableDepth > 0)
                --m_tableDepth;
            return Close(lower);
        }
        if (ClosesItself(lower))
            return true;
        return Close(lower);
    }

private:
    // Nesting limits: tables inside tables, and open elements of every counted kind.
    static constexpr int kMaxTableDepth = 8;
    static constexpr int kMaxDepth = 200;

    static bool IsTablePart(const QString& name) {
        static const QSet<QString> kParts = {u"table"_s, u"tr"_s, u"td"_s, u"th"_s,
                                             u"thead"_s, u"tbody"_s, u"tfoot"_s, u"caption"_s,
                                             u"col"_s, u"colgroup"_s};
        return kParts.contains(name);
    }
    // Elements without content, or that pages rarely close: they do not count as nesting.
    static bool ClosesItself(const QString& name) {
        static const QSet<QString> kNames = {
            u"br"_s,   u"img"_s,  u"hr"_s,   u"meta"_s, u"link"_s,  u"input"_s, u"area"_s,
            u"base"_s, u"param"_s, u"embed"_s, u"wbr"_s, u"source"_s, u"frame"_s, u"p"_s,
            u"li"_s,   u"dt"_s,   u"dd"_s,   u"option"_s, u"html"_s, u"head"_s, u"body"_s};
        return kNames.contains(name);
    }
    // Past 200 open elements the start is refused and counted under its name, so Close can refuse
    // a matching end tag.
    bool Open(const QString& name) {
        if (m_depth >= kMaxDepth) {
            ++m_dropped[name];
            return false;
        }
        ++m_depth;
        return true;
    }
    // Pairing is by name only: an end tag whose name has refused starts outstanding is dropped and
    // lowers that count instead of the depth. A stray end tag never drives the depth below 0.
    bool Close(const QString& name) {
        auto it = m_dropped.find(name);
        if (it != m_dropped.end() && *it > 0) {
            --*it;
            return false;
        }
        if (m_depth > 0)
            --m_depth;
        return true;
    }

    int m_depth = 0;
    int m_tableDepth = 0;
    int m_droppedTables = 0;
    QHash<QString, int> m_dropped;
};
} // namespace

// Looks at each <meta within the window in turn and returns the first charset name found,
// lower-cased, or empty. Since "charset" is searched anywhere in the tag, both charset="x" and
// content="text/html; charset=x" match.
QByteArray DeclaredCharset(const QByteArray& page) {
    const qsizetype limit = std::min(page.size(), kCharsetWindow);
    qsizetype at = 0;
    while (true) {
        const qsizetype meta = FindNoCase(page, "<meta", at, limit);
        if (meta < 0)
            return {};
        qsizetype close = page.indexOf('>', meta);
        // A tag not closed within the window is searched only up to the window's end.
        if (close < 0 || close > limit)
            close = limit;
        const qsizetype cs = FindNoCase(page, "charset", meta, close);
        if (cs >= 0) {
            qsizetype i = cs + 7;
            while (i < close && (page[i] == ' ' || page[i] == '\t'))
                ++i;
            if (i < close && page[i] == '=') {
                ++i;
                while (i < close && (page[i] == ' ' || page[i] == '\t' || page[i] == '"' ||
                                     page[i] == '\''))
                    ++i;
                const qsizetype begin = i;
                // The name stops at the first character outside letters, digits and - _ . : and
                // after 40 characters, so content="text/html; charset=windows-1252" gives
                // "windows-1252", the closing quote ending it.
                while (i < close && i - begin < 40) {
                    const char c = page[i];
                    const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                          (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                                          c == '.' || c == ':';
                    if (!nameChar)
                        break;
                    ++i;
                }
                if (i > begin)
                    return page.mid(begin, i - begin).toLower();
            }
        }
        // A meta tag without a usable charset moves the search to its '>', so each tag is looked
        // at once; at the window's end the next search finds nothing.
        at = close;
    }
}

// Guesses UTF-16LE from at most the first 512 bytes: at least 90% of units need a zero high byte
// and under 10% a zero low byte. For 256 units that is 231 or more and 25 or fewer. An odd byte
// count is never taken.
bool LooksLikeUtf16Le(const QByteArray& page) {
    if (page.size() < 2 || page.size() % 2 != 0)
        return false;
    const qsizetype sample = std::min<qsizetype>(page.size(), 512);
    qsizetype zeroHigh = 0;
    qsizetype zeroLow = 0;
    for (qsizetype i = 0; i + 1 < sample; i += 2) {
        zeroLow += page[i] == 0;
        zeroHigh += page[i + 1] == 0;
    }
    const qsizetype units = sample / 2;
    return zeroHigh * 10 >= units * 9 && zeroLow * 10 < units;
}

// Tries in order a UTF-8, UTF-16LE or UTF-16BE byte-order mark, removed before decoding; then a
// declared charset that is not 16-bit; then the UTF-16LE guess; and finally the book's code page.
QString DecodePage(const QByteArray& page, const CCodePage& bookCodePage) {
    const char* d = page.constData();
    const qsizetype n = page.size();
    if (n >= 3 && uchar(d[0]) == 0xEF && uchar(d[1]) == 0xBB && uchar(d[2]) == 0xBF)
        return QString::fromUtf8(d + 3, n - 3);
    if (n >= 2 && uchar(d[0]) == 0xFF && uchar(d[1]) == 0xFE)
        return DecodeUtf16(d + 2, n - 2, QStringDecoder::Utf16LE);
    if (n >= 2 && uchar(d[0]) == 0xFE && uchar(d[1]) == 0xFF)
        return DecodeUtf16(d + 2, n - 2, QStringDecoder::Utf16BE);

    const QByteArray charset = DeclaredCharset(page);
    // A page whose declaration can be read as ASCII is not 16-bit text, whatever it says.
    if (!charset.isEmpty() && !charset.startsWith("utf-16") && charset != "unicode") {
        if (charset == "utf-8" || charset == "utf8")
            return QString::fromUtf8(page);
        const QByteArray name = IconvNameFor(charset);
        // A declared name equal to the book's code page reuses the book's converter instead of
        // building another.
        if (name == bookCodePage.Name())
            return bookCodePage.ToWide(page);
        // When the built code page reports a different name, the declaration is ignored and
        // decoding falls through to the guess and the book's code page.
        const CCodePage declared(name);
        if (declared.Name() == name)
            return declared.ToWide(page);
    }
    if (LooksLikeUtf16Le(page))
        return DecodeUtf16(d, n, QStringDecoder::Utf16LE);
    return bookCodePage.ToWide(page);
}

// Decodes numeric references and six named entities. Anything else is copied as it stands, such as
// &copy; or a '&' whose ';' is more than 12 characters away.
QString DecodeAttributeValue(QStringView value) {
    if (!value.contains(u'&'))
        return value.toString();
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    const qsizetype size = value.size();
    while (i < size) {
        const QChar c = value[i];
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semi = value.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 12) {
            out.append(c);
            ++i;
            continue;
        }
        const QStringView entity = value.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = false;
        if (entity.startsWith(u"#x") || entity.startsWith(u"#X"))
            code = entity.mid(2).toUInt(&ok, 16);
        else if (entity.startsWith(u'#'))
            code = entity.mid(1).toUInt(&ok, 10);
        else if (entity == u"amp")
            code = '&', ok = true;
        else if (entity == u"lt")
            code = '<', ok = true;
        else if (entity == u"gt")
            code = '>', ok = true;
        else if (entity == u"quot")
            code = '"', ok = true;
        else if (entity == u"apos")
            code = '\'', ok = true;
        else if (entity == u"nbsp")
            code = 0xA0, ok = true;
        // Failed numbers, zero, values past U+10FFFF and surrogate halves stay literal, so
        // "&#xD800;" is kept as text.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.append(c);
            ++i;
            continue;
        }
        // fromUcs4 gives a surrogate pair above U+FFFF, so &#x1F600; becomes two QChars.
        out.append(QString::fromUcs4(&code, 1));
        i = semi + 1;
    }
    return out;
}

QString PictureName(int index) {
    return kPictureScheme + QString::number(index);
}

QString LinkName(int index) {
    return kLinkScheme + QString::number(index);
}

// Reverses PictureName: "quillon-picture:3" gives 3, any other name -1.
int PictureIndex(const QString& name) {
    return IndexAfter(name, kPictureScheme);
}

int LinkIndex(const QString& name) {
    return IndexAfter(name, kLinkScheme);
}

PreparedPage PreparePage(const QString& text,
                         const std::function<QString(const QString& href)>& readStyleSheet) {
    PreparedPage page;
    QString& out = page.html;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype size = text.size();
    qsizetype copied = 0; // text[0, copied) is in out
    qsizetype i = 0;
    // Text is copied lazily: only when a tag is rewritten or dropped does the untouched run before
    // it go to out, and copyTo(size) adds the rest at the end.
    auto copyTo = [&](qsizetype to) {
        out.append(QStringView(text).mid(copied, to - copied));
        copied = to;
    };
    // Writes the tag text[from, tag.end) with the attribute's value replaced.
    auto replaceValue = [&](qsizetype from, const Tag& tag, const Attribute& a,
                            const QString& value) {
        // The tag text before the value, name and '=' included, is kept; the new value is always
        // double-quoted, whether the old one was single-quoted or bare.
        copyTo(from);
        out.append(QStringView(text).mid(from, a.spanBegin - from));
        out.append(u'"');
        out.append(value);
        out.append(u'"');
        out.append(QStringView(text).mid(a.spanEnd, tag.end - a.spanEnd));
        copied = tag.end;
    };

    CNestingGuard nesting;
    // Leaves the tag text[lt, end) out of the page.
    auto drop = [&](qsizetype lt, qsizetype end) {
        copyTo(lt);
        copied = end;
    };

    while (i < size) {
        const qsizetype lt = text.indexOf(u'<', i);
        // No further '<', or one as the last character, ends the scan; what remains is copied
        // unchanged.
        if (lt < 0 || lt + 1 >= size)
            break;
        const QChar next = text[lt + 1];
        // An end tag needs a letter after "</"; its name ends at a blank or '/'.
        if (next == u'/' && lt + 2 < size && IsAsciiLetter(text[lt + 2])) {
            const qsizetype end = text.indexOf(u'>', lt + 2);
            if (end < 0)
                break;
            qsizetype nameEnd = lt + 2;
            while (nameEnd < end && !IsSpace(text[nameEnd]) && text[nameEnd] != u'/')
                ++nameEnd;
            if (!nesting.KeepEnd(QStringView(text).mid(lt + 2, nameEnd - lt - 2)))
                drop(lt, end + 1);
            i = end + 1;
            continue;
        }
        // Comments, declarations, processing instructions and a "</" without a letter are skipped
        // and copied unchanged; a comment runs to "-->", so a '>' inside it does not end it.
        if (next == u'!' || next == u'?' || next == u'/') {
            qsizetype end;
            if (text.mid(lt, 4) == u"<!--") {
                end = text.indexOf(u"-->", lt + 4);
                end = end < 0 ? -1 : end + 3;
            } else {
                end = text.indexOf(u'>', lt + 2);
                end = end < 0 ? -1 : end + 1;
            }
            // An unclosed construct ends the scan; the rest is copied as it is.
            if (end < 0)
                break;
            i = end;
            continue;
        }
        // A '<' not followed by a letter, as in "a < b", is plain text.
        if (!IsAsciiLetter(next)) {
            i = lt + 1;
            continue;
        }
        Tag tag;
        // A start tag cut off by the end of the text stops the scan, leaving it and everything
        // after untouched.
        if (!ParseStartTag(text, lt + 1, tag))
            break;
        i = tag.end;
        // The nesting check comes before any rewrite, so a dropped img or a tag gets no number and
        // its reference is not recorded.
        if (!nesting.KeepStart(tag.name)) {
            drop(lt, tag.end);
            continue;
        }
        if (EqualsNoCase(tag.name, QLatin1StringView("img"))) {
            if (const Attribute* src = tag.Find(QLatin1StringView("src"))) {
                // The number is the picture's position in page.pictures: the third img with a src
                // becomes quillon-picture:2, and pictures[2] holds its decoded src.
                replaceValue(lt, tag, *src, PictureName(int(page.pictures.size())));
                page.pictures.append(Value(text, *src));
            }
        } else if (EqualsNoCase(tag.name, QLatin1StringView("a"))) {
            if (const Attribute* href = tag.Find(QLatin1StringView("href"))) {
                replaceValue(lt, tag, *href, LinkName(int(page.links.size())));
                page.links.append(Value(text, *href));
            }
        } else if (EqualsNoCase(tag.name, QLatin1StringView("link"))) {
            const Attribute* rel = tag.Find(QLatin1StringView("rel"));
            const Attribute* href = tag.Find(QLatin1StringView("href"));
            // Every applied style sheet link is recorded and taken out of the page; when
            // readStyleSheet returns a null string nothing replaces it.
            if (rel && href && IsStyleSheetRel(Value(text, *rel))) {
                const QString reference = Value(text, *href);
                page.styleSheets.append(reference);
                copyTo(lt);
                copied = tag.end;
                QString css = readStyleSheet(reference);
                if (!css.isNull()) {
                    // The sheet must not end the element it is put in.
                    css.replace(QLatin1StringView("</"), QLatin1StringView("<\\/"));
                    out.append(QLatin1StringView("<style type=\"text/css\">"));
                    out.append(css);
                    out.append(QLatin1StringView("</style>"));
                }
            }
        } else {
            // For these elements the scan jumps to the next "</name" so a '<' inside script or
            // style is not read as a tag, while the content is still copied. Without such a close,
            // everything after is copied as is.
            for (const char* raw : {"script", "style", "textarea", "xmp"}) {
                if (!EqualsNoCase(tag.name, QLatin1StringView(raw)))
                    continue;
                // Its content is not markup: continue after it.
                const QByteArray close = QByteArray("</") + raw;
                const qsizetype end = FindNoCase(text, QLatin1StringView(close), i);
                i = end < 0 ? size : end;
                break;
            }
        }
    }
    // Appends everything after the last rewritten or dropped tag.
    copyTo(size);
    return page;
}
