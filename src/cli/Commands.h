#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// Exit codes of quillon-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutOfMemory = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCannotOpen = 3;
inline constexpr int kExitNoEntry = 4;
inline constexpr int kExitCannotSearch = 5;
inline constexpr int kExitSearchError = 6;

// One sub-command: `quillon-cli NAME ARGS...`. Run receives the arguments behind the name, their
// count already checked against minArgs and maxArgs, and returns the exit code.
struct CliCommand {
    const char* name;
    const char* arguments; // as shown in the usage text, e.g. "BOOK PATH"
    const char* summary;
    int minArgs;
    int maxArgs;
    int (*run)(const QStringList& args);
};

// Every command, one line each in Commands.cpp.
int RunInfo(const QStringList& args);
int RunToc(const QStringList& args);
int RunLs(const QStringList& args);
int RunCat(const QStringList& args);
int RunSearch(const QStringList& args);

// Runs the command line (without the program name) and returns the exit code.
int Dispatch(const QStringList& args);

// Writes one record as UTF-8: the fields joined by TAB, then a newline. Tabs and line breaks
// inside a field become blanks so that a record always stays one line of the right width.
void WriteRecord(std::FILE* stream, const QStringList& fields);
