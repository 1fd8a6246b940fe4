/*
 * Routes a quillon-cli command line to one sub-command. Dispatch answers --help and --version
 * itself and finds the kCommands entry whose name equals the first argument. It checks how many
 * arguments follow against that entry's bounds and returns what its run function returns.
 * PrintUsage builds the help from the same table, so an entry added there is both callable and
 * listed. WriteRecord is the one line format the commands print with.
 */
#include "cli/Commands.h"

#include <QByteArray>

#include <array>
#include <climits>

namespace {

// Dispatch and PrintUsage both walk this table in this order. minArgs and maxArgs count only the
// arguments after the name, so cat needs BOOK plus at least one PATH. The range of 2 to 4 for
// search leaves room for its two options.
const std::array kCommands = {
    CliCommand{"info", "BOOK",
               "title, default topic, entry count, contents file, style sheets, code page", 1, 1,
               RunInfo},
    CliCommand{"toc", "BOOK", "the contents: depth, picture, text and path of every item", 1, 1,
               RunToc},
    CliCommand{"ls", "BOOK", "every entry in directory order: path, length, space, start", 1, 1,
               RunLs},
    CliCommand{"cat", "BOOK PATH...", "the bytes of each entry, found by path, else by file name",
               2, INT_MAX, RunCat},
    CliCommand{"search", "[--similar] [--titles-only] BOOK WORD",
               "full-text search: url and title of every topic found", 2, 4, RunSearch},
};

void PrintUsage(std::FILE* stream) {
    std::fputs("Usage: quillon-cli COMMAND BOOK [ARGUMENTS]\n"
               "       quillon-cli --help | --version\n"
               "\n"
               "Looks into a Compiled HTML Help (.chm) book. Text output is UTF-8, one record\n"
               "a line, fields separated by one TAB.\n"
               "\n"
               "Commands:\n",
               stream);
    for (const CliCommand& command : kCommands) {
        // Name and arguments are joined first so that %-16s pads them as one column; a longer call
        // just pushes the summary to the right.
        const QByteArray call = QByteArray(command.name) + ' ' + command.arguments;
        std::fprintf(stream, "  %-16s %s\n", call.constData(), command.summary);
    }
    std::fputs("\n"
               "Exit status: 0 success, 1 out of memory, 2 usage error, 3 the book (or an entry\n"
               "of it) cannot be read, 4 no such entry, 5 the book cannot be searched,\n"
               "6 error while searching.\n",
               stream);
}

} // namespace

int Dispatch(const QStringList& args) {
    if (args.isEmpty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const QString& first = args.front();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (first == QLatin1String("--version")) {
        std::fputs("quillon-cli " QUILLON_VERSION "\n", stdout);
        return kExitOk;
    }
    for (const CliCommand& command : kCommands) {
        if (first != QLatin1String(command.name))
            continue;
        const QStringList rest = args.mid(1);
        // For info, rest holds only BOOK, so "info a.chm extra" has 2 arguments against a maxArgs
        // of 1 and gets the usage line and kExitUsage without running.
        if (rest.size() < command.minArgs || rest.size() > command.maxArgs) {
            std::fprintf(stderr, "quillon-cli: usage: quillon-cli %s %s\n", command.name,
                         command.arguments);
            return kExitUsage;
        }
        return command.run(rest);
    }
    std::fprintf(stderr, "quillon-cli: unknown command \"%s\"\n\n", first.toUtf8().constData());
    PrintUsage(stderr);
    return kExitUsage;
}

void WriteRecord(std::FILE* stream, const QStringList& fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char('\t');
        // Each field is copied so the caller's list stays as it was; "a\tb" is written as "a b",
        // which keeps the TAB count one below the field count.
        QString field = fields[i];
        for (QChar& c : field) {
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        }
        line += field;
    }
    line += QLatin1Char('\n');
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}
