// Showing a topic of lcl.chm (resolve, find, read, rewrite, write the page file, send the load
// message) against the floor measured in the same run: CHMLib resolving and reading the same
// entry and the same bytes written to a new file in place of the previous one. Prints the median
// time per topic of both and their ratio.

#include "BenchServices.h"
#include "app/QuillonDoc.h"
#include "book/MemoryContentsTree.h"
#include "display/HtmlControl.h"
#include "display/HtmlView.h"
#include "platform/FileSystem.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <chm_lib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Takes the load message and keeps nothing, as a control that has parsed it would.
class CCountingControl final : public IHtmlControl {
public:
    void Send(const HtmlControlMessage& message) override {
        if (message.msg == kHtmlNavigate)
            ++m_navigations;
    }
    void SetHost(IHtmlControlHost*) override {}
    QWidget* Widget() override { return nullptr; }
    long m_navigations = 0;
};

struct BenchState {
    CBenchServices services;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> itemList;
    CQuillonDoc doc;
    CCountingControl control;
    std::unique_ptr<CHtmlVIew> view;
    chmFile* archive = nullptr;
    std::vector<QString> topics;
    std::vector<QByteArray> topicPaths8;
    QString floorFile;

    ~BenchState() {
        view.reset();
        doc.m_book.reset();
        if (archive)
            chm_close(archive);
    }
};

BenchState* g_state = nullptr;

void BM_ShowTopic(benchmark::State& state) {
    BenchState& s = *g_state;
    size_t i = 0;
    for (auto _ : state) {
        s.view->m_strTopicPath = QStringLiteral("/");
        benchmark::DoNotOptimize(s.view->ShowTopic(s.topics[i]));
        i = (i + 1) % s.topics.size();
    }
}

void BM_Floor(benchmark::State& state) {
    BenchState& s = *g_state;
    std::vector<unsigned char> bytes;
    size_t i = 0;
    for (auto _ : state) {
        chmUnitInfo unit;
        if (chm_resolve_object(s.archive, s.topicPaths8[i].constData(), &unit) !=
            CHM_RESOLVE_SUCCESS) {
            state.SkipWithError("entry not found");
            break;
        }
        bytes.resize(size_t(unit.length));
        const LONGINT64 got =
            chm_retrieve_object(s.archive, &unit, bytes.data(), 0, LONGINT64(unit.length));
        // A new file each time, as every page is: rewriting a truncated file in place would make
        // ext4 flush it to disk on close.
        PosixFileSystem().DeleteFile(s.floorFile);
        PosixFileSystem().WriteFile(s.floorFile, reinterpret_cast<const char*>(bytes.data()),
                                    qsizetype(got));
        i = (i + 1) % s.topics.size();
    }
}

BENCHMARK(BM_ShowTopic)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps the medians for the ratio.
class CMedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto state = std::make_unique<BenchState>();
    if (!state->services.IsValid())
        return 1;
    state->doc.m_book = std::make_unique<CChmBook>(state->tree, state->itemList);
    if (!state->doc.m_book->Open(QStringLiteral(QUILLON_LCL_CHM)) || !state->itemList) {
        std::fprintf(stderr, "cannot open %s\n", QUILLON_LCL_CHM);
        return 1;
    }
    state->archive = chm_open(QUILLON_LCL_CHM);
    if (!state->archive)
        return 1;
    // The floor caches as many blocks as the book does, so neither side wins by its cache.
    chm_set_param(state->archive, CHM_PARAM_MAX_BLOCKS_CACHED, CChmBook::kCachedBlocks);
    // A few hundred distinct topics in contents order, each one CHMLib can resolve.
    for (TocItemHandle handle : *state->itemList) {
        const CMemoryContentsTree::Item* item = state->tree.GetItem(handle);
        if (!item || item->path.isEmpty())
            continue;
        chmUnitInfo unit;
        if (chm_resolve_object(state->archive, item->path.constData(), &unit) !=
            CHM_RESOLVE_SUCCESS)
            continue;
        const QString topic = QString::fromLatin1(item->path);
        if (std::find(state->topics.begin(), state->topics.end(), topic) != state->topics.end())
            continue;
        state->topics.push_back(topic);
        state->topicPaths8.push_back(item->path);
        if (state->topics.size() == 300)
            break;
    }
    if (state->topics.empty())
        return 1;
    state->view = std::make_unique<CHtmlVIew>(&state->control, &state->doc);
    state->view->m_nHeadCase = 2;
    state->floorFile = state->services.TempFolder() + QStringLiteral("/floor.html");
    g_state = state.get();

    CMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double show = reporter.m_medians["BM_ShowTopic"];
    const double floor = reporter.m_medians["BM_Floor"];
    std::printf("topics: %zu of lcl.chm's contents\n", state->topics.size());
    std::printf("median per topic: show %.1f us, floor %.1f us, ratio %.2fx (target <= 1.5x)\n",
                show, floor, floor > 0 ? show / floor : 0.0);
    g_state = nullptr;
    state.reset();
    return 0;
}
