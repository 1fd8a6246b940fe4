/*
 * Runs a full-text search from the command line: options are taken out of the arguments, the book
 * and then its index are opened, and the URL and title pairs found are sorted before printing.
 * Each failure has its own exit code: 2 for usage, Open's code for the book, 5 when the index will
 * not open, 6 for an index error.
 */
#include "cli/CliBook.h"
#include "cli/Commands.h"
#include "platform/StringTable.h"
#include "search/FullTextIndex.h"
#include "search/TopicOrder.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Rows are (URL, title), listed in the search dialog's order.
bool ListOrder(const std::pair<QString, QString>& a, const std::pair<QString, QString>& b) {
    // The pair holds URL then title, while TopicLess is given title first and URL second for each
    // side.
    return TopicLess(a.second, a.first, b.second, b.first);
}

void PrintSearchUsage() {
    std::fputs("quillon-cli: usage: quillon-cli search [--similar] [--titles-only] BOOK WORD\n",
               stderr);
}

} // namespace

int RunSearch(const QStringList& args) {
    bool similar = false;
    bool titlesOnly = false;
    QStringList positional;
    bool optionsEnded = false;
    // Options may stand anywhere until "--"; after it every argument is positional, so a word
    // starting with "--" is searched as "search BOOK -- --word".
    for (const QString& arg : args) {
        if (!optionsEnded && arg == QLatin1String("--similar"))
            similar = true;
        else if (!optionsEnded && arg == QLatin1String("--titles-only"))
            titlesOnly = true;
        else if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
            PrintSearchUsage();
            return kExitUsage;
        } else
            positional.append(arg);
    }
    // Exactly BOOK and WORD must remain; Dispatch's bound of 4 counts options too, so both options
    // plus "--" and two positionals never reach here.
    if (positional.size() != 2) {
        PrintSearchUsage();
        return kExitUsage;
    }

    CCliBook opened;
    if (const int code = opened.Open(positional[0]); code != kExitOk)
        return code;
    CFullTextIndex index(opened.Book());
    if (!index.Open()) {
        std::fprintf(stderr, "%s\n", StringTable::kCannotSearchText);
        return kExitCannotSearch;
    }
    SearchResults results;
    // Any result other than kIndexError, including one that finds nothing, goes on to print what
    // was gathered and exits with 0.
    if (index.Find(positional[1], similar, titlesOnly, results) == ESearchResult::kIndexError) {
        std::fprintf(stderr, "%s\n", StringTable::kSearchErrorText);
        return kExitSearchError;
    }
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(size_t(results.size()));
    // Copied into a vector so the rows can be sorted with ListOrder.
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        rows.emplace_back(it.key(), it.value());
    std::sort(rows.begin(), rows.end(), ListOrder);
    for (const auto& [url, title] : rows)
        WriteRecord(stdout, {url, title});
    return kExitOk;
}
