// Full-text search over lcl.chm against its floor: CHMLib alone reading exactly the bytes the
// search reads (the nodes on the path, the location blocks, the topic, title and URL records).
//
//     search_index [--rounds N] [--cache BLOCKS] [google benchmark flags]
//
// Prints, per CHMLib block-cache size, the median time of twenty searches (whole word and
// similar) and of their floor, and the ratio. Google Benchmark's own runs follow.

#include "platform/CodePage.h"
#include "search/FullTextIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char* const kWords[20] = {
    "tbutton", "canvas",  "caption",  "width",           "color",
    "font",    "onclick", "align",    "anchors",         "parent",
    "hint",    "visible", "enabled",  "cuebannerstates", "bitmap",
    "listbox", "scroll",  "treeview", "minmaxheight",    "glyphtransparent"};

struct ReadRecord {
    EIndexObject object;
    uint64_t offset;
    uint64_t size;
};

// Passes reads on to CHMLib and, while recording, notes each one.
class CRecordingObjects : public IIndexObjects {
public:
    explicit CRecordingObjects(chmFile* archive) : m_inner(archive) {}
    bool Resolve(EIndexObject object) override { return m_inner.Resolve(object); }
    uint64_t Length(EIndexObject object) const override { return m_inner.Length(object); }
    uint64_t Read(EIndexObject object, uint8_t* buffer, uint64_t offset, uint64_t size) override {
        if (m_recording)
            m_reads.push_back({object, offset, size});
        return m_inner.Read(object, buffer, offset, size);
    }
    bool m_recording = false;
    std::vector<ReadRecord> m_reads;

private:
    CChmIndexObjects m_inner;
};

// One archive handle with its cache size, a reader on it, and a second handle for the floor.
struct CBench {
    chmFile* searchFile = nullptr;
    chmFile* floorFile = nullptr;
    CCodePage codePage;
    CRecordingObjects* objects = nullptr;
    std::unique_ptr<CFullTextIndex> index;
    chmUnitInfo units[kIndexObjectCount] = {};
    std::vector<ReadRecord> reads[2]; // whole word, similar
    std::vector<uint8_t> buffer;

    bool Open(int cachedBlocks) {
        searchFile = chm_open(QUILLON_LCL_CHM);
        floorFile = chm_open(QUILLON_LCL_CHM);
        if (!searchFile || !floorFile)
            return false;
        if (cachedBlocks > 0) {
            chm_set_param(searchFile, CHM_PARAM_MAX_BLOCKS_CACHED, cachedBlocks);
            chm_set_param(floorFile, CHM_PARAM_MAX_BLOCKS_CACHED, cachedBlocks);
        }
        auto objectsOwned = std::make_unique<CRecordingObjects>(searchFile);
        objects = objectsOwned.get();
        index = std::make_unique<CFullTextIndex>(std::move(objectsOwned), codePage);
        if (!index->Open())
            return false;
        for (int i = 0; i < kIndexObjectCount; ++i) {
            if (chm_resolve_object(floorFile, IndexObjectPath(EIndexObject(i)), &units[i]) !=
                CHM_RESOLVE_SUCCESS)
                return false;
        }
        uint64_t largest = 0;
        for (int similar = 0; similar < 2; ++similar) {
            objects->m_reads.clear();
            objects->m_recording = true;
            Search(similar != 0);
            objects->m_recording = false;
            reads[similar] = objects->m_reads;
            for (const ReadRecord& r : reads[similar])
                largest = std::max(largest, r.size);
        }
        buffer.resize(largest);
        return true;
    }

    ~CBench() {
        index.reset();
        if (searchFile)
            chm_close(searchFile);
        if (floorFile)
            chm_close(floorFile);
    }

    int Search(bool similar) {
        int found = 0;
        for (const char* word : kWords) {
            SearchResults results;
            if (index->Search(QString::fromLatin1(word), similar, false, results) >= 0)
                found += int(results.size());
        }
        return found;
    }

    uint64_t Floor(bool similar) {
        uint64_t total = 0;
        for (const ReadRecord& r : reads[similar ? 1 : 0]) {
            const LONGINT64 got = chm_retrieve_object(floorFile, &units[int(r.object)],
                                                      buffer.data(), r.offset, LONGINT64(r.size));
            total += got > 0 ? uint64_t(got) : 0;
        }
        return total;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F> double TimeMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// 0: CHMLib's default.
const int kCacheSizes[] = {0, 16, 64, 256, 1024};

void RunComparison(int rounds, int onlyCache) {
    std::printf("%-8s %-7s %6s %12s %12s %7s %9s\n", "cache", "mode", "reads", "search ms",
                "floor ms", "ratio", "results");
    for (int cache : kCacheSizes) {
        if (onlyCache >= 0 && cache != onlyCache)
            continue;
        CBench bench;
        if (!bench.Open(cache)) {
            std::printf("cannot open %s\n", QUILLON_LCL_CHM);
            return;
        }
        for (int similar = 0; similar < 2; ++similar) {
            std::vector<double> search, floor;
            int results = 0;
            // Warm both handles' caches once, then alternate.
            results = bench.Search(similar);
            bench.Floor(similar);
            for (int round = 0; round < rounds; ++round) {
                search.push_back(TimeMs([&] { benchmark::DoNotOptimize(bench.Search(similar)); }));
                floor.push_back(TimeMs([&] { benchmark::DoNotOptimize(bench.Floor(similar)); }));
            }
            const double s = Median(search), f = Median(floor);
            std::printf("%-8s %-7s %6zu %12.3f %12.3f %7.3f %9d\n",
                        cache ? std::to_string(cache).c_str() : "default",
                        similar ? "similar" : "whole", bench.reads[similar].size(), s, f, s / f,
                        results);
        }
    }
}

void BM_Search(benchmark::State& state) {
    CBench bench;
    if (!bench.Open(int(state.range(1)))) {
        state.SkipWithError("cannot open lcl.chm");
        return;
    }
    const bool similar = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Search(similar));
}

void BM_Floor(benchmark::State& state) {
    CBench bench;
    if (!bench.Open(int(state.range(1)))) {
        state.SkipWithError("cannot open lcl.chm");
        return;
    }
    const bool similar = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Floor(similar));
}

BENCHMARK(BM_Search)->ArgsProduct({{0, 1}, {0, 64}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->ArgsProduct({{0, 1}, {0, 64}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    int onlyCache = -1;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc)
            onlyCache = std::atoi(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    RunComparison(rounds, onlyCache);
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
