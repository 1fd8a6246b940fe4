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
