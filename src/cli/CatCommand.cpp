#include "cli/CliBook.h"
#include "cli/CliServices.h"
#include "cli/Commands.h"

#include <cstdio>

namespace {

// As a link is looked up: the path itself, then its file name among the entries.
const ChmEntry* Lookup(const CChmBook& book, const QString& path) {
    if (const ChmEntry* entry = book.FindEntry(path, false))
        return entry;
    return book.FindEntry(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), true);
}

// One entry to standard output; a book's exit code for what went wrong.
int CatOne(const CCliBook& opened, CChmBook& book, const QString& bookName, const QString& path) {
    // The path is UTF-8 text; a link written with "%XX" escapes is tried again decoded.
    const ChmEntry* entry = Lookup(book, path);
    if (!entry) {
        const QString decoded = book.CodePage().DecodePercentEscapes(path);
        if (decoded != path)
            entry = Lookup(book, decoded);
    }
    if (!entry) {
        std::fprintf(stderr, "quillon-cli: no entry \"%s\" in %s\n", path.toUtf8().constData(),
                     bookName.toUtf8().constData());
        return kExitNoEntry;
    }

    ReadBuffer buffer;
    const EReadResult read = book.Read(entry, buffer, false);
    if (read == EReadResult::kOutOfMemory)
        return kExitOutOfMemory;
    if (read != EReadResult::kOk) {
        ReportLoadError(opened.Name(entry->path));
        return kExitCannotOpen;
    }
    const bool written = (buffer.size == 0 || std::fwrite(buffer.data.get(), 1, size_t(buffer.size),
                                                          stdout) == size_t(buffer.size)) &&
                         std::fflush(stdout) == 0;
    if (!written) {
        std::fputs("quillon-cli: cannot write to standard output\n", stderr);
        return kExitCannotOpen;
    }
    return kExitOk;
}

} // namespace

// Like cat(1): every path in turn, going on past an entry that fails; the exit code is the first
// failure's. Running out of memory or of a place to write ends at once.
int RunCat(const QStringList& args) {
    CCliBook opened;
    if (const int code = opened.Open(args[0]); code != kExitOk)
        return code;
    CChmBook& book = opened.Book();

    int first = kExitOk;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const int code = CatOne(opened, book, args[0], args[i]);
        if (first == kExitOk)
            first = code;
        if (code == kExitOutOfMemory)
            return code;
        if (code == kExitCannotOpen && std::ferror(stdout))
            return code;
    }
    return first;
}
