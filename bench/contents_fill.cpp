// Filling the contents tree of a book with 100,000 contents items (five levels deep, compiled by
// chmcmd on first run): the item model the program uses (one array of fixed records, shared text
// and path pools) against the in-memory tree of one object per item with its own text, path and
// child list. Timed: the whole CChmBook::Open and close, and the sitemap parse alone with the
// removal of every item. The model's open is also timed with the sitemap read on a second thread
// while this one parses it, as the window's early open does on a machine with two processors.
// Prints the ratios at the end.

#include "BenchServices.h"
#include "BigBook.h"

#include "book/ChmBook.h"
#include "book/ContentsModel.h"
#include "book/MemoryContentsTree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

QString g_book;
QByteArray g_sitemap;

template <typename Tree>
void OpenAndClose(benchmark::State& state, const ContentsReading& reading = {}) {
    for (auto _ : state) {
        auto tree = std::make_unique<Tree>();
        std::unique_ptr<TocItemList> slot;
        auto book = std::make_unique<CChmBook>(*tree, slot);
        if (!book->Open(g_book, reading) || !slot || slot->size() != size_t(bigbook::kItems)) {
            state.SkipWithError("the book did not open with all its items");
            return;
        }
        book.reset();
        tree.reset();
    }
}

template <typename Tree>
void ParseAndRemove(benchmark::State& state) {
    Tree tree;
    std::unique_ptr<TocItemList> slot;
    CChmBook book(tree, slot);
    for (auto _ : state) {
        slot.reset();
        if (!book.ParseContents(g_sitemap.constData()) || slot->size() != size_t(bigbook::kItems)) {
            state.SkipWithError("the sitemap did not parse");
            return;
        }
        tree.RemoveAllItems();
    }
}

void ModelOpen(benchmark::State& state) { OpenAndClose<CContentsModel>(state); }
void MemoryTreeOpen(benchmark::State& state) { OpenAndClose<CMemoryContentsTree>(state); }
void ModelParse(benchmark::State& state) { ParseAndRemove<CContentsModel>(state); }
void MemoryTreeParse(benchmark::State& state) { ParseAndRemove<CMemoryContentsTree>(state); }
// The sitemap read on a second thread while this one parses what has arrived.
void ModelOpenReadingAlongside(benchmark::State& state) {
    OpenAndClose<CContentsModel>(state, ContentsReading{0});
}

constexpr int kRepetitions = 9;
constexpr double kSecondsPerRepetition = 0.5;
#define QUILLON_FILL_BENCH(name)                                                                   \
    BENCHMARK(name)                                                                                \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->MinTime(kSecondsPerRepetition)                                                           \
        ->Repetitions(kRepetitions)                                                                \
        ->DisplayAggregatesOnly(true)
QUILLON_FILL_BENCH(ModelOpen);
QUILLON_FILL_BENCH(MemoryTreeOpen);
QUILLON_FILL_BENCH(ModelOpenReadingAlongside);
QUILLON_FILL_BENCH(ModelParse);
QUILLON_FILL_BENCH(MemoryTreeParse);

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
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void PrintRatios() const {
        struct Ratio {
            const char* what;
            const char* first;
            const char* second;
            const char* firstLabel;
            const char* secondLabel;
        };
        for (const Ratio& r :
             {Ratio{"open and close", "ModelOpen", "MemoryTreeOpen", "model", "in-memory tree"},
              Ratio{"parse and remove", "ModelParse", "MemoryTreeParse", "model", "in-memory tree"},
              Ratio{"model open and close", "ModelOpenReadingAlongside", "ModelOpen",
                    "sitemap read alongside the parse", "read then parsed"}}) {
            const auto a = m_times.find(r.first);
            const auto b = m_times.find(r.second);
            if (a == m_times.end() || b == m_times.end() || b->second <= 0)
                std::printf("%s: not measured\n", r.what);
            else
                std::printf("%s: %s %.1f ms, %s %.1f ms, ratio %.2fx\n", r.what, r.firstLabel,
                            a->second, r.secondLabel, b->second, a->second / b->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    CBenchServices services;
    if (!services.IsValid()) {
        std::fputs("cannot create a temporary folder\n", stderr);
        return 1;
    }
    g_book = bigbook::Build(QStringLiteral(QUILLON_BENCH_DATA "/bigbook"));
    if (g_book.isEmpty())
        return 1;
    g_sitemap = bigbook::Sitemap();

    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
