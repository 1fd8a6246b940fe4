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

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace bench {

struct ProcessSample {
    double ms = 0;    // wall time
    double cpuMs = 0; // user and system time: less moved by other loads on a shared machine
    long maxRssKb = 0;
};

inline double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs args with its standard output written to outputPath (thrown away when empty) and its
// standard error thrown away; false when it could not run or did not exit with 0.
inline bool RunProcess(const std::vector<std::string>& args, ProcessSample& sample,
                       const std::string& outputPath = std::string()) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1,
                                     outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = NowMs();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    sample.ms = NowMs() - start;
    sample.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    sample.maxRssKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
