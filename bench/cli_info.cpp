// `quillon-cli info` on the 100,000-item book, as a whole process, against chm_floor (a small C
// program that only opens the archive with CHMLib, enumerates it and reads the sitemap) on the
// same book. The two are started alternately; the medians of wall time and peak resident size
// are compared.
//
//     cli_info [--runs N] [--book PATH]

#include "BigBook.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Sample {
    double ms = 0;    // wall time
    double cpuMs = 0; // user and system time: less moved by other loads on a shared machine
    long maxRssKb = 0;
};

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs argv with its output thrown away; false when it could not run or failed.
bool Run(const std::vector<std::string>& args, Sample& sample) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = Now();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    sample.ms = Now() - start;
    sample.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    sample.maxRssKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 21;
    QString book;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--runs")
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--book")
            book = args[i + 1];
    }
    if (book.isEmpty())
        book = bigbook::Build(QStringLiteral(QUILLON_BENCH_DATA "/bigbook"));
    if (book.isEmpty())
        return 1;
    const std::string path = book.toStdString();
    const std::vector<std::string> cli = {QUILLON_CLI, "info", path};
    // chmcmd's books hide the sitemap from CHMLib's enumeration; the floor then resolves it.
    const std::vector<std::string> floor = {QUILLON_CHM_FLOOR, path, "/big.hhc"};

    Sample sample;
    // One untimed run each, so both start from a warm page cache.
    if (!Run(cli, sample) || !Run(floor, sample)) {
        std::fprintf(stderr, "a program failed on %s\n", path.c_str());
        return 1;
    }
    std::vector<double> cliMs, floorMs, cliCpu, floorCpu, cliRss, floorRss;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always follows the other.
        for (int which = 0; which < 2; ++which) {
            const bool isCli = (which == 0) == (i % 2 == 0);
            if (!Run(isCli ? cli : floor, sample))
                return 1;
            (isCli ? cliMs : floorMs).push_back(sample.ms);
            (isCli ? cliCpu : floorCpu).push_back(sample.cpuMs);
            (isCli ? cliRss : floorRss).push_back(double(sample.maxRssKb));
        }
    }
    const double c = Median(cliMs), f = Median(floorMs);
    const double cc = Median(cliCpu), fc = Median(floorCpu);
    std::printf("book: %s\n", path.c_str());
    std::printf("quillon-cli info: median %.1f ms wall, %.1f ms cpu, peak RSS %.0f KB (%d runs)\n",
                c, cc, Median(cliRss), runs);
    std::printf("chm_floor:        median %.1f ms wall, %.1f ms cpu, peak RSS %.0f KB\n", f, fc,
                Median(floorRss));
    std::printf("quillon-cli info / chm_floor = %.2fx wall, %.2fx cpu (target at most 1.50x)\n",
                c / f, cc / fc);
    return 0;
}
