/*
 * Draws the toolbar button pictures and the program icon as vector shapes. ToolbarIcon and
 * ApplicationIcon wrap a CVectorIconEngine that holds only a command id. Qt asks the engine to
 * paint or to make a pixmap, and both routes fit the target rectangle to a centred square scaled
 * to a 24-unit design space. DrawButton then picks the shapes by id, greying them when the icon
 * mode is Disabled. Any id without its own case gets the book with a quill.
 */
#include "app/ToolbarIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(0x2b, 0x4a, 0x6f);
const QColor kInkDisabled(0xa0, 0xa8, 0xb0);
const QColor kPaper(0xfb, 0xf8, 0xee);
const QColor kAccent(0xc0, 0x5a, 0x2a);

// Draws one button picture into a 24 x 24 design square.
void DrawButton(QPainter& p, int id, bool enabled) {
    // A disabled button swaps both ink and accent for one grey, so the whole picture dims; the
    // default case uses fixed colours and keeps them when disabled.
    const QColor ink = enabled ? kInk : kInkDisabled;
    const QColor accent = enabled ? kAccent : kInkDisabled;
    QPen pen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (id) {
    case 32774: { // contents / topic: a list of entries beside a page
        p.setBrush(enabled ? kPaper : Qt::white);
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        // Three dots at y 8, 12.5 and 17 sit level with the three lines drawn below, forming a
        // bulleted list.
        for (int row = 0; row < 3; ++row)
            p.drawEllipse(QPointF(7.5, 8 + row * 4.5), 1.4, 1.4);
        p.setPen(pen);
        for (int row = 0; row < 3; ++row)
            p.drawLine(QPointF(11, 8 + row * 4.5), QPointF(17.5, 8 + row * 4.5));
        break;
    }
    case 32775:   // previous topic: a chevron up
    case 32776: { // next topic: a chevron down
        const bool up = id == 32775;
        p.setBrush(enabled ? kPaper : Qt::white);
        p.drawRoundedRect(QRectF(5, 2.5, 14, 19), 2, 2);
        QPainterPath chevron;
        // For up, the tip (8.5) lies above the base (14), so the chevron points up; for down the
        // values swap, mirroring it vertically.
        const double tip = up ? 8.5 : 15.5;
        const double base = up ? 14.0 : 10.0;
        chevron.moveTo(8.5, base);
        chevron.lineTo(12, tip);
        chevron.lineTo(15.5, base);
        p.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
        break;
    }
    case 32804:   // back: an arrow to the left
    case 32806: { // forward: an arrow to the right
        const bool back = id == 32804;
        QPainterPath arrow;
        // s mirrors the arrow: back gives s = 1, putting the tip at x 4 and the tail at 20;
        // forward gives s = -1, so the tip is at 20 and the tail at 4.
        const double s = back ? 1 : -1;
        const double cx = 12;
        arrow.moveTo(cx - s * 8, 12);
        arrow.lineTo(cx - s * 1, 5);
        arrow.lineTo(cx - s * 1, 9);
        arrow.lineTo(cx + s * 8, 9);
        arrow.lineTo(cx + s * 8, 15);
        arrow.lineTo(cx - s * 1, 15);
        arrow.lineTo(cx - s * 1, 19);
        arrow.closeSubpath();
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(enabled ? QColor(0x4f, 0x86, 0xc6) : QColor(0xd0, 0xd4, 0xd8));
        p.drawPath(arrow);
        break;
    }
    case 32812: { // search: a magnifier
        p.setBrush(enabled ? QColor(0xe4, 0xef, 0xfa) : Qt::white);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(QPen(accent, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14.6, 14.6), QPointF(20, 20));
        break;
    }
    default: // the application: a closed book with a quill
        p.setBrush(QColor(0x2b, 0x4a, 0x6f));
        p.setPen(QPen(QColor(0x1a, 0x2e, 0x46), 1.2));
        p.drawRoundedRect(QRectF(4, 3, 15, 18), 1.5, 1.5);
        p.setBrush(kPaper);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(6.5, 19, 12, 1.6));
        p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20.5, 2.5), QPointF(11, 17));
        p.setPen(QPen(QColor(0xf1, 0xd3, 0x8a), 1.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19.5, 4.5), QPointF(14, 8));
        break;
    }
}

class CVectorIconEngine final : public QIconEngine {
public:
    explicit CVectorIconEngine(int id) : m_id(id) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Keeps the picture square and centred: a 32 x 24 rect gives side 24, shifted 4 right,
        // with scale 24/24 = 1.
        const double side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0,
                           rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        DrawButton(*painter, m_id, mode != QIcon::Disabled);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Plain pixmap requests are served as scaled ones at ratio 1, so there is one drawing
        // path.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // Allocated in device pixels: 16 x 16 at ratio 2 becomes 32 x 32, then tagged with ratio 2
        // so it still lays out as 16 x 16.
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    // The id is the engine's only state, so a copy needs nothing else.
    QIconEngine* clone() const override { return new CVectorIconEngine(m_id); }
    QString key() const override { return QStringLiteral("quillon-vector"); }

private:
    int m_id;
};

} // namespace

QIcon ToolbarIcon(int commandId) {
    return QIcon(new CVectorIconEngine(commandId));
}

QIcon ApplicationIcon() {
    // Id 0 matches none of the button cases, so it falls to the default book with a quill.
    return QIcon(new CVectorIconEngine(0));
}
