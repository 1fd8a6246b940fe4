/*
 * Checks the splash view's embedded picture and how the view paints it. The first test reads the
 * raw resource bytes and checks the baseline frame header of the JPEG. The other tests render the
 * view into a 400 by 360 image through Render. They compare regions of that image with a decode of
 * the same resource or with the palette's window colour, or they count decodes through
 * DecodeCount. A view built with a resource path that does not exist keeps no data and paints only
 * background.
 */
#include "app/SplashView.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

QImage Render(QWidget& view) {
    // Resizing first gives the image a fixed size larger than the 240 by 268 picture, which leaves
    // background on the right and below it.
    view.resize(400, 360);
    QImage image(view.size(), QImage::Format_RGB32);
    // Filling black first means that any pixel the view leaves unpainted stays black rather than
    // undefined.
    image.fill(Qt::black);
    view.render(&image);
    return image;
}

// Largest difference of one colour channel over the rectangle of both images.
int MaxDifference(const QImage& a, const QImage& b, const QRect& area) {
    // The bounds are inclusive: QRect's right() is left+width-1 and bottom() is top+height-1, so a
    // 240 by 268 rect spans x 0..239 and y 0..267.
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace

TEST(SplashView, PictureIsABaselineJpegOf240By268WithThreeComponents) {
    QFile resource(CSplashView::DefaultPicture());
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
    // Start of frame 0 (baseline, 8 bits): length, precision, height, width, components.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    EXPECT_EQ(bytes.indexOf(QByteArray("\xFF\xC2", 2)), -1); // not progressive
    // These are offsets from the marker: 4 is the precision, 5-6 the height and 7-8 the width
    // (both big-endian), and 9 the component count. For example, a height of 268 is stored as the
    // bytes 1 and 12.
    const auto at = [&](qsizetype i) { return quint8(bytes[sof + i]); };
    EXPECT_EQ(at(4), 8);
    EXPECT_EQ(at(5) << 8 | at(6), 268);
    EXPECT_EQ(at(7) << 8 | at(8), 240);
    EXPECT_EQ(at(9), 3);
    EXPECT_EQ(CSplashView::DefaultPicture(), ":/JPG/187");
}

TEST(SplashView, DrawsThePictureAtTheTopLeftAndTheBackgroundAround) {
    CSplashView view;
    ASSERT_NE(view.m_pJpegData, nullptr);
    EXPECT_EQ(view.m_nJpegSize, quint32(view.m_hJpegResource.size()));
    const QImage shown = Render(view);
    const QImage expected = QImage(CSplashView::DefaultPicture()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(240, 268));
    // A tolerance of 2 per channel allows small differences between the view's decode and QImage's
    // decode of the same JPEG.
    EXPECT_LE(MaxDifference(shown, expected, QRect(0, 0, 240, 268)), 2);
    const QColor background = view.palette().color(QPalette::Window);
    // The points lie just right of the picture (x 240), at the far corner, just below the picture
    // (y 268) and inside the right strip.
    for (const QPoint p : {QPoint(240, 0), QPoint(399, 359), QPoint(0, 268), QPoint(300, 100)})
        EXPECT_EQ(QColor(shown.pixel(p)), background) << p.x() << "," << p.y();
}

TEST(SplashView, EveryPaintDecodesThePictureAgain) {
    CSplashView view;
    const QImage first = Render(view);
    EXPECT_EQ(view.DecodeCount(), 1);
    const QImage second = Render(view);
    EXPECT_EQ(view.DecodeCount(), 2);
    // Decoding again on every paint must still give identical pixels.
    EXPECT_EQ(first, second);
}

TEST(SplashView, MissingPictureLeavesTheViewBlank) {
    CSplashView view(nullptr, ":/JPG/no-such-picture");
    EXPECT_EQ(view.m_pJpegData, nullptr);
    EXPECT_EQ(view.m_nJpegSize, 0u);
    const QImage shown = Render(view);
    // With no data there is nothing to decode, so the count stays at zero even after a paint.
    EXPECT_EQ(view.DecodeCount(), 0);
    const QColor background = view.palette().color(QPalette::Window);
    EXPECT_EQ(QColor(shown.pixel(10, 10)), background);
    EXPECT_EQ(QColor(shown.pixel(200, 200)), background);
}
