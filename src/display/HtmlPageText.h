#pragma once

// The text side of the HTML viewer control: how a page file's bytes become text, and how that
// text is prepared for QTextBrowser so that every picture, link and style sheet of the page passes
// through the control.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class CCodePage;

// The charset a page declares in a <meta> tag of its first bytes ("charset=NAME" inside the tag,
// either form), lower-cased; empty when it declares none.
QByteArray DeclaredCharset(const QByteArray& page);

// True for bytes that read as 16-bit little-endian text without byte-order mark: an even count
// whose odd bytes are nearly all zero and whose even bytes are not.
bool LooksLikeUtf16Le(const QByteArray& page);

// Decodes a page: a byte-order mark first, then the declared charset (when Qt or iconv knows it),
// then 16-bit little-endian text without mark, then the book's code page.
QString DecodePage(const QByteArray& page, const CCodePage& bookCodePage);

// The value of an attribute as the page means it: character references and the usual named
// entities replaced, anything else left as written.
QString DecodeAttributeValue(QStringView value);

// What PreparePage found and did.
struct PreparedPage {
    QString html;              // the text to hand to QTextBrowser
    QStringList pictures;      // <img src> values in document order; picture i is named PictureName(i)
    QStringList links;         // <a href> values in document order; link i is LinkName(i)
    QStringList styleSheets;   // <link rel="stylesheet"> href values in order
};

// Names that stand in for the page's own references inside the document handed to QTextBrowser,
// so that no reference is resolved, decoded or read by Qt.
QString PictureName(int index);
QString LinkName(int index);
// The index a stand-in name carries, or -1 when the name is not one of them.
int PictureIndex(const QString& name);
int LinkIndex(const QString& name);

// Replaces each <img src> and <a href> by a stand-in name and each <link rel="stylesheet"> by a
// <style> element holding what readStyleSheet returns for its href (nothing when it returns a
// null string). Comments and the content of <script>, <style> and <textarea> are copied as they
// are. One pass over the text; a tag that never closes ends the scan with the rest copied as is.
PreparedPage PreparePage(const QString& text,
                         const std::function<QString(const QString& href)>& readStyleSheet);
