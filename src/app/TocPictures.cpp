/*
 * Draws the contents view's pictures as vector shapes on a 16 by 16 grid, so they stay sharp at
 * any size and pixel ratio. DesignFor turns an index into a shape, a colour set and a mark; Draw
 * paints the shape and then the mark over it; PaintPicture centres and scales the grid into the
 * square of a target rectangle. CPictureEngine wraps PaintPicture so that a QIcon paints itself on
 * demand, and Strip paints every picture side by side into one pixmap. Nothing is shared between
 * calls but constant colour tables.
 */
#include "app/TocPictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// Shapes are laid out on a 16 x 16 grid. Outlines one unit wide run along half-unit coordinates,
// so at a pixel ratio of 1 they cover whole pixels instead of smearing over two.

enum class EShape { ClosedBook, OpenBook, ClosedFolder, OpenFolder, Page };
// Ribbon and Magnifier are missing from kMarks; only indices 40 and 41 in DesignFor reach them.
enum class EMark { None, Question, Exclamation, Arrow, Globe, Star, Check, Info, Pencil, Picture,
                   Ribbon, Magnifier };

// fill is the body, dark the outline and spine, light the label, text lines or folder highlight.
struct Colours {
    QColor fill;
    QColor dark;
    QColor light;
};

// Book sets come in pairs: DesignFor gives an even index the closed book and the next odd index
// the open one, in the same colours.
const Colours kBlue{QColor(0x2f, 0x6d, 0xb5), QColor(0x1c, 0x45, 0x7a), QColor(0x9c, 0xc3, 0xee)};
const Colours kRed{QColor(0xc0, 0x39, 0x2b), QColor(0x7a, 0x1f, 0x16), QColor(0xf0, 0xa8, 0x9f)};
const Colours kGreen{QColor(0x2e, 0x8b, 0x57), QColor(0x1a, 0x55, 0x33), QColor(0xa5, 0xdb, 0xbb)};
const Colours kPurple{QColor(0x7d, 0x4c, 0xb0), QColor(0x4c, 0x2a, 0x70), QColor(0xcf, 0xb5, 0xea)};
// Used by indices 8 and 9, the closed and open folder.
const Colours kFolder{QColor(0xe8, 0xb6, 0x4a), QColor(0x96, 0x66, 0x10), QColor(0xf6, 0xd8, 0x8e)};
// Sheets: fill, outline, text lines.
const Colours kWhiteSheet{QColor(0xff, 0xff, 0xff), QColor(0x5f, 0x67, 0x73), QColor(0xa3, 0xab, 0xb6)};
const Colours kYellowSheet{QColor(0xff, 0xf1, 0x9a), QColor(0x8f, 0x76, 0x18), QColor(0xc9, 0xb2, 0x4e)};
const Colours kBlueSheet{QColor(0xd9, 0xe9, 0xff), QColor(0x3d, 0x66, 0x9c), QColor(0x8b, 0xac, 0xd6)};
// The page block under a closed book's cover.
const QColor kPaper(0xf7, 0xf0, 0xdc);

struct PictureDesign {
    EShape shape;
    const Colours* colours;
    EMark mark;
};

// Indexed by index % 10 for the pages 10 to 39, so each tens range repeats the same ten marks on
// its own sheet colour; an index ending in 0 is a plain page.
const EMark kMarks[10] = {EMark::None,  EMark::Question, EMark::Exclamation, EMark::Arrow,
                          EMark::Globe, EMark::Star,     EMark::Check,       EMark::Info,
                          EMark::Pencil, EMark::Picture};

// Worked example: 25 misses the switch, is at least 20 and below 30, so it is a yellow sheet with
// kMarks[5], the star; 12 is a white sheet with the exclamation mark. Picture and Strip only pass
// indices from 0 to below kCount.
PictureDesign DesignFor(int index) {
    switch (index) {
    case 0: return {EShape::ClosedBook, &kBlue, EMark::None};
    case 1: return {EShape::OpenBook, &kBlue, EMark::None};
    case 2: return {EShape::ClosedBook, &kRed, EMark::None};
    case 3: return {EShape::OpenBook, &kRed, EMark::None};
    case 4: return {EShape::ClosedBook, &kGreen, EMark::None};
    case 5: return {EShape::OpenBook, &kGreen, EMark::None};
    case 6: return {EShape::ClosedBook, &kPurple, EMark::None};
    case 7: return {EShape::OpenBook, &kPurple, EMark::None};
    case 8: return {EShape::ClosedFolder, &kFolder, EMark::None};
    case 9: return {EShape::OpenFolder, &kFolder, EMark::None};
    case 40: return {EShape::Page, &kWhiteSheet, EMark::Ribbon};
    case 41: return {EShape::Page, &kWhiteSheet, EMark::Magnifier};
    default: break;
    }
    // Below 20 white, 20 to 29 yellow, from 30 blue; 40 and 41 never get here.
    const Colours* sheet = index < 20 ? &kWhiteSheet : index < 30 ? &kYellowSheet : &kBlueSheet;
    return {EShape::Page, sheet, kMarks[index % 10]};
}

QPen Outline(const QColor& colour, qreal width = 1.0) {
    QPen pen(colour, width);
    // Square corners stay square; the sharp corners of a page's fold are cut instead of running
    // out into a spike.
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(1.0);
    // Flat caps end a line exactly at its end points, so text lines do not overrun by half a pen
    // width.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The pen and brush stay set on the painter afterwards; later drawing that needs other ones sets
// them itself.
void Polygon(QPainter& p, std::initializer_list<QPointF> points, const QColor& fill,
             const QPen& pen) {
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

void DrawClosedBook(QPainter& p, const Colours& c) {
    // Page edges showing right and below the cover.
    p.setPen(Outline(c.dark));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 3.5, 9, 11));
    // Cover with its spine and a title label.
    p.setBrush(c.fill);
    // Same dark pen as the page block; drawn after it and two units up and left, so the block
    // shows only as a strip at the right and bottom.
    p.drawRect(QRectF(2.5, 1.5, 9, 11));
    // No outline for the spine and label: they are fills inside the cover's outline (spine from x
    // 3 to 4.5, label 4 by 2 units).
    p.setPen(Qt::NoPen);
    p.setBrush(c.dark);
    p.drawRect(QRectF(3, 2, 1.5, 10));
    p.setBrush(c.light);
    p.drawRect(QRectF(6, 4, 4, 2));
}

void DrawOpenBook(QPainter& p, const Colours& c) {
    // Cover under the two pages.
    Polygon(p, {{0.5, 5.5}, {8, 7}, {15.5, 5.5}, {15.5, 13.5}, {8, 15.5}, {0.5, 13.5}}, c.fill,
            Outline(c.dark));
    // Pages.
    Polygon(p, {{1.5, 3.5}, {7.5, 4.5}, {7.5, 13.5}, {1.5, 12.5}}, Qt::white, Outline(c.dark));
    Polygon(p, {{8.5, 4.5}, {14.5, 3.5}, {14.5, 12.5}, {8.5, 13.5}}, Qt::white, Outline(c.dark));
    // Lines of text.
    p.setPen(Outline(c.light));
    // Three lines on each side at y 6.5, 8.5 and 10.5, each slanting half a unit to follow its
    // page's tilt.
    for (int i = 0; i < 3; ++i) {
        const qreal y = 6.5 + 2 * i;
        p.drawLine(QPointF(3, y), QPointF(6.5, y + 0.5));
        p.drawLine(QPointF(9.5, y + 0.5), QPointF(13, y));
    }
}

void DrawClosedFolder(QPainter& p, const Colours& c) {
    // The tab runs from x 1.5 to 6.5 and steps down to the body at 5.5; the light line below it
    // marks the front edge.
    Polygon(p, {{1.5, 3.5}, {6.5, 3.5}, {8.5, 5.5}, {14.5, 5.5}, {14.5, 13.5}, {1.5, 13.5}}, c.fill,
            Outline(c.dark));
    p.setPen(Outline(c.light));
    p.drawLine(QPointF(2.5, 6.5), QPointF(13.5, 6.5));
}

void DrawOpenFolder(QPainter& p, const Colours& c) {
    Polygon(p, {{1.5, 3.5}, {6.5, 3.5}, {8.5, 5.5}, {13.5, 5.5}, {13.5, 13.5}, {1.5, 13.5}}, c.dark,
            Outline(c.dark));
    // The front flap, drawn after the dark back, slants right and reaches x 15.5, past the back's
    // 13.5, so it looks folded open.
    Polygon(p, {{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {12.5, 13.5}}, c.light, Outline(c.dark));
}

void DrawPage(QPainter& p, const Colours& c, bool lines) {
    // The top right corner is cut from (9.5, 1.5) to (13.5, 5.5); the fold triangle drawn next
    // fills that cut in the light colour.
    Polygon(p, {{3.5, 1.5}, {9.5, 1.5}, {13.5, 5.5}, {13.5, 14.5}, {3.5, 14.5}}, c.fill,
            Outline(c.dark));
    Polygon(p, {{9.5, 1.5}, {9.5, 5.5}, {13.5, 5.5}}, c.light, Outline(c.dark));
    if (!lines)
        return;
    p.setPen(Outline(c.light));
    p.drawLine(QPointF(5, 4.5), QPointF(8, 4.5));
    // A short heading line at y 4.5, then four lines at 7.5, 9.5, 11.5 and 13.5; the last ends at
    // x 9, the others at 12.
    for (int i = 0; i < 4; ++i) {
        const qreal y = 7.5 + 2 * i;
        p.drawLine(QPointF(5, y), QPointF(i == 3 ? 9 : 12, y));
    }
}

// Marks sit in the lower right quarter, over the page.
void DrawMark(QPainter& p, EMark mark) {
    // The question mark's hook is drawn with this pen, given round caps there.
    const QPen white = Outline(Qt::white, 1.3);
    switch (mark) {
    case EMark::None:
        return;
    case EMark::Question: {
        p.setPen(Outline(QColor(0x1c, 0x45, 0x7a)));
        p.setBrush(QColor(0x2f, 0x7d, 0xd1));
        // A radius of 4 around 11.5 spans 7.5 to 15.5, the lower right quarter of the grid.
        p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
        QPen pen = white;
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath hook;
        hook.moveTo(10, 10.2);
        hook.cubicTo(10, 8.2, 13.2, 8.2, 13.1, 10.1);
        hook.cubicTo(13, 11.3, 11.5, 11.2, 11.5, 12.6);
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11.5, 14.2), 0.75, 0.75);
        return;
    }
    case EMark::Exclamation:
        Polygon(p, {{11.5, 7.5}, {15.5, 15.5}, {7.5, 15.5}}, QColor(0xf5, 0xc5, 0x18),
                Outline(QColor(0x8a, 0x6d, 0x00)));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawRect(QRectF(11, 10, 1, 3));
        p.drawRect(QRectF(11, 13.8, 1, 1));
        return;
    case EMark::Arrow:
        Polygon(p,
                {{7.5, 10.5}, {10.5, 10.5}, {10.5, 8}, {15.5, 12}, {10.5, 16}, {10.5, 13.5},
                 {7.5, 13.5}},
                QColor(0x2e, 0x9e, 0x4f), Outline(QColor(0x1b, 0x6b, 0x33)));
        return;
    case EMark::Globe: {
        p.setPen(Outline(QColor(0x1d, 0x4e, 0x80)));
        p.setBrush(QColor(0x3b, 0x8e, 0xd4));
        p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
        p.setPen(Outline(QColor(0xd8, 0xec, 0xff), 0.9));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(11.5, 11.5), 1.7, 3.6);
        p.drawLine(QPointF(7.9, 11.5), QPointF(15.1, 11.5));
        return;
    }
    case EMark::Star: {
        QPolygonF star;
        // Ten points alternate between radius 4.6 and 1.9, starting straight up and stepping 36
        // degrees; the first lands at (11.5, 7.3), as the centre is at y 11.9.
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2 == 0) ? 4.6 : 1.9;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(11.5 + r * std::cos(a), 11.9 + r * std::sin(a));
        }
        p.setPen(Outline(QColor(0x9a, 0x6a, 0x00)));
        p.setBrush(QColor(0xf7, 0xbc, 0x12));
        p.drawPolygon(star);
        return;
    }
    case EMark::Check: {
        QPen halo = Outline(Qt::white, 3.8);
        halo.setJoinStyle(Qt::RoundJoin);
        halo.setCapStyle(Qt::RoundCap);
        QPen tick = Outline(QColor(0x22, 0x8b, 0x3e), 2.2);
        tick.setJoinStyle(Qt::RoundJoin);
        tick.setCapStyle(Qt::RoundCap);
        const QPointF points[3] = {{8.5, 11.5}, {11, 14}, {15, 8.5}};
        // The wide white stroke goes first, so the green tick drawn over it keeps a white border
        // against the page lines.
        p.setPen(halo);
        p.drawPolyline(points, 3);
        p.setPen(tick);
        p.drawPolyline(points, 3);
        return;
    }
    case EMark::Info:
        p.setPen(Outline(QColor(0x1c, 0x45, 0x7a)));
        p.setBrush(QColor(0x2f, 0x7d, 0xd1));
        p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(11.5, 9.3), 0.8, 0.8);
        p.drawRect(QRectF(10.8, 10.8, 1.4, 3.6));
        return;
    case EMark::Pencil:
        Polygon(p, {{9.5, 12.5}, {13.5, 8.5}, {15.5, 10.5}, {11.5, 14.5}},
                QColor(0xf2, 0xa5, 0x41), Outline(QColor(0x8a, 0x52, 0x00)));
        Polygon(p, {{9.5, 12.5}, {11.5, 14.5}, {8, 16}}, QColor(0xf3, 0xdc, 0xb8),
                Outline(QColor(0x8a, 0x52, 0x00)));
        return;
    case EMark::Picture:
        p.setPen(Outline(QColor(0x3d, 0x6a, 0x94)));
        p.setBrush(QColor(0xbf, 0xe3, 0xff));
        p.drawRect(QRectF(7.5, 9.5, 8, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3f, 0x9b, 0x4a));
        // Hills inside the frame, with a sun drawn after them.
        p.drawPolygon(QPolygonF({{8, 15}, {10.5, 11.5}, {12.5, 13.5}, {13.5, 12.5}, {15, 15}}));
        p.setBrush(QColor(0xf5, 0xc5, 0x18));
        p.drawEllipse(QPointF(13.5, 11.3), 0.9, 0.9);
        return;
    case EMark::Ribbon:
        // A bookmark hanging from the top edge of the grid, with a notch at (12, 7.5).
        Polygon(p, {{10.5, 0.5}, {13.5, 0.5}, {13.5, 9}, {12, 7.5}, {10.5, 9}},
                QColor(0xd9, 0x3a, 0x3a), Outline(QColor(0x86, 0x1b, 0x1b)));
        return;
    case EMark::Magnifier: {
        QPen handle = Outline(QColor(0x37, 0x41, 0x51), 2.2);
        handle.setCapStyle(Qt::RoundCap);
        p.setPen(handle);
        // The handle goes first, so the lens drawn next covers its inner end.
        p.drawLine(QPointF(12.8, 12.8), QPointF(15, 15));
        p.setPen(Outline(QColor(0x37, 0x41, 0x51), 1.3));
        p.setBrush(QColor(0xd6, 0xec, 0xff));
        p.drawEllipse(QPointF(10.5, 10.5), 3, 3);
        return;
    }
    }
}

// The shape first and the mark after it, so the mark always lies on top.
void Draw(QPainter& p, int index) {
    const PictureDesign design = DesignFor(index);
    switch (design.shape) {
    case EShape::ClosedBook:
        DrawClosedBook(p, *design.colours);
        break;
    case EShape::OpenBook:
        DrawOpenBook(p, *design.colours);
        break;
    case EShape::ClosedFolder:
        DrawClosedFolder(p, *design.colours);
        break;
    case EShape::OpenFolder:
        DrawOpenFolder(p, *design.colours);
        break;
    case EShape::Page:
        // A mark in the lower right hides the text there: shorter lines would only clutter it.
        DrawPage(p, *design.colours, true);
        break;
    }
    DrawMark(p, design.mark);
}

// Paints one picture into the square of the given rectangle.
void PaintPicture(QPainter& painter, const QRect& rect, int index, bool disabled) {
    // The largest square that fits: a 40 by 20 rectangle gives side 20, is moved 10 right to
    // centre it and scaled by 20 / 16 = 1.25. An empty rectangle draws nothing and leaves the
    // painter untouched.
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    // save and restore keep the translation, scale, render hint and opacity from reaching the
    // caller; Strip reuses one painter for all pictures.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.x() + (rect.width() - side) / 2.0,
                      rect.y() + (rect.height() - side) / 2.0);
    painter.scale(side / TocPictures::kSize, side / TocPictures::kSize);
    // A disabled picture is drawn at 45 percent of the painter's current opacity.
    if (disabled)
        painter.setOpacity(painter.opacity() * 0.45);
    Draw(painter, index);
    painter.restore();
}

class CPictureEngine final : public QIconEngine {
public:
    explicit CPictureEngine(int index) : m_index(index) {}

    // The icon state is ignored; only the disabled mode changes the drawing.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        PaintPicture(*painter, rect, m_index, mode == QIcon::Disabled);
    }
    // Vector drawing fills any size, so the requested size is always the actual one.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // An empty size or a scale of zero or less gives a null pixmap.
        if (size.isEmpty() || scale <= 0)
            return {};
        // The pixmap has size times scale device pixels but paints in logical units: 16 by 16 at
        // scale 2 is 32 by 32 pixels, painted into a 16 by 16 rectangle.
        QPixmap pixmap((QSizeF(size) * scale).toSize());
        // A new pixmap's contents are undefined; the corners around the shape must stay
        // see-through.
        pixmap.fill(Qt::transparent);
        pixmap.setDevicePixelRatio(scale);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The grid's own size, reported as the natural size.
        return {QSize(TocPictures::kSize, TocPictures::kSize)};
    }
    QString key() const override { return QStringLiteral("QuillonTocPicture"); }
    // A copy only needs the index: the engine holds no other state.
    QIconEngine* clone() const override { return new CPictureEngine(m_index); }

private:
    int m_index;
};

} // namespace

namespace TocPictures {

// Out of range gives a null icon; otherwise the QIcon owns a new engine for that index.
QIcon Picture(int index) {
    if (index < 0 || index >= kCount)
        return {};
    return QIcon(new CPictureEngine(index));
}

// One icon per index, in index order, so the array position equals the picture index.
std::array<QIcon, kCount> All() {
    std::array<QIcon, kCount> all;
    for (int i = 0; i < kCount; ++i)
        all[size_t(i)] = Picture(i);
    return all;
}

// A pixmap for users that take all pictures as one row: picture i starts at logical x i times
// kSize. A ratio of zero or less counts as 1; a ratio of 1.5 makes each picture 1.5 times kSize
// device pixels wide.
QPixmap Strip(qreal devicePixelRatio) {
    if (devicePixelRatio <= 0)
        devicePixelRatio = 1;
    QPixmap strip((QSizeF(kCount * kSize, kSize) * devicePixelRatio).toSize());
    strip.fill(Qt::transparent);
    strip.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&strip);
    for (int i = 0; i < kCount; ++i)
        PaintPicture(painter, QRect(i * kSize, 0, kSize, kSize), i, false);
    return strip;
}

} // namespace TocPictures
