// Decoding pictures through CDecodedImage (the decoder entry pulling 1024-byte slices through its
// read function) against the floor measured in the same run: QImage::fromData on the same bytes.
// Prints the median time per picture of both and their ratio for a JPEG, a PNG and a GIF.

#include "image/DecodedImage.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A picture with smooth areas, edges and some grain, as photographs and screenshots have.
QImage Scene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed nonzero seed for the xorshift below, so every run draws and encodes the same bytes.
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The low four bits give grain from -8 to 7.
            const int grain = int(state & 15) - 8;
            // Red ramps across the width and is masked to a byte, so grain wraps at the edges: at
            // x = 0 with grain -8 it becomes 248.
            const int r = (x * 255 / width + grain) & 0xFF;
            // Green is a checkerboard of 40-pixel squares, 60 or 200 plus grain, clamped when the
            // pixel is set.
            const int g = ((x / 40 + y / 40) % 2 ? 200 : 60) + grain;
            const int b = int(127 + 120 * std::sin(y * 0.05)) & 0xFF;
            image.setPixel(x, y, qRgb(r, qBound(0, g, 255), b));
        }
    }
    return image;
}

// A quality of -1 keeps the writer's default; a failed write leaves the bytes short, and the
// benchmarks then skip with "did not decode".
QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A GIF of 16 colours written with literal codes only (Qt writes no GIF).
QByteArray Gif(const QImage& image) {
    const int w = image.width(), h = image.height();
    QByteArray out("GIF89a");
    auto le16 = [&](int v) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8 & 0xFF));
    };
    le16(w);
    le16(h);
    // The flags byte sets the global table present with size field 3, which means 2^(3+1) = 16
    // entries.
    out.append(char(0xF3)); // global table of 16
    out.append(char(0));
    out.append(char(0));
    // Entry i holds red i*17, green 255 - i*17 and blue i*8; entry 15 is (255, 0, 120).
    for (int i = 0; i < 16; ++i) {
        out.append(char(i * 17));
        out.append(char(255 - i * 17));
        out.append(char(i * 8));
    }
    out.append(char(0x2C));
    le16(0);
    le16(0);
    le16(w);
    le16(h);
    out.append(char(0));
    // LZW minimum code size 4: clear is code 16, end is 17, and codes start 5 bits wide.
    out.append(char(4));
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Packs each 5-bit code least significant bit first, as GIF streams are read.
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 5;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    // Starting at 14 puts a clear first; a clear before every 14 literals resets the decoder's
    // table before its next free code needs a sixth bit.
    int run = 14;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (run == 14) {
                put(16);
                run = 0;
            }
            // Brightness 0 to 255 shifted right by 4 gives a palette index from 0 to 15.
            put(qGray(image.pixel(x, y)) >> 4);
            ++run;
        }
    }
    put(17);
    // Flushes the last bits of a code that did not fill a byte.
    if (bits > 0)
        data.append(char(acc & 0xFF));
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length: 600 bytes become
    // 255, 255 and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out.append(char(n));
        out.append(data.mid(at, n));
    }
    // An empty sub-block ends the image data, and 0x3B ends the file.
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

// Filled in main before any benchmark runs; keyed by the names the registered benchmarks carry.
std::map<std::string, QByteArray> g_pictures;
QImage* g_target = nullptr;

// A new CDecodedImage each iteration, so its construction is timed with the decoding; width 0
// counts as failure.
void BM_Decoded(benchmark::State& state, const std::string& name) {
    const QByteArray& bytes = g_pictures[name];
    for (auto _ : state) {
        CDecodedImage image;
        image.LoadFromBuffer(g_target, bytes.constData(), quint32(bytes.size()));
        if (image.GetWidth() == 0) {
            state.SkipWithError("did not decode");
            break;
        }
        benchmark::DoNotOptimize(image.Bitmap().constBits());
    }
}

void BM_Floor(benchmark::State& state, const std::string& name) {
    const QByteArray& bytes = g_pictures[name];
    for (auto _ : state) {
        const QImage image = QImage::fromData(bytes);
        if (image.isNull()) {
            state.SkipWithError("did not decode");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

class CMedianReporter final : public benchmark::ConsoleReporter {
public:
    // Keeps only the median aggregates, wall and CPU time in the run's own unit, microseconds
    // here, before printing as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
            {
                m_medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                m_cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_medians;
    std::map<std::string, double> m_cpuMedians;
};

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless the user chose a platform, so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const QImage scene = Scene(640, 480);
    g_pictures["jpeg"] = Encode(scene, "JPEG", 85);
    g_pictures["png"] = Encode(scene, "PNG");
    // The GIF is a quarter of the scene, 320 by 240.
    g_pictures["gif"] = Gif(scene.copy(0, 0, 320, 240));
    QImage target(8, 8, QImage::Format_RGB32); // a 32-bit screen
    g_target = &target;

    const std::vector<std::string> names{"jpeg", "png", "gif"};
    for (const std::string& name : names) {
        // Nine repetitions give the median the reporter keeps.
        benchmark::RegisterBenchmark(("BM_Decoded/" + name).c_str(), BM_Decoded, name)
            ->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Floor/" + name).c_str(), BM_Floor, name)
            ->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    }
    CMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark left out by a filter reads as 0 here, and its ratio prints as 0.
    for (const std::string& name : names) {
        const double decoded = reporter.m_medians["BM_Decoded/" + name];
        const double floor = reporter.m_medians["BM_Floor/" + name];
        const double decodedCpu = reporter.m_cpuMedians["BM_Decoded/" + name];
        const double floorCpu = reporter.m_cpuMedians["BM_Floor/" + name];
        std::printf("%s (%lld bytes): decoded %.1f us, floor %.1f us, ratio %.2fx (target <= 1.1x);"
                    " CPU time %.1f / %.1f us, %.2fx\n",
                    name.c_str(), static_cast<long long>(g_pictures[name].size()), decoded, floor,
                    floor > 0 ? decoded / floor : 0.0, decodedCpu, floorCpu,
                    floorCpu > 0 ? decodedCpu / floorCpu : 0.0);
    }
    g_target = nullptr;
    return 0;
}
