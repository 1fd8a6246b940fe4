// The window on the 100,000-item, five-level book: `quillon --screenshot` from its start to the
// window shown with the whole contents tree filled (the line it prints at that moment, through a
// pipe: wall time from the spawn, and the processor time it states), against `quillon-cli info`
// on the same book as a whole process, in the same run. The two are started alternately; medians
// of wall time, CPU time and peak resident size are compared, and the window's whole process
// (start to exit, its picture written) is printed beside. Targets: at most 1.5x the wall time, at
// most 2x the peak resident size.
//
//     window_tree [--runs N] [--book PATH]

#include "BigBook.h"
#include "ProcessRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The items the window said its contents view held when its picture was taken; -1 if not said.
long long ItemsInTree(const QString& outputPath) {
    QFile file(outputPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression said(QStringLiteral("(\\d+) contents items in the tree"));
    const QRegularExpressionMatch match = said.match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [runs, givenBook] = bench::ParseBookRunOptions(9);
    const QString book = bigbook::GivenOrBuilt(givenBook);
    if (book.isEmpty())
        return 1;
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // The same drawing for every run, with or without a display; the window's settings, desktop
    // entry and temp folder stay in the scratch folder.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath("data")));

    const std::string path = book.toStdString();
    const std::string output = scratch.filePath("said.txt").toStdString();
    const std::vector<std::string> window = {QUILLON_WINDOW, "--screenshot",
                                             scratch.filePath("shot.png").toStdString(), path};
    const std::vector<std::string> cli = {QUILLON_CLI, "info", path};

    bench::ProcessSample sample;
    // One untimed run each, so both start from a warm page cache.
    if (!bench::RunProcess(window, sample, output) || !bench::RunProcess(cli, sample)) {
        std::fprintf(stderr, "a program failed on %s\n", path.c_str());
        return 1;
    }
    std::vector<double> winMs, cliMs, winCpu, cliCpu, winRss, cliRss, winWholeMs, winWholeCpu;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always follows the other.
        for (int which = 0; which < 2; ++which) {
            const bool isWindow = (which == 0) == (i % 2 == 0);
            if (!bench::RunProcess(isWindow ? window : cli, sample, isWindow ? output : "",
                                   isWindow ? " shown " : ""))
                return 1;
            if (isWindow) {
                // Only a window whose tree held every item counts.
                const long long items = ItemsInTree(QString::fromStdString(output));
                if (items != bigbook::kItems) {
                    std::fprintf(stderr, "the window showed %lld contents items, not %d\n", items,
                                 bigbook::kItems);
                    return 1;
                }
                if (sample.markMs < 0 || sample.markCpuMs < 0) {
                    std::fprintf(stderr, "the window printed no \"shown\" line with its processor "
                                         "time\n");
                    return 1;
                }
                winWholeMs.push_back(sample.ms);
                winWholeCpu.push_back(sample.cpuMs);
            }
            (isWindow ? winMs : cliMs).push_back(isWindow ? sample.markMs : sample.ms);
            (isWindow ? winCpu : cliCpu).push_back(isWindow ? sample.markCpuMs : sample.cpuMs);
            (isWindow ? winRss : cliRss).push_back(double(sample.maxRssKb));
        }
    }
    const double w = bench::Median(winMs), c = bench::Median(cliMs);
    const double wc = bench::Median(winCpu), cc = bench::Median(cliCpu);
    const double wr = bench::Median(winRss), cr = bench::Median(cliRss);
    std::printf("book: %s (%d contents items)\n", path.c_str(), bigbook::kItems);
    std::printf("quillon --screenshot, start to the window shown with its tree filled: median "
                "%.1f ms wall, %.1f ms cpu, peak RSS %.0f KB (%d runs)\n",
                w, wc, wr, runs);
    std::printf("  the same, whole process (start to exit, picture written): %.1f ms wall, "
                "%.1f ms cpu\n",
                bench::Median(winWholeMs), bench::Median(winWholeCpu));
    std::printf("quillon-cli info, whole process: median %.1f ms wall, %.1f ms cpu, peak RSS %.0f KB\n", c,
                cc, cr);
    std::printf("window / cli = %.2fx wall (target at most 1.50x), %.2fx cpu, %.2fx peak RSS "
                "(target at most 2.00x)\n",
                w / c, wc / cc, wr / cr);
    return 0;
}
