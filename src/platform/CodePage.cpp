/*
 * Converts between a code page's bytes and QString through two iconv handles, one per direction,
 * opened together and reopened whenever the name changes. Both directions skip iconv for pure
 * ASCII and copy Latin-1 when no converter could be opened. They reset the converter state before
 * each call and, on an input unit they cannot convert, write a substitute and resume past it, so
 * neither fails. The name helpers try strict UTF-8 decoding ahead of the code page, and
 * NameForLcid maps a Windows language id to an iconv name.
 */
#include "platform/CodePage.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Tests 64-bit words copied with memcpy, which reads unaligned bytes without breaking alignment
// rules. The loop stops before the final word, and the last eight bytes are then tested as one
// block; for size 20 it tests bytes 0-7 and 8-15, then 12-19. Sizes under 8 go byte by byte.
bool IsAscii(const char* text, qsizetype size) {
    // Eight bytes at a time: names and paths are mostly short ASCII and checked by the thousand.
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    uint64_t word;
    if (size >= 8) {
        for (qsizetype i = 0; i < size - 8; i += 8) {
            std::memcpy(&word, text + i, sizeof word);
            if (word & kHighBits)
                return false;
        }
        // The last eight bytes, overlapping bytes checked already.
        std::memcpy(&word, text + size - 8, sizeof word);
        return !(word & kHighBits);
    }
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text as UTF-8 when the bytes are valid UTF-8.
bool FromUtf8Strictly(const QByteArray& bytes, QString& out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return false;
    out = std::move(text);
    return true;
}

} // namespace

CCodePage::CCodePage(const QByteArray& iconvName) : m_name(iconvName) {
    OpenConverters();
}

CCodePage::~CCodePage() {
    CloseConverters();
}

// The same name keeps the open handles; otherwise both are closed before reopening, so none leaks.
void CCodePage::SetName(const QByteArray& iconvName) {
    if (iconvName == m_name)
        return;
    CloseConverters();
    m_name = iconvName;
    OpenConverters();
}

// If either direction cannot be opened, both are dropped and the default name is used and stored,
// so Name() reports the code page actually in force. Should that fail too, the handles stay
// invalid and both conversions fall back to Latin-1.
void CCodePage::OpenConverters() {
    m_toWide = iconv_open("UTF-16LE", m_name.constData());
    m_toNarrow = iconv_open((m_name + "//TRANSLIT").constData(), "UTF-16LE");
    if (m_toWide == iconv_t(-1) || m_toNarrow == iconv_t(-1)) {
        CloseConverters();
        m_name = DefaultName();
        m_toWide = iconv_open("UTF-16LE", m_name.constData());
        m_toNarrow = iconv_open((m_name + "//TRANSLIT").constData(), "UTF-16LE");
    }
}

void CCodePage::CloseConverters() {
    if (m_toWide != iconv_t(-1))
        iconv_close(m_toWide);
    if (m_toNarrow != iconv_t(-1))
        iconv_close(m_toNarrow);
    // Marking both handles invalid lets a later close or reopen run without closing a handle
    // twice.
    m_toWide = m_toNarrow = iconv_t(-1);
}

QString CCodePage::ToWide(const char* text, qsizetype size) const {
    if (size <= 0)
        return {};
    if (IsAscii(text, size))
        return QString::fromLatin1(text, size);
    if (m_toWide == iconv_t(-1))
        return QString::fromLatin1(text, size);

    // Every code page here needs at most one UTF-16 unit per byte, plus room for replacements.
    std::vector<char16_t> out(size_t(size) + 8);
    iconv(m_toWide, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t inLeft = size_t(size);
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(m_toWide, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        // The output is full: the buffer doubles and writing carries on from the same offset.
        if (errno == E2BIG) {
            const size_t used = out.size() * sizeof(char16_t) - outLeft;
            out.resize(out.size() * 2);
            outPtr = reinterpret_cast<char*>(out.data()) + used;
            outLeft = out.size() * sizeof(char16_t) - used;
            continue;
        }
        // An invalid or cut multi-byte sequence: one replacement character per byte skipped.
        if (outLeft < sizeof(char16_t)) {
            const size_t used = out.size() * sizeof(char16_t) - outLeft;
            out.resize(out.size() * 2);
            outPtr = reinterpret_cast<char*>(out.data()) + used;
            outLeft = out.size() * sizeof(char16_t) - used;
        }
        // One replacement is written per skipped byte, so a bad three-byte sequence yields three
        // U+FFFD. The state reset afterwards keeps the leftover bytes from being read as part of
        // that sequence.
        const char16_t replacement = 0xFFFD;
        std::memcpy(outPtr, &replacement, sizeof replacement);
        outPtr += sizeof replacement;
        outLeft -= sizeof replacement;
        ++in;
        --inLeft;
        iconv(m_toWide, nullptr, nullptr, nullptr, nullptr);
    }
    const size_t units = (out.size() * sizeof(char16_t) - outLeft) / sizeof(char16_t);
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(units));
}

QByteArray CCodePage::ToNarrow(const QString& text) const {
    if (text.isEmpty())
        return {};
    if (IsAscii(text) || m_toNarrow == iconv_t(-1))
        return text.toLatin1();

    QByteArray out;
    out.resize(text.size() * 4 + 8);
    iconv(m_toNarrow, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = size_t(text.size()) * sizeof(QChar);
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(m_toNarrow, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (outLeft == 0)
            break; // cannot happen with four bytes a unit; stay bounded all the same
        *outPtr++ = '?';
        --outLeft;
        // Skips one UTF-16 unit, or the odd byte left at the end.
        const size_t skip = inLeft >= 2 ? 2 : inLeft;
        in += skip;
        inLeft -= skip;
        iconv(m_toNarrow, nullptr, nullptr, nullptr, nullptr);
    }
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

bool CCodePage::ToNarrowExactly(const QString& text, QByteArray& out) const {
    out.clear();
    QByteArray narrow = ToNarrow(text);
    // A character turned into '?' or transliterated comes back different on the way back, so the
    // comparison rejects it.
    if (ToWide(narrow) != text)
        return false;
    out = std::move(narrow);
    return true;
}

// ASCII is tried first as the cheapest case. Strict UTF-8 comes next, so bytes that fail it go to
// ToWide rather than being decoded with replacement characters.
QString CCodePage::NameToWide(const QByteArray& name) const {
    if (IsAscii(name.constData(), name.size()))
        return QString::fromLatin1(name);
    QString text;
    if (FromUtf8Strictly(name, text))
        return text;
    return ToWide(name);
}

QString CCodePage::DecodePercentEscapes(const QString& text) const {
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString decoded;
    // Escapes decode the same way inside UTF-8 bytes, so "a%20b" becomes "a b"; the text around
    // the escapes survives because it was encoded as UTF-8 too.
    if (FromUtf8Strictly(DecodePercentBytes(text.toUtf8()), decoded))
        return decoded;
    // Escapes of code-page bytes; the text around them goes the same way, as far as it can.
    return ToWide(DecodePercentBytes(ToNarrow(text)));
}

QByteArray CCodePage::DecodePercentBytes(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test i + 2 < size requires both digits to be present. "%4G" or a trailing "%4" falls
        // through and is copied unchanged, one character at a time.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For example, "%2F" gives 2 << 4 | 15 = 47.
                out.append(char(high << 4 | low));
                i += 2;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

QByteArray CCodePage::NameForLcid(quint32 lcid) {
    // The low 16 bits hold the language id; the sort bits above them are dropped.
    const quint32 lang = lcid & 0xFFFF;
    // Exact ids are checked first, for languages whose variants use different code pages, such as
    // Serbian Latin versus Serbian Cyrillic.
    switch (lang) {
    case 0x0404: // Chinese (Taiwan)
    case 0x0C04: // Chinese (Hong Kong)
    case 0x1404: // Chinese (Macao)
        return "CP950";
    case 0x0804: // Chinese (PRC)
    case 0x1004: // Chinese (Singapore)
        return "CP936";
    case 0x081A: // Serbian (Latin)
        return "CP1250";
    case 0x0C1A: // Serbian (Cyrillic)
    case 0x201A: // Bosnian (Cyrillic)
    case 0x082C: // Azeri (Cyrillic)
    case 0x0843: // Uzbek (Cyrillic)
        return "CP1251";
    default:
        break;
    }
    // The low ten bits are checked next, so every other variant of a language shares its code
    // page. For example, 0x041A is not listed above and falls to 0x1A, giving CP1250.
    switch (lang & 0x3FF) {
    case 0x04:
        return "CP936";
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x24:
        return "CP1250";
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2F:
    case 0x3F:
    case 0x40:
    case 0x44:
    case 0x50:
        return "CP1251";
    case 0x08:
        return "CP1253";
    case 0x1F:
    case 0x2C:
    case 0x43:
        return "CP1254";
    case 0x0D:
        return "CP1255";
    case 0x01:
    case 0x20:
    case 0x29:
        return "CP1256";
    case 0x25:
    case 0x26:
    case 0x27:
        return "CP1257";
    case 0x2A:
        return "CP1258";
    case 0x1E:
        return "CP874";
    case 0x11:
        return "CP932";
    case 0x12:
        return "CP949";
    default:
        return DefaultName();
    }
}
