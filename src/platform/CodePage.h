#pragma once

#include <QByteArray>
#include <QString>

#include <iconv.h>

// Conversion between a book's 8-bit text and wide text, through iconv with the book's code page.
// Not thread-safe: a converter belongs to the one thread that uses its book.
class CCodePage {
public:
    // iconvName such as "CP1252"; an unknown name falls back to Windows-1252.
    explicit CCodePage(const QByteArray& iconvName = DefaultName());
    ~CCodePage();
    CCodePage(const CCodePage&) = delete;
    CCodePage& operator=(const CCodePage&) = delete;

    const QByteArray& Name() const { return m_name; }
    void SetName(const QByteArray& iconvName);

    // Bytes the code page cannot map become U+FFFD; conversion never fails.
    QString ToWide(const char* text, qsizetype size) const;
    QString ToWide(const QByteArray& text) const { return ToWide(text.constData(), text.size()); }
    // Characters the code page cannot hold become "?".
    QByteArray ToNarrow(const QString& text) const;
    // The text in this code page only when every character survives the way there and back;
    // otherwise false and out is left empty.
    bool ToNarrowExactly(const QString& text, QByteArray& out) const;

    // An archive entry's name as wide text. Archives store names in UTF-8 whatever the book's
    // language; some compilers wrote them in the book's code page instead, so bytes that are not
    // valid UTF-8 are read in this code page.
    QString NameToWide(const QByteArray& name) const;
    // Every "%XX" of text decoded: the escaped bytes (with the text's other characters in UTF-8)
    // read as UTF-8, or, when that is not valid UTF-8, as bytes of this code page. A "%" that is
    // not followed by two hexadecimal digits stays as it is.
    QString DecodePercentEscapes(const QString& text) const;

    // Every "%XX" with two hexadecimal digits turned into its byte; any other "%" kept.
    static QByteArray DecodePercentBytes(const QByteArray& text);

    static QByteArray DefaultName() { return QByteArrayLiteral("CP1252"); }
    // The ANSI code page of a Windows language id (LCID), as an iconv name.
    static QByteArray NameForLcid(quint32 lcid);

private:
    void OpenConverters();
    void CloseConverters();

    QByteArray m_name;
    iconv_t m_toWide = iconv_t(-1);
    iconv_t m_toNarrow = iconv_t(-1);
};
