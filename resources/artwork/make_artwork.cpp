// Draws the program's pictures once: the start-up picture (240 x 268 baseline JPEG), the About
// box's logo (70 x 85) and badge (106 x 44). Not part of the build; the outputs are committed.
//
//   g++ -std=c++20 -fPIC make_artwork.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_artwork
//   QT_QPA_PLATFORM=offscreen ./make_artwork ..
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Shared colours: navy fills the open book's cover, the logo's book and the splash title; rust and
// gold are the two ends of the quill's gradient; paper is the middle shade of each open page and
// the logo's page edge.
const QColor kNavy(0x24, 0x3f, 0x60);
const QColor kPaper(0xfb, 0xf6, 0xe6);
const QColor kRust(0xbf, 0x58, 0x2a);
const QColor kGold(0xe8, 0xc2, 0x6a);

// Draws the navy cover first, then two mirrored pages over it. Only the cover's rim, 6 px past
// each side of r and up to 12 px below its bottom, stays in view. Each page has six text lines.
// The pen is left set to the text-line pen on return.
void DrawOpenBook(QPainter& p, QRectF r) {
    const double cx = r.center().x();
    const double top = r.top(), bottom = r.bottom();
    // Cover behind the pages.
    QPainterPath cover;
    cover.moveTo(r.left() - 6, top + 14);
    // Each half of the top edge bows up toward top + 4 between a corner at top + 14 and the spine
    // at top + 20, so the cover dips at the fold.
    cover.quadTo(cx - r.width() / 4, top + 4, cx, top + 20);
    cover.quadTo(cx + r.width() / 4, top + 4, r.right() + 6, top + 14);
    cover.lineTo(r.right() + 6, bottom + 8);
    cover.quadTo(cx + r.width() / 4, bottom - 2, cx, bottom + 12);
    cover.quadTo(cx - r.width() / 4, bottom - 2, r.left() - 6, bottom + 8);
    cover.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawPath(cover);
    // Two pages.
    for (int side = -1; side <= 1; side += 2) {
        QPainterPath page;
        // The loop runs exactly twice, with side -1 for the left page and +1 for the right one.
        // edge is the page's outer side and cx is the shared spine.
        const double edge = side < 0 ? r.left() : r.right();
        page.moveTo(cx, top + 14);
        page.quadTo((cx + edge) / 2, top - 4, edge, top + 6);
        page.lineTo(edge, bottom);
        page.quadTo((cx + edge) / 2, bottom - 14, cx, bottom + 6);
        page.closeSubpath();
        // The gradient runs along x only, from the spine to the page's edge. It is darkest at the
        // fold, reaches the paper colour a quarter of the way out and ends a little lighter than
        // the fold at the edge.
        QLinearGradient shade(cx, 0, edge, 0);
        shade.setColorAt(0, QColor(0xe3, 0xdc, 0xc6));
        shade.setColorAt(0.25, kPaper);
        shade.setColorAt(1, QColor(0xf4, 0xee, 0xdb));
        p.setBrush(shade);
        p.setPen(QPen(QColor(0x9a, 0x8f, 0x74), 1.0));
        p.drawPath(page);
        // Lines of text.
        p.setPen(QPen(QColor(0x8d, 0x99, 0xa8), 1.6, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 6; ++line) {
            // The lines are spaced evenly over bottom - top - 34. In the splash call, top is 52
            // and the height is 92, so the step is 58 / 6 ≈ 9.67 and the lines fall at y = 74
            // through about 122.3.
            const double y = top + 22 + line * ((bottom - top - 34) / 6.0);
            // inner and outer sit 10 px in from the spine and from the edge. Multiplying by side
            // turns the offset the right way on either page.
            const double inner = cx + side * 10, outer = edge - side * 10;
            // The lines with index 2 and 5 (every third line) reach only 60% of the way to outer.
            const double len = (line % 3 == 2) ? 0.6 : 1.0;
            // Each line starts 2 px lower than it ends, so the text rows tilt slightly upward
            // toward the page's outer edge.
            p.drawLine(QPointF(inner, y + 2), QPointF(inner + (outer - inner) * len, y));
        }
    }
}

// Draws the quill in a frame whose origin is at tip and whose x axis is turned by angleDeg (Qt
// turns clockwise for positive angles, so the negative angles used here point the quill up and to
// the right). save and restore keep the translate and rotate from reaching later drawing.
void DrawQuill(QPainter& p, QPointF tip, double length, double angleDeg) {
    p.save();
    p.translate(tip);
    p.rotate(angleDeg);
    QPainterPath vane;
    vane.moveTo(0, 0);
    // The vane is two cubic curves from the tip out to (length, -0.04·length) and back. The upper
    // curve bulges to about 0.2·length above the shaft and the lower one only about 0.06·length
    // below it, so the feather is lopsided.
    vane.cubicTo(length * 0.25, -length * 0.16, length * 0.7, -length * 0.2, length, -length * 0.04);
    vane.cubicTo(length * 0.72, length * 0.05, length * 0.3, length * 0.06, 0, 0);
    QLinearGradient g(0, 0, length, 0);
    g.setColorAt(0, kRust);
    g.setColorAt(1, kGold);
    p.setBrush(g);
    p.setPen(QPen(QColor(0x7a, 0x36, 0x18), 0.8));
    p.drawPath(vane);
    p.setPen(QPen(QColor(0x5a, 0x2a, 0x14), 1.2, Qt::SolidLine, Qt::RoundCap));
    // The shaft stops at 0.95·length, a little short of the vane's far point.
    p.drawLine(QPointF(0, 0), QPointF(length * 0.95, -length * 0.05));
    p.restore();
}

// Builds the opaque 240 x 268 splash. A vertical three-stop sky fills it, and a white radial glow
// centred at (120, 96) with radius 90 fades to fully transparent. The book and quill are drawn
// over both, then three text rows and a rust rule below them.
QImage Splash() {
    QImage image(240, 268, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 268);
    sky.setColorAt(0, QColor(0xdc, 0xe8, 0xf3));
    sky.setColorAt(0.55, QColor(0xf7, 0xf3, 0xe6));
    sky.setColorAt(1, QColor(0xee, 0xe3, 0xc8));
    p.fillRect(image.rect(), sky);
    QRadialGradient glow(120, 96, 90);
    glow.setColorAt(0, QColor(255, 255, 255, 200));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);

    // x runs from 38 to 38 + 164 = 202, so the book is centred on x = 120, the image's middle.
    // With the cover's extra 12 px it ends by y = 156, above the title row at 168.
    DrawOpenBook(p, QRectF(38, 52, 164, 92));
    // The quill's tip lands at (150, 128), over the right-hand page's lower part, and the quill
    // rises from there at -58 degrees.
    DrawQuill(p, QPointF(150, 128), 92, -58);

    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kNavy);
    p.drawText(QRectF(0, 168, 240, 42), Qt::AlignCenter, QStringLiteral("Quillon"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(QColor(0x55, 0x5f, 0x6b));
    p.drawText(QRectF(0, 208, 240, 20), Qt::AlignCenter,
               QStringLiteral("a reader for compiled help books"));
    p.setPen(QPen(kRust, 1.5));
    p.drawLine(QPointF(70, 236), QPointF(170, 236));
    p.setPen(QColor(0x77, 0x77, 0x77));
    // The same font object is reused for the bottom hint at 10 px; it is re-set with setFont
    // because the painter keeps its own copy.
    sub.setPixelSize(10);
    p.setFont(sub);
    p.drawText(QRectF(0, 242, 240, 18), Qt::AlignCenter, QStringLiteral("File \u203a Open\u2026 to begin"));
    return image;
}

// Draws the 70 x 85 logo on a flat fill: a navy 40 x 60 rounded book standing at (12, 10), a 5 px
// paper strip across its foot, two gold title lines, and a quill starting at the book's foot.
QImage Logo() {
    QImage image(70, 85, QImage::Format_RGB32);
    image.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A closed book standing, with the quill across it.
    p.setPen(QPen(QColor(0x1a, 0x2e, 0x46), 1.5));
    p.setBrush(kNavy);
    p.drawRoundedRect(QRectF(12, 10, 40, 60), 3, 3);
    p.setBrush(kPaper);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(17, 66, 34, 5));
    p.setPen(QPen(kGold, 1.5));
    p.drawLine(QPointF(20, 24), QPointF(44, 24));
    p.drawLine(QPointF(20, 30), QPointF(40, 30));
    DrawQuill(p, QPointF(26, 66), 58, -62);
    return image;
}

// Draws the 106 x 44 badge. The rounded frame is inset 2 px on every side so the 1.5 px rust pen
// is not clipped at the image's edge. Two centred text rows sit inside it.
QImage Badge() {
    QImage image(106, 44, QImage::Format_RGB32);
    image.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kRust, 1.5));
    p.setBrush(QColor(0xfb, 0xf1, 0xe4));
    p.drawRoundedRect(QRectF(2, 2, 102, 40), 8, 8);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kNavy);
    p.drawText(QRectF(2, 5, 102, 18), Qt::AlignCenter, QStringLiteral("Qt 6 \u00b7 CHMLib"));
    f.setBold(false);
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(QColor(0x55, 0x5f, 0x6b));
    p.drawText(QRectF(2, 21, 102, 18), Qt::AlignCenter, QStringLiteral("Linux desktop"));
    return image;
}

} // namespace

// The image writes need a QGuiApplication first, for the painters' fonts. The output folder is the
// first argument, else the current folder. The program returns 1 at the first write that fails.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QImageWriter splash(out + QStringLiteral("/splash.jpg"), "jpeg");
    splash.setQuality(92);
    // Turning off both optimized and progressive writing keeps the splash a baseline JPEG.
    splash.setOptimizedWrite(false);
    splash.setProgressiveScanWrite(false);
    if (!splash.write(Splash()))
        return 1;
    // Because of ||, the badge is not written when the logo's save fails.
    if (!Logo().save(out + QStringLiteral("/logo.png")) || !Badge().save(out + QStringLiteral("/badge.png")))
        return 1;
    return 0;
}
