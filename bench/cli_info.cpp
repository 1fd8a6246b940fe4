// `quillon-cli info` on the 100,000-item book, as a whole process, against chm_floor (a small C
// program that only opens the archive with CHMLib, enumerates it and reads the sitemap) on the
// same book. The two are started alternately; the medians of wall time and peak resident size
// are compared.
//
//     cli_info [--runs N] [--book PATH]

#include "BigBook.h"
#include "ProcessRun.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

using bench::Median;
using bench::RunProcess;
using Sample = bench::ProcessSample;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [runs, givenBook] = bench::ParseBookRunOptions(21);
    const QString book = bigbook::GivenOrBuilt(givenBook);
    if (book.isEmpty())
        return 1;
    const std::string path = book.toStdString();
    const std::vector<std::string> cli = {QUILLON_CLI, "info", path};
    // chmcmd's books hide the sitemap from CHMLib's enumeration; the floor then resolves it.
    const std::vector<std::string> floor = {QUILLON_CHM_FLOOR, path, "/big.hhc"};

    Sample sample;
    // One untimed run each, so both start from a warm page cache.
    if (!RunProcess(cli, sample) || !RunProcess(floor, sample)) {
        std::fprintf(stderr, "a program failed on %s\n", path.c_str());
        return 1;
    }
    std::vector<double> cliMs, floorMs, cliCpu, floorCpu, cliRss, floorRss;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always follows the other.
        for (int which = 0; which < 2; ++which) {
            const bool isCli = (which == 0) == (i % 2 == 0);
            if (!RunProcess(isCli ? cli : floor, sample))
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
