/*
 * Tests CDecodedImage, which passes picture bytes to a decoder entry through a DecompressImageInfo
 * block and a read function, then keeps the resulting bitmap and can draw it. A test can give the
 * image a different entry. RecordingEntry copies the block and wraps the read function before
 * calling the real DecompressImageIndirect. DrainingEntry only pulls bytes and never decodes. Both
 * entries write to the global g_record, which the fixture points at its own record for each test.
 * DirectDecode calls DecompressImageIndirect with a hand-built block to check size limits,
 * scaling, transparent-colour keying and malformed blocks.
 */
#include "image/DecodedImage.h"
#include "support/CaseNames.h"
#include "support/widgets/TestPictures.h"

#include <QPaintDevice>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QColor kRed(220, 20, 30);
const QColor kBlue(10, 40, 200);

// Rows use index 0 (red) for the left half and index 1 (blue) for the rest. At width 37, 37 / 2 is
// 18, so columns 0 to 17 are red.
QByteArray GifTwoColour(int width, int height) {
    QList<quint8> indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            indices.append(x < width / 2 ? 0 : 1);
    }
    return EncodeGif(width, height, indices, {kRed, kBlue});
}

// A picture of 37 by 23 pixels, red on the left and blue on the right, in format.
QByteArray TwoColourBytes(const QString& format) {
    if (format == "GIF")
        return GifTwoColour(37, 23);
    return EncodePicture(TwoColourPicture(37, 23, kRed, kBlue), format.toLatin1().constData(),
                         format == "JPEG" ? 95 : -1);
}

// Each colour channel may differ by up to tolerance, and alpha is ignored. Lossy JPEG needs that
// slack, while the lossless formats are compared with 0.
bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// What one call of the decoder entry was given, and every read it saw.
struct EntryRecord {
    // How many times the entry ran; BlockTest expects exactly one.
    int calls = 0;
    DecompressImageInfo block;
    // Whether every byte of the work buffer was zero at the moment the entry was called.
    bool bufferAllZero = false;
    // Per read, the size requested and the count returned, kept index-aligned with delivered.
    std::vector<quint32> asked;
    std::vector<quint32> delivered;
};
// Set in SetUp and cleared in TearDown. The read hook is a plain function pointer with no
// captures, so it can reach the record only through this global.
EntryRecord* g_record = nullptr;
// The read function the entry was given; RecordingRead forwards every call to it.
ImageReadFunction g_innerRead = nullptr;

quint32 RecordingRead(void* destination, quint32 maxCount, void* user) {
    // Reads first, then records, so asked and delivered always grow together.
    const quint32 n = g_innerRead(destination, maxCount, user);
    g_record->asked.push_back(maxCount);
    g_record->delivered.push_back(n);
    return n;
}

void Remember(DecompressImageInfo* info) {
    ++g_record->calls;
    // Copies the block by value before the entry swaps pfnGetData. It then checks all dwBufferMax
    // bytes of the buffer as the entry received them.
    g_record->block = *info;
    g_record->bufferAllZero = true;
    for (quint32 i = 0; i < info->dwBufferMax; ++i)
        g_record->bufferAllZero = g_record->bufferAllZero && info->pbBuffer[i] == 0;
}

// Records the block, then decodes with the real decoder through a read function that records.
bool RecordingEntry(DecompressImageInfo* info) {
    Remember(info);
    // The original read function is saved before the hook replaces it. The real decoder then reads
    // through RecordingRead with lParam unchanged.
    g_innerRead = info->pfnGetData;
    info->pfnGetData = &RecordingRead;
    return DecompressImageIndirect(info);
}

// Records the block and pulls every byte itself in slices of the buffer's size, until 0.
bool DrainingEntry(DecompressImageInfo* info) {
    Remember(info);
    // The guard ends the loop even if the read function never returns 0. Returning false
    // afterwards means the image gets no bitmap.
    for (int guard = 0; guard < 100000; ++guard) {
        const quint32 n = info->pfnGetData(info->pbBuffer, info->dwBufferMax, info->lParam);
        g_record->asked.push_back(info->dwBufferMax);
        g_record->delivered.push_back(n);
        if (n == 0)
            break;
    }
    return false;
}

class DecodedImageTest : public ::testing::Test {
protected:
    void SetUp() override { g_record = &m_record; }
    void TearDown() override { g_record = nullptr; }

    // Pixels of a target filled with white, to draw on or to take the depth from.
    static QImage Target(QImage::Format format = QImage::Format_RGB32, int w = 64, int h = 48) {
        // The white fill gives untouched pixels a known colour for the drawing checks. Some tests
        // use the target only for its format, which sets the depth reported in the block.
        QImage target(w, h, format);
        target.fill(Qt::white);
        return target;
    }

    EntryRecord m_record;
};

// --- Formats -------------------------------------------------------------------------------------

class DecodedFormatTest : public DecodedImageTest, public ::testing::WithParamInterface<const char*> {};

// Pixel (3,11) lies in the red left half and (33,11) in the blue right half of the 37 by 23
// picture.
TEST_P(DecodedFormatTest, DecodesAtNaturalSizeWithItsColours) {
    const QString format = QString::fromLatin1(GetParam());
    const QByteArray bytes = TwoColourBytes(format);
    ASSERT_FALSE(bytes.isEmpty());
    const QImage target = Target();
    CDecodedImage image;
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    EXPECT_EQ(image.GetWidth(), 37);
    EXPECT_EQ(image.GetHeight(), 23);
    ASSERT_FALSE(image.Bitmap().isNull());
    EXPECT_EQ(image.Bitmap().size(), QSize(37, 23));
    const int tolerance = format == "JPEG" ? 24 : 0;
    EXPECT_TRUE(Near(image.Bitmap().pixelColor(3, 11), kRed, tolerance));
    EXPECT_TRUE(Near(image.Bitmap().pixelColor(33, 11), kBlue, tolerance));
}

// The lambda names each instance after its format string.
INSTANTIATE_TEST_SUITE_P(Formats, DecodedFormatTest, ::testing::Values("PNG", "JPEG", "GIF", "BMP"),
                         [](const auto& info) { return std::string(info.param); });

// --- Pictures that do not decode -----------------------------------------------------------------

struct BadCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const BadCase& row, std::ostream* os) {
    *os << row.name;
}

class UndecodableTest : public DecodedImageTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(UndecodableTest, LeavesNoBitmapAndDrawsNothing) {
    const QByteArray& bytes = GetParam().bytes;
    QImage target = Target();
    CDecodedImage image;
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_TRUE(image.Bitmap().isNull());
    EXPECT_TRUE(image.TakeBitmap().isNull());

    // Draw on an image with nothing decoded must leave every pixel of the white target unchanged.
    const QImage before = target.copy();
    {
        QPainter painter(&target);
        image.Draw(&painter, 0, 0);
    }
    EXPECT_EQ(target, before);
}

QByteArray Garbled(QByteArray bytes) {
    // XORs every third byte from offset 8 with 0x5A. The first 8 bytes, the length of the PNG
    // signature, are left intact while the rest is spoiled.
    for (qsizetype i = 8; i < bytes.size(); i += 3)
        bytes[i] = char(bytes[i] ^ 0x5A);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, UndecodableTest,
    ::testing::Values(BadCase{"Empty", QByteArray()},
                      BadCase{"NotAPicture", QByteArray("<html><body>no picture</body></html>")},
                      BadCase{"GarbledPng", Garbled(TwoColourBytes("PNG"))},
                      BadCase{"PngHeaderOnly", TwoColourBytes("PNG").left(40)},
                      BadCase{"GifWithoutFrame", TwoColourBytes("GIF").left(13 + 12)},
                      BadCase{"JpegMarkerOnly", QByteArray("\xFF\xD8\xFF", 3)}),
    CaseName());

// The length claims 500 bytes but the pointer is null. The first read delivers 0, so nothing is
// decoded.
TEST_F(DecodedImageTest, NullDataIsAnEmptyPicture) {
    CDecodedImage image(&RecordingEntry);
    image.LoadFromBuffer(nullptr, nullptr, 500);
    EXPECT_TRUE(image.Bitmap().isNull());
    EXPECT_EQ(image.GetWidth(), 0);
    ASSERT_FALSE(m_record.delivered.empty());
    EXPECT_EQ(m_record.delivered.front(), 0u);
}

// --- The read function ---------------------------------------------------------------------------

struct SliceCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const SliceCase& row, std::ostream* os) {
    *os << row.name;
}

class ReadSliceTest : public DecodedImageTest, public ::testing::WithParamInterface<SliceCase> {};

// The decoder asks for at most a buffer's worth, and gets the picture in order to its end.
TEST_P(ReadSliceTest, DecoderPullsSlicesOfAtMostTheWorkBuffer) {
    const QByteArray bytes = EncodePicture(NoisePicture(GetParam().width, GetParam().height), "PNG");
    CDecodedImage image(&RecordingEntry);
    image.LoadFromBuffer(nullptr, bytes.constData(), quint32(bytes.size()));
    EXPECT_EQ(image.GetWidth(), GetParam().width);
    ASSERT_FALSE(m_record.asked.empty());
    // Each read must ask for at most 1024 bytes and receive no more than it asked for. The
    // delivered total can never exceed the data.
    quint64 total = 0;
    for (size_t i = 0; i < m_record.asked.size(); ++i) {
        EXPECT_LE(m_record.asked[i], 1024u);
        EXPECT_LE(m_record.delivered[i], m_record.asked[i]);
        total += m_record.delivered[i];
    }
    EXPECT_LE(total, quint64(bytes.size()));
}

// Pulled to the end, the last slice is exactly the rest and the next read gives 0.
TEST_P(ReadSliceTest, LastSliceIsTheRestThenZero) {
    const QByteArray bytes = EncodePicture(NoisePicture(GetParam().width, GetParam().height), "PNG");
    CDecodedImage image(&DrainingEntry);
    image.LoadFromBuffer(nullptr, bytes.constData(), quint32(bytes.size()));
    const auto& got = m_record.delivered;
    // At least one data slice plus the closing read of 0.
    ASSERT_GE(got.size(), 2u);
    const quint32 size = quint32(bytes.size());
    // Worked example: 2500 bytes give 2500 / 1024 = 2 full slices, a third slice of 452, then a
    // read of 0, so four reads in all. An exact multiple of 1024 has no short slice, and its last
    // data slice is a full 1024.
    EXPECT_EQ(got.size(), size / 1024 + (size % 1024 ? 1 : 0) + 1);
    for (size_t i = 0; i + 2 < got.size(); ++i)
        EXPECT_EQ(got[i], 1024u);
    EXPECT_EQ(got[got.size() - 2], size % 1024 ? size % 1024 : 1024u);
    EXPECT_EQ(got.back(), 0u);
    EXPECT_EQ(image.GetWidth(), 0); // this entry makes no bitmap
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReadSliceTest,
                         ::testing::Values(SliceCase{"Tiny", 3, 2}, SliceCase{"Medium", 40, 30},
                                           SliceCase{"Large", 200, 150}),
                         CaseName());

TEST_F(DecodedImageTest, ReadFunctionDeliversTheRestWhenAskedForMore) {
    const char data[] = "0123456789";
    // The source holds the data, its length and a read position starting at 0. Each call copies
    // the smaller of the request and what remains, then advances the position.
    ImageBufferSource source{reinterpret_cast<const quint8*>(data), 10, 0};
    char out[8] = {};
    EXPECT_EQ(CDecodedImage::ReadFromSource(out, 7, &source), 7u);
    EXPECT_EQ(QByteArray(out, 7), "0123456");
    EXPECT_EQ(CDecodedImage::ReadFromSource(out, 7, &source), 3u);
    EXPECT_EQ(QByteArray(out, 3), "789");
    EXPECT_EQ(CDecodedImage::ReadFromSource(out, 7, &source), 0u);
    // A null source reads as empty.
    EXPECT_EQ(CDecodedImage::ReadFromSource(out, 7, nullptr), 0u);
}

// --- The block -----------------------------------------------------------------------------------

class BlockTest : public DecodedImageTest, public ::testing::WithParamInterface<BadCase> {};

// The block must be the same for good, corrupt, oversized and empty input. iBitDepth follows the
// 16 bits of the RGB16 target, and hdc is the target's address.
TEST_P(BlockTest, CarriesTheFixedValuesWhateverThePicture) {
    const QByteArray& bytes = GetParam().bytes;
    const QImage target = Target(QImage::Format_RGB16);
    CDecodedImage image(&RecordingEntry);
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    ASSERT_EQ(m_record.calls, 1);
    const DecompressImageInfo& b = m_record.block;
    EXPECT_EQ(b.dwSize, 60u);
    EXPECT_NE(b.pbBuffer, nullptr);
    EXPECT_EQ(b.dwBufferMax, 1024u);
    EXPECT_EQ(b.dwBufferCurrent, 0u);
    EXPECT_TRUE(m_record.bufferAllZero);
    EXPECT_NE(b.phBM, nullptr);
    EXPECT_EQ(b.ppImageRender, nullptr);
    EXPECT_EQ(b.iBitDepth, 16);
    EXPECT_NE(b.lParam, nullptr);
    EXPECT_EQ(b.hdc, &target);
    EXPECT_EQ(b.iScale, 100);
    EXPECT_EQ(b.iMaxWidth, 10000);
    EXPECT_EQ(b.iMaxHeight, 10000);
    EXPECT_NE(b.pfnGetData, nullptr);
    EXPECT_NE(b.pfnImageProgress, nullptr);
    EXPECT_EQ(b.crTransparentOverride, 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BlockTest,
    ::testing::Values(
        BadCase{"Png", TwoColourBytes("PNG")}, BadCase{"Jpeg", TwoColourBytes("JPEG")},
        BadCase{"Gif", TwoColourBytes("GIF")},
        BadCase{"Wide", EncodePicture(TwoColourPicture(12000, 2, kRed, kBlue), "PNG")},
        BadCase{"Corrupt", Garbled(TwoColourBytes("PNG"))}, BadCase{"Empty", QByteArray()}),
    CaseName());

// --- Output depth --------------------------------------------------------------------------------

struct DepthCase {
    const char* name;
    QImage::Format target;
    const char* picture;
};

void PrintTo(const DepthCase& row, std::ostream* os) {
    *os << row.name;
}

class OutputDepthTest : public DecodedImageTest, public ::testing::WithParamInterface<DepthCase> {};

// Whatever the picture's own depth, the bitmap ends at the target's depth, including a PNG with
// alpha drawn on a 16-bit target.
TEST_P(OutputDepthTest, FollowsTheTarget) {
    QByteArray bytes;
    // Half-transparent red on the left, for the rows that test alpha.
    if (QByteArray(GetParam().picture) == "PNG-alpha")
        bytes = EncodePicture(TwoColourPicture(37, 23, QColor(255, 0, 0, 128), kBlue,
                                               QImage::Format_ARGB32),
                              "PNG");
    else
        bytes = TwoColourBytes(GetParam().picture);
    const QImage target = Target(GetParam().target);
    CDecodedImage image;
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    ASSERT_FALSE(image.Bitmap().isNull());
    EXPECT_EQ(image.Bitmap().depth(), target.depth());
    EXPECT_EQ(image.Bitmap().size(), QSize(37, 23));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OutputDepthTest,
    ::testing::Values(DepthCase{"Mono_Gif", QImage::Format_Mono, "GIF"},
                      DepthCase{"Indexed8_Jpeg", QImage::Format_Indexed8, "JPEG"},
                      DepthCase{"Rgb555_Png", QImage::Format_RGB555, "PNG"},
                      DepthCase{"Rgb16_Jpeg", QImage::Format_RGB16, "JPEG"},
                      DepthCase{"Rgb16_PngAlpha", QImage::Format_RGB16, "PNG-alpha"},
                      DepthCase{"Rgb888_Gif", QImage::Format_RGB888, "GIF"},
                      DepthCase{"Rgb32_Gif", QImage::Format_RGB32, "GIF"},
                      DepthCase{"Argb32_PngAlpha", QImage::Format_ARGB32_Premultiplied,
                                "PNG-alpha"},
                      DepthCase{"Rgb32_Jpeg", QImage::Format_RGB32, "JPEG"}),
    CaseName());

// The RGB32 target has no alpha channel, yet the bitmap keeps the picture's alpha. The transparent
// left pixel stays 0 and the blue right pixel stays 255.
TEST_F(DecodedImageTest, KeepsThePicturesTransparencyAtTrueColour) {
    const QByteArray bytes = EncodePicture(
        TwoColourPicture(10, 4, QColor(0, 0, 0, 0), kBlue, QImage::Format_ARGB32), "PNG");
    const QImage target = Target(QImage::Format_RGB32);
    CDecodedImage image;
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    ASSERT_TRUE(image.Bitmap().hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.Bitmap().pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.Bitmap().pixel(8, 1)), 255);
}

// A window of 24-bit colour, as an X server's usual visual reports itself.
class CTrueColourWindow final : public QPaintDevice {
public:
    int devType() const override { return QInternal::Widget; }
    // Nothing paints on this device in the test, so no engine is returned.
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // Depth 24 is the value under test. The other metrics describe a 64 by 64 device at 96 DPI and
    // pixel ratio 1.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmDepth:
            return 24;
        case PdmWidth:
        case PdmHeight:
            return 64;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

TEST_F(DecodedImageTest, KeepsTransparencyForATwentyFourBitWindow) {
    // Decoded to 24-bit pixels, the transparent part would come out black on the page.
    const QByteArray bytes = EncodePicture(
        TwoColourPicture(10, 4, QColor(0, 0, 0, 0), kBlue, QImage::Format_ARGB32), "PNG");
    const CTrueColourWindow window;
    CDecodedImage image;
    image.LoadFromBuffer(&window, bytes.constData(), quint32(bytes.size()));
    ASSERT_TRUE(image.Bitmap().hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.Bitmap().pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(image.Bitmap().pixel(8, 1)), 255);

    // The same picture for a 24-bit image still comes out at that image's depth.
    const QImage target = Target(QImage::Format_RGB888);
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    EXPECT_EQ(image.Bitmap().depth(), 24);
}

// --- Draw ----------------------------------------------------------------------------------------

TEST_F(DecodedImageTest, DrawCopiesTheBitmapAtItsPlaceAndNaturalSize) {
    // The 37 by 23 bitmap placed at (5,7) covers x 5..41 and y 7..29. The pixels just outside each
    // edge must stay white.
    const QByteArray bytes = TwoColourBytes("PNG");
    QImage target = Target(QImage::Format_ARGB32_Premultiplied);
    CDecodedImage image;
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    {
        QPainter painter(&target);
        image.Draw(&painter, 5, 7);
    }
    EXPECT_EQ(target.pixelColor(4, 7), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(5, 6), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(5, 7), kRed);
    EXPECT_EQ(target.pixelColor(5 + 36, 7 + 22), kBlue);
    EXPECT_EQ(target.pixelColor(5 + 37, 7 + 22), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(5 + 36, 7 + 23), QColor(Qt::white));
}

// A fully transparent source pixel leaves alpha 0 on the white target, which blending over white
// could not produce.
TEST_F(DecodedImageTest, DrawReplacesRatherThanBlends) {
    const QByteArray bytes = EncodePicture(
        TwoColourPicture(10, 4, QColor(0, 0, 0, 0), kBlue, QImage::Format_ARGB32), "PNG");
    QImage target = Target(QImage::Format_ARGB32_Premultiplied);
    CDecodedImage image;
    image.LoadFromBuffer(&target, bytes.constData(), quint32(bytes.size()));
    {
        QPainter painter(&target);
        image.Draw(&painter, 0, 0);
    }
    EXPECT_EQ(qAlpha(target.pixel(1, 1)), 0);
    EXPECT_EQ(target.pixelColor(8, 1), kBlue);
}

TEST_F(DecodedImageTest, TakenBitmapLeavesTheSizeAndTheObjectWithoutPixels) {
    const QByteArray bytes = TwoColourBytes("GIF");
    CDecodedImage image;
    image.LoadFromBuffer(nullptr, bytes.constData(), quint32(bytes.size()));
    // TakeBitmap moves the pixels out of the image, but its width and height stay.
    const QImage taken = image.TakeBitmap();
    EXPECT_EQ(taken.size(), QSize(37, 23));
    EXPECT_TRUE(image.Bitmap().isNull());
    EXPECT_EQ(image.GetWidth(), 37);
    EXPECT_EQ(image.GetHeight(), 23);
}

// --- The decoder entry itself ----------------------------------------------------------------------

// Drives the decoder directly over bytes, with limits and scale of the test's choosing.
struct DirectDecode {
    QByteArray bytes;
    ImageBufferSource source;
    // The work buffer; dwBufferMax is set from its size.
    quint8 buffer[1024] = {};
    QImage bitmap;
    DecompressImageInfo info;
    // Running total of bytes handed to the decoder, used to show that a refusal comes early.
    quint64 pulled = 0;

    explicit DirectDecode(QByteArray b) : bytes(std::move(b)) {
        // source is set in the body, once bytes already owns the data it points into.
        source = {reinterpret_cast<const quint8*>(bytes.constData()), quint32(bytes.size()), 0};
        info.dwSize = kDecompressImageInfoSize;
        info.pbBuffer = buffer;
        info.dwBufferMax = sizeof buffer;
        info.phBM = &bitmap;
        info.iBitDepth = 32;
        info.lParam = this;
        info.iScale = 100;
        info.iMaxWidth = 10000;
        info.iMaxHeight = 10000;
        // A lambda with no captures converts to the function pointer. It finds its object through
        // lParam, which the constructor sets to this.
        info.pfnGetData = [](void* d, quint32 n, void* user) {
            auto* self = static_cast<DirectDecode*>(user);
            const quint32 got = CDecodedImage::ReadFromSource(d, n, &self->source);
            self->pulled += got;
            return got;
        };
    }
    bool Run() { return DecompressImageIndirect(&info); }
};

struct LimitCase {
    const char* name;
    QByteArray bytes;
    int maxWidth;
    int maxHeight;
    bool decodes;
};

void PrintTo(const LimitCase& row, std::ostream* os) {
    *os << row.name;
}

class LimitTest : public ::testing::TestWithParam<LimitCase> {};

// Pictures exactly at the limits decode, and one pixel over in either direction is refused. A
// refused decode leaves no bitmap.
TEST_P(LimitTest, RefusesPicturesAboveTheLimits) {
    DirectDecode d(GetParam().bytes);
    d.info.iMaxWidth = GetParam().maxWidth;
    d.info.iMaxHeight = GetParam().maxHeight;
    EXPECT_EQ(d.Run(), GetParam().decodes);
    EXPECT_EQ(d.bitmap.isNull(), !GetParam().decodes);
}

QByteArray GifOfScreen(int screenWidth, int screenHeight) {
    // A 4 by 4 frame with a logical screen of the given size, so the screen size alone can exceed
    // the limits.
    return EncodeGif(4, 4, QList<quint8>(16, 1), {kRed, kBlue}, screenWidth, screenHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LimitTest,
    ::testing::Values(
        LimitCase{"PngAtLimit", EncodePicture(NoisePicture(50, 40), "PNG"), 50, 40, true},
        LimitCase{"PngWider", EncodePicture(NoisePicture(51, 40), "PNG"), 50, 40, false},
        LimitCase{"PngTaller", EncodePicture(NoisePicture(50, 41), "PNG"), 50, 40, false},
        LimitCase{"JpegWider", EncodePicture(NoisePicture(51, 10), "JPEG"), 50, 40, false},
        LimitCase{"GifScreenWider", GifOfScreen(10001, 4), 10000, 10000, false},
        LimitCase{"GifScreenHuge", GifOfScreen(65535, 65535), 10000, 10000, false},
        LimitCase{"GifScreenAtLimit", GifOfScreen(60, 20), 60, 20, true},
        LimitCase{"PngWideAtDefaultLimits",
                  EncodePicture(TwoColourPicture(10001, 1, kRed, kBlue), "PNG"), 10000, 10000,
                  false}),
    CaseName());

// A picture over the limits is refused from its header, long before its pixels are read.
TEST(DecoderEntryTest, RefusesFromTheHeaderWithoutReadingThePixels) {
    // Varied indices and a full 256-colour palette keep the GIF large, as the size assertion below
    // requires.
    QList<quint8> indices;
    for (int i = 0; i < 400 * 400; ++i)
        indices.append(quint8((i * 7919) % 251));
    QList<QColor> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(QColor(i, 255 - i, (i * 3) % 256));
    for (const QByteArray& bytes :
         {EncodePicture(NoisePicture(400, 400), "PNG"), EncodeGif(400, 400, indices, palette)}) {
        ASSERT_GT(bytes.size(), 150000);
        DirectDecode d(bytes);
        d.info.iMaxWidth = 300;
        d.info.iMaxHeight = 300;
        EXPECT_FALSE(d.Run());
        // Far below the data size: the decoder gave up after reading only the header.
        EXPECT_LT(d.pulled, 65536u);
    }
}

TEST(DecoderEntryTest, ScalesAndKeysOutTheTransparentColour) {
    DirectDecode d(EncodePicture(TwoColourPicture(40, 20, kRed, kBlue), "PNG"));
    d.info.iScale = 50;
    // The colour is packed with red in the low byte, then green, then blue.
    d.info.crTransparentOverride = quint32(kBlue.red() | kBlue.green() << 8 | kBlue.blue() << 16);
    ASSERT_TRUE(d.Run());
    // Scale 50 halves 40 by 20 to 20 by 10. The red left half stays opaque, and the blue right
    // half, which matches the override, becomes transparent.
    EXPECT_EQ(d.bitmap.size(), QSize(20, 10));
    EXPECT_EQ(qAlpha(d.bitmap.pixel(2, 5)), 255);
    EXPECT_EQ(qAlpha(d.bitmap.pixel(18, 5)), 0);
}

TEST(DecoderEntryTest, RefusesAMalformedBlock) {
    const QByteArray bytes = TwoColourBytes("PNG");
    const auto spoil = std::vector<void (*)(DecompressImageInfo&)>{
        [](DecompressImageInfo& i) { i.dwSize = 56; },
        [](DecompressImageInfo& i) { i.pbBuffer = nullptr; },
        [](DecompressImageInfo& i) { i.dwBufferMax = 0; },
        [](DecompressImageInfo& i) { i.dwBufferCurrent = 2000; },
        [](DecompressImageInfo& i) { i.phBM = nullptr; },
        [](DecompressImageInfo& i) { i.pfnGetData = nullptr; },
        [](DecompressImageInfo& i) { i.iScale = 0; },
        [](DecompressImageInfo& i) { i.iMaxWidth = 0; },
    };
    // Each run spoils one field of a fresh, otherwise valid block, and k identifies that field in
    // any failure.
    for (size_t k = 0; k < spoil.size(); ++k) {
        DirectDecode d(bytes);
        spoil[k](d.info);
        EXPECT_FALSE(DecompressImageIndirect(&d.info)) << "spoiled field " << k;
        EXPECT_TRUE(d.bitmap.isNull());
    }
    EXPECT_FALSE(DecompressImageIndirect(nullptr));
}

// A read function that claims to have delivered more than the buffer holds is not believed.
TEST(DecoderEntryTest, DisbelievesAReadFunctionThatOverstates) {
    DirectDecode d(TwoColourBytes("PNG"));
    // Always claims one byte more than it was asked for.
    d.info.pfnGetData = [](void*, quint32 n, void*) { return n + 1; };
    EXPECT_FALSE(d.Run());
    EXPECT_TRUE(d.bitmap.isNull());
}

} // namespace
