/*
 * Opens a book for one command with an in-memory contents model, and turns the outcome into an
 * exit code.
 */
#include "cli/CliBook.h"

#include "cli/CliServices.h"
#include "cli/Commands.h"
#include "platform/StringTable.h"

#include <cstdio>

CCliBook::CCliBook() : m_book(std::make_unique<CChmBook>(m_tree, m_items)) {}

CCliBook::~CCliBook() = default;

int CCliBook::Open(const QString& path) {
    const bool opened = m_book->Open(path);
    // Running out of memory wins over whatever Open returned.
    if (CliServices().OutOfMemory())
        return kExitOutOfMemory;
    if (!opened) {
        ReportLoadError(path);
        return kExitCannotOpen;
    }
    return kExitOk;
}

void ReportLoadError(const QString& path) {
    std::fprintf(stderr, "%s\n", StringTable::LoadErrorText(path).toUtf8().constData());
}
