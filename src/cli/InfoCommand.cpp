/*
 * Prints a book's facts as two-field name and value records, returning Open's exit code when the
 * book cannot be opened. Whether the book is searchable is found by actually opening a
 * CFullTextIndex on it.
 */
#include "cli/CliBook.h"
#include "cli/Commands.h"
#include "search/FullTextIndex.h"

#include <utility>
#include <vector>

int RunInfo(const QStringList& args) {
    CCliBook opened;
    if (const int code = opened.Open(args[0]); code != kExitOk)
        return code;
    CChmBook& book = opened.Book();

    // Without a contents entry the value is "-", so the record still has its two fields.
    const QString contents =
        book.m_contentsEntry ? opened.Name(book.m_contentsEntry->path) : QStringLiteral("-");
    // One line per fact, in this order; later facts are added as further lines.
    const std::vector<std::pair<const char*, QString>> lines = {
        {"title", book.m_title},
        {"default-topic", book.GetDefaultTopic()},
        {"entries", QString::number(book.Entries().size())},
        {"contents", contents},
        {"style-sheets", QString::number(book.m_styleSheets.size())},
        {"code-page", QString::fromLatin1(book.CodePage().Name())},
        {"searchable", QLatin1String(CFullTextIndex(book).Open() ? "yes" : "no")},
    };
    for (const auto& [name, value] : lines)
        WriteRecord(stdout, {QLatin1String(name), value});
    return kExitOk;
}
