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

} // namespace

int RunCat(const QStringList& args) {
    CCliBook opened;
    if (const int code = opened.Open(args[0]); code != kExitOk)
        return code;
    CChmBook& book = opened.Book();

    // The path is UTF-8 text; a link written with "%XX" escapes is tried again decoded.
    const QString& path = args[1];
    const ChmEntry* entry = Lookup(book, path);
    if (!entry) {
        const QString decoded = book.CodePage().DecodePercentEscapes(path);
        if (decoded != path)
            entry = Lookup(book, decoded);
    }
    if (!entry) {
        std::fprintf(stderr, "quillon-cli: no entry \"%s\" in %s\n", path.toUtf8().constData(),
                     args[0].toUtf8().constData());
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
