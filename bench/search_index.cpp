// Full-text search over lcl.chm against its floor: CHMLib alone reading exactly the bytes the
// search reads (the nodes on the path, the location blocks, the topic, title and URL records).
//
//     search_index [--rounds N] [--cache BLOCKS] [google benchmark flags]
//
// Prints, per CHMLib block-cache size, the median time of twenty searches (whole word and
// similar) and of their floor, and the ratio, in wall-clock time and in the process's CPU time
// (which a busy machine disturbs less). A second floor adds what any reader returning
// SearchResults must also do: the same reads, each found URL and title turned into a QString and
// put into a result map per word (kept to 200), and the maps freed. Google Benchmark's own runs
// follow. The program's cache size is 256 blocks (CChmBook::Open).

#include "platform/CodePage.h"
#include "search/FullTextIndex.h"

#include <benchmark/benchmark.h>

#include <chm_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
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

// One archive handle with its cache size and two readers on it: one that records its reads
// once, and the program's own reader, which is the one timed (so the recording costs it
// nothing). A second handle serves the floor.
struct CBench {
    chmFile* searchFile = nullptr;
    chmFile* floorFile = nullptr;
    CCodePage codePage;
    CRecordingObjects* objects = nullptr;
    std::unique_ptr<CFullTextIndex> recorder;
    std::unique_ptr<CFullTextIndex> index;
    chmUnitInfo units[kIndexObjectCount] = {};
    std::vector<ReadRecord> reads[2];  // whole word, similar
    std::vector<size_t> wordStarts[2]; // the first read of each word
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> titleBuffer;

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
        recorder = std::make_unique<CFullTextIndex>(std::move(objectsOwned), codePage);
        index = std::make_unique<CFullTextIndex>(searchFile, codePage);
        if (!recorder->Open() || !index->Open())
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
            for (const char* word : kWords) {
                wordStarts[similar].push_back(objects->m_reads.size());
                SearchResults results;
                recorder->Search(QString::fromLatin1(word), similar != 0, false, results);
            }
            objects->m_recording = false;
            reads[similar] = objects->m_reads;
            for (const ReadRecord& r : reads[similar])
                largest = std::max(largest, r.size);
        }
        buffer.resize(largest + 1);
        titleBuffer.resize(largest + 1);
        return true;
    }

    ~CBench() {
        index.reset();
        recorder.reset();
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

    // The floor's reads, plus a result map per word built from the URLs and titles read.
    uint64_t FloorWithResults(bool similar) {
        const std::vector<ReadRecord>& list = reads[similar ? 1 : 0];
        const std::vector<size_t>& starts = wordStarts[similar ? 1 : 0];
        uint64_t total = 0;
        size_t nextWord = 0;
        SearchResults results;
        size_t titleLength = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            while (nextWord < starts.size() && starts[nextWord] == i) {
                total += uint64_t(results.size());
                results = SearchResults();
                ++nextWord;
            }
            const ReadRecord& r = list[i];
            const bool title = r.object == EIndexObject::Strings;
            uint8_t* target = title ? titleBuffer.data() : buffer.data();
            const LONGINT64 got = chm_retrieve_object(floorFile, &units[int(r.object)], target,
                                                      r.offset, LONGINT64(r.size));
            const size_t size = got > 0 ? size_t(got) : 0;
            if (title)
                titleLength = strnlen(reinterpret_cast<const char*>(target), size);
            if (r.object == EIndexObject::UrlStrings && size > 0 &&
                results.size() < kMaxSearchResults) {
                const char* url = reinterpret_cast<const char*>(target);
                results.insert(
                    QString::fromLatin1(url, qsizetype(strnlen(url, size))),
                    QString::fromLatin1(reinterpret_cast<const char*>(titleBuffer.data()),
                                        qsizetype(titleLength)));
            }
        }
        return total + uint64_t(results.size());
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Times {
    std::vector<double> wall, cpu;
};

template <typename F> void TimeMs(Times& times, F&& f) {
    const double cpuStart = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    f();
    times.wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    times.cpu.push_back(CpuMs() - cpuStart);
}

// 0: CHMLib's default.
const int kCacheSizes[] = {0, 16, 64, 128, 256, 1024};

void RunComparison(int rounds, int onlyCache) {
    std::printf("%-8s %-7s %6s %10s %10s %7s %14s %7s %8s   %s\n", "cache", "mode", "reads",
                "search ms", "floor ms", "ratio", "floor+map ms", "ratio", "results",
                "CPU ms: search floor floor+map");
    std::vector<int> caches(std::begin(kCacheSizes), std::end(kCacheSizes));
    if (onlyCache >= 0)
        caches = {onlyCache};
    for (int cache : caches) {
        CBench bench;
        if (!bench.Open(cache)) {
            std::printf("cannot open %s\n", QUILLON_LCL_CHM);
            return;
        }
        for (int similar = 0; similar < 2; ++similar) {
            Times search, floor, floorMap;
            int results = 0;
            // Warm both handles' caches once, then alternate.
            results = bench.Search(similar);
            bench.Floor(similar);
            for (int round = 0; round < rounds; ++round) {
                TimeMs(search, [&] { benchmark::DoNotOptimize(bench.Search(similar)); });
                TimeMs(floor, [&] { benchmark::DoNotOptimize(bench.Floor(similar)); });
                TimeMs(floorMap,
                       [&] { benchmark::DoNotOptimize(bench.FloorWithResults(similar)); });
            }
            const double s = Median(search.wall), f = Median(floor.wall),
                         fm = Median(floorMap.wall);
            std::printf("%-8s %-7s %6zu %10.3f %10.3f %7.3f %14.3f %7.3f %8d   %.3f %.3f %.3f\n",
                        cache ? std::to_string(cache).c_str() : "default",
                        similar ? "similar" : "whole", bench.reads[similar].size(), s, f, s / f, fm,
                        s / fm, results, Median(search.cpu), Median(floor.cpu),
                        Median(floorMap.cpu));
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

BENCHMARK(BM_Search)->ArgsProduct({{0, 1}, {0, 256}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->ArgsProduct({{0, 1}, {0, 256}})->Unit(benchmark::kMillisecond);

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
