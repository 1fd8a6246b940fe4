// Opening the large real book: the whole of CChmBook::Open (entries listed, contents parsed into
// the in-memory tree, style sheets copied) against CHMLib alone doing the least any reader must
// (open, enumerate, read the sitemap), measured in the same run. Prints the ratios at the end,
// for opening alone and for opening and closing.

#include "BenchServices.h"
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <chm_lib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kBook[] = QUILLON_LCL_CHM;

// The contents entry, found once the way the book finds it (first path ending in ".hhc").
std::string g_contentsPath;

int CountEntry(chmFile*, chmUnitInfo* unit, void* context) {
    auto* count = static_cast<int*>(context);
    ++*count;
    benchmark::DoNotOptimize(unit->path[0]);
    return CHM_ENUMERATOR_CONTINUE;
}

void ChmLibFloor(benchmark::State& state) {
    for (auto _ : state) {
        chmFile* archive = chm_open(kBook);
        if (!archive) {
            state.SkipWithError("cannot open the book");
            return;
        }
        int count = 0;
        chm_enumerate(archive, CHM_ENUMERATE_ALL, &CountEntry, &count);
        chmUnitInfo unit;
        if (chm_resolve_object(archive, g_contentsPath.c_str(), &unit) != CHM_RESOLVE_SUCCESS) {
            chm_close(archive);
            state.SkipWithError("no contents entry");
            return;
        }
        std::unique_ptr<unsigned char[]> text(new unsigned char[unit.length + 1]);
        const LONGINT64 read =
            chm_retrieve_object(archive, &unit, text.get(), 0, LONGINT64(unit.length));
        text[unit.length] = 0;
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(text.get());
        state.counters["entries"] = count;
        if (!state.range(0))
            state.PauseTiming();
        text.reset();
        chm_close(archive);
        if (!state.range(0))
            state.ResumeTiming();
    }
}

void OpenBook(benchmark::State& state) {
    const QString path = QString::fromLocal8Bit(kBook);
    for (auto _ : state) {
        auto tree = std::make_unique<CMemoryContentsTree>();
        std::unique_ptr<TocItemList> slot;
        auto book = std::make_unique<CChmBook>(*tree, slot);
        if (!book->Open(path)) {
            state.SkipWithError("cannot open the book");
            return;
        }
        benchmark::DoNotOptimize(book->m_title);
        state.counters["entries"] = double(book->Entries().size());
        state.counters["items"] = double(tree->Count());
        state.counters["styleSheets"] = double(book->m_styleSheets.size());
        if (!state.range(0))
            state.PauseTiming();
        book.reset();
        tree.reset();
        if (!state.range(0))
            state.ResumeTiming();
    }
}

// Argument 0: opening only (closing is left out of the time); 1: opening and closing.
// On a shared machine the load changes from one second to the next, so a floor and a book timed
// in separate windows can differ by the load alone. Each is therefore timed in short repetitions
// that run interleaved at random with the others' (main turns that on), and the medians compared.
constexpr int kRepetitions = 9;
constexpr double kSecondsPerRepetition = 0.4;
BENCHMARK(ChmLibFloor)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kSecondsPerRepetition)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);
BENCHMARK(OpenBook)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kSecondsPerRepetition)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);

// Keeps the median time of each benchmark (its time when it ran once), to print the ratio after
// the normal report.
class CRatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void PrintRatio() const {
        for (const char* arg : {"/0", "/1"}) {
            const double floor = Time(std::string("ChmLibFloor") + arg);
            const double open = Time(std::string("OpenBook") + arg);
            const char* what = arg[1] == '0' ? "opening" : "opening and closing";
            if (floor <= 0 || open <= 0)
                std::printf("%s: not measured\n", what);
            else
                std::printf("%s: OpenBook / ChmLibFloor = %.2fx (target at most 1.50x)\n", what,
                            open / floor);
        }
    }

private:
    // The time of the benchmark whose name begins with prefix (its options follow a "/").
    double Time(const std::string& prefix) const {
        for (const auto& [name, time] : m_times) {
            if (name.rfind(prefix, 0) == 0)
                return time;
        }
        return 0;
    }

    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    if (!QFile::exists(QString::fromLocal8Bit(kBook))) {
        std::fprintf(stderr, "%s is missing (Debian package lazarus-doc-2.2)\n", kBook);
        return 1;
    }
    CBenchServices services;
    if (!services.IsValid()) {
        std::fputs("cannot create a temporary folder\n", stderr);
        return 1;
    }
    {
        CMemoryContentsTree tree;
        std::unique_ptr<TocItemList> slot;
        CChmBook book(tree, slot);
        if (!book.Open(QString::fromLocal8Bit(kBook)) || !book.m_contentsEntry) {
            std::fputs("the book has no contents entry\n", stderr);
            return 1;
        }
        g_contentsPath = book.m_contentsEntry->path.toStdString();
    }

    // Interleaving is on unless the command line says otherwise (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
