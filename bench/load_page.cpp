// Loading a page into the real HTML viewer control and laying it out, against the floor measured
// in the same run: a bare QTextBrowser given the same HTML text with its pictures and style sheet
// supplied from memory, laid out the same way. Two sets: topics of lcl.chm as the topic view
// writes them into the temp folder, and one page with twenty pictures. Prints the medians and
// their ratios.

#include "BenchServices.h"
#include "app/QuillonDoc.h"
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "display/HtmlControl.h"
#include "display/HtmlView.h"
#include "display/TextBrowserHtmlControl.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QTextBrowser>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Keeps the URL of the page the topic view wrote.
class CUrlControl final : public IHtmlControl {
public:
    void Send(const HtmlControlMessage& message) override {
        if (message.msg == kHtmlNavigate)
            m_url = message.url;
    }
    void SetHost(IHtmlControlHost*) override {}
    QWidget* Widget() override { return nullptr; }
    QString m_url;
};

// Answers every picture request with a picture already decoded, as a host with a warm cache of
// decoded pictures would.
class CMemoryHost final : public IHtmlControlHost {
public:
    int OnNotify(const HtmlNotification& n) override {
        if (n.code != kHtmlNotifyImage)
            return 1;
        m_pControl->Send(HtmlControlMessage::ImageAnswer(n.cookie, m_pictures.value(n.target)));
        return 1;
    }
    IHtmlControl* m_pControl = nullptr;
    QHash<QByteArray, QImage> m_pictures;
};

// The floor: Qt's own browser with everything in memory.
class CMemoryBrowser final : public QTextBrowser {
public:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource)
            return m_pictures.value(name.toString().toUtf8());
        if (type == QTextDocument::StyleSheetResource)
            return m_styleSheet;
        return {};
    }
    QHash<QByteArray, QImage> m_pictures;
    QString m_styleSheet;
};

struct Page {
    QString url;  // the page file, for the control
    QString html; // the same page as text, for the floor
};

struct BenchState {
    CBenchServices services;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> itemList;
    CQuillonDoc doc;
    std::unique_ptr<CTextBrowserHtmlControl> control;
    CMemoryHost host;
    std::unique_ptr<CMemoryBrowser> floor;
    std::vector<Page> topics;
    Page pictures;

    ~BenchState() {
        control.reset();
        floor.reset();
        doc.m_book.reset();
    }
};

BenchState* g_state = nullptr;

void LoadIntoControl(benchmark::State& state, const std::vector<Page>& pages) {
    CTextBrowserHtmlControl& control = *g_state->control;
    size_t i = 0;
    for (auto _ : state) {
        control.Send(HtmlControlMessage::Navigate(pages[i].url));
        benchmark::DoNotOptimize(control.document()->size());
        i = (i + 1) % pages.size();
    }
}

void LoadIntoFloor(benchmark::State& state, const std::vector<Page>& pages) {
    CMemoryBrowser& browser = *g_state->floor;
    size_t i = 0;
    for (auto _ : state) {
        browser.setHtml(pages[i].html);
        benchmark::DoNotOptimize(browser.document()->size());
        i = (i + 1) % pages.size();
    }
}

void BM_LclTopicControl(benchmark::State& state) {
    LoadIntoControl(state, g_state->topics);
}
void BM_LclTopicFloor(benchmark::State& state) {
    LoadIntoFloor(state, g_state->topics);
}
void BM_TwentyPicturesControl(benchmark::State& state) {
    LoadIntoControl(state, {g_state->pictures});
}
void BM_TwentyPicturesFloor(benchmark::State& state) {
    LoadIntoFloor(state, {g_state->pictures});
}

BENCHMARK(BM_LclTopicControl)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LclTopicFloor)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwentyPicturesControl)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwentyPicturesFloor)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

class CMedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median") {
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                m_cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_cpuMedians;
};

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A picture of some detail, so that drawing it is not a plain fill.
QImage Picture(int i) {
    QImage image(160 + 8 * i, 100 + 4 * i, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 160, 230));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawEllipse(image.rect().adjusted(10, 10, -10, -10));
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    return image;
}

bool PreparePages(BenchState& s) {
    CUrlControl capture;
    CHtmlVIew view(&capture, &s.doc);
    view.m_nHeadCase = 2;
    const QString temp = s.services.TempFolder();
    // fpdoc.css as the book keeps it, for the floor's style sheet requests.
    s.floor->m_styleSheet = QString::fromLatin1(ReadFile(temp + QStringLiteral("/fpdoc.css")));
    QStringList seen;
    for (TocItemHandle handle : *s.itemList) {
        const CMemoryContentsTree::Item* item = s.tree.GetItem(handle);
        if (!item || item->path.isEmpty() || seen.contains(QString::fromLatin1(item->path)))
            continue;
        const QString topic = QString::fromLatin1(item->path);
        seen.append(topic);
        view.m_strTopicPath = QStringLiteral("/");
        if (view.ShowTopic(topic) != 1)
            continue;
        // The view deletes its page file when it writes the next: keep a copy under a name of
        // our own.
        const QByteArray bytes = ReadFile(view.m_strPageFile);
        const QString kept = temp + QStringLiteral("/topic%1.html").arg(s.topics.size());
        if (bytes.isEmpty() || !WriteFile(kept, bytes))
            return false;
        s.topics.push_back({QStringLiteral("file://") + kept, QString::fromUtf8(bytes)});
        if (s.topics.size() == 100)
            break;
    }

    QByteArray html = "<html><head><meta charset=\"utf-8\"><title>Pictures</title></head><body>"
                      "<h1>Twenty pictures</h1>";
    for (int i = 0; i < 20; ++i) {
        const QByteArray name = "images/picture" + QByteArray::number(i) + ".png";
        s.host.m_pictures.insert(name, Picture(i));
        s.floor->m_pictures.insert(name, Picture(i));
        html += "<p>Picture " + QByteArray::number(i) + " shows a numbered ring on a tinted "
                "ground.</p><p><img src=\"" + name + "\" alt=\"picture\"></p>";
    }
    html += "</body></html>";
    const QString path = temp + QStringLiteral("/pictures.html");
    if (!WriteFile(path, html))
        return false;
    s.pictures = {QStringLiteral("file://") + path, QString::fromUtf8(html)};
    return !s.topics.empty();
}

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
    state->control = std::make_unique<CTextBrowserHtmlControl>(state->services.TempFolder());
    state->control->SetBookSource(&state->doc);
    state->control->SetHost(&state->host);
    state->host.m_pControl = state->control.get();
    state->floor = std::make_unique<CMemoryBrowser>();
    for (QTextBrowser* browser : {static_cast<QTextBrowser*>(state->control.get()),
                                  static_cast<QTextBrowser*>(state->floor.get())}) {
        browser->resize(800, 600);
        browser->show();
    }
    if (!PreparePages(*state)) {
        std::fprintf(stderr, "cannot prepare the pages\n");
        return 1;
    }
    g_state = state.get();

    CMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Wall-clock medians, and CPU-time medians, which a busy machine disturbs less.
    auto ratio = [&](const char* control, const char* floor) {
        const double c = reporter.m_medians[control];
        const double f = reporter.m_medians[floor];
        const double cc = reporter.m_cpuMedians[control];
        const double cf = reporter.m_cpuMedians[floor];
        std::printf("%-24s control %8.1f us, floor %8.1f us, ratio %.2fx; CPU %8.1f / %8.1f us, "
                    "ratio %.2fx (target <= 1.3x)\n",
                    control + 3, c, f, f > 0 ? c / f : 0.0, cc, cf, cf > 0 ? cc / cf : 0.0);
    };
    std::printf("lcl.chm topics: %zu of its contents; one page with twenty pictures\n",
                state->topics.size());
    ratio("BM_LclTopicControl", "BM_LclTopicFloor");
    ratio("BM_TwentyPicturesControl", "BM_TwentyPicturesFloor");
    g_state = nullptr;
    state.reset();
    return 0;
}
