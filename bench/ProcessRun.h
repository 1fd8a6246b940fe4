#pragma once

// Runs a whole program the way a person would start it and measures it from outside: wall time
// from start to exit, user and system time, peak resident size (for the benchmarks that compare
// processes).

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

#include "MarkedRun.h"

namespace bench {

struct ProcessSample {
    double ms = 0;    // wall time, start to exit
    double cpuMs = 0; // user and system time: less moved by other loads on a shared machine
    long maxRssKb = 0;
    // With a marker: start to the first line of standard output holding it, and the processor
    // time the program stated on that line; -1 when not seen.
    double markMs = -1;
    double markCpuMs = -1;
};

// Runs args with its standard output written to outputPath (thrown away when empty) and its
// standard error thrown away; false when it could not run or did not exit with 0. With a marker,
// also times the first line of standard output that holds it (see MarkedRun.h).
inline bool RunProcess(const std::vector<std::string>& args, ProcessSample& sample,
                       const std::string& outputPath = std::string(),
                       const std::string& marker = std::string()) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    MarkedRun run{};
    if (RunMarked(argv.data(), marker.empty() ? nullptr : marker.c_str(),
                  outputPath.empty() ? nullptr : outputPath.c_str(), 1, &run) != 0)
        return false;
    sample.ms = double(run.wallUs) / 1e3;
    sample.cpuMs = double(run.cpuUs) / 1e3;
    sample.maxRssKb = run.maxRssKb;
    sample.markMs = run.markWallUs < 0 ? -1 : double(run.markWallUs) / 1e3;
    sample.markCpuMs = run.markCpuUs < 0 ? -1 : double(run.markCpuUs) / 1e3;
    return run.exitCode == 0;
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "--runs N" and "--book PATH" from the command line; the book is empty when not given.
struct BookRunOptions {
    int runs;
    QString book;
};
inline BookRunOptions ParseBookRunOptions(int defaultRuns) {
    BookRunOptions options{defaultRuns, QString()};
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            options.runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--book"))
            options.book = args[i + 1];
    }
    return options;
}

} // namespace bench
