/*
 * Opens the book and writes one record per entry in the order Entries gives: name, then length,
 * space and start in decimal.
 */
#include "cli/CliBook.h"
#include "cli/Commands.h"

int RunLs(const QStringList& args) {
    CCliBook opened;
    if (const int code = opened.Open(args[0]); code != kExitOk)
        return code;
    for (const ChmEntry& entry : opened.Book().Entries()) {
        WriteRecord(stdout, {opened.Name(entry.path), QString::number(entry.length),
                             QString::number(entry.space), QString::number(entry.start)});
    }
    return kExitOk;
}
