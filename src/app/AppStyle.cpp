#include "app/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <optional>

namespace {

// A standard icon of a style, asked of the style the first time it is needed.
class CDeferredIconEngine final : public QIconEngine {
public:
    CDeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which,
                        const QStyleOption* option)
        : m_pStyle(style), m_which(which) {
        if (option)
            m_option = *option;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // An engine answers in the pixels it is asked in: pixmap and actualSize at ratio 1,
    // scaledPixmap in device pixels. The icon's own pixmap(size) and actualSize(size) answer
    // for the screen's density instead, and its pixmap(size, ratio) takes a size before the
    // ratio; handed through unchanged, a dense screen would get the picture too large.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (scale <= 0)
            return pixmap(size, mode, state);
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QIconEngine* clone() const override { return new CDeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("quillon-deferred"); }

private:
    const QIcon& Icon() {
        if (!m_bAsked && m_pStyle) {
            m_bAsked = true;
            m_icon = m_pStyle->standardIcon(m_which, m_option ? &*m_option : nullptr);
        }
        return m_icon;
    }

    QPointer<const QStyle> m_pStyle;
    QStyle::StandardPixmap m_which;
    // What the asker said of itself (its direction picks the picture); no widget is kept: it may
    // be gone by the time the picture is drawn.
    std::optional<QStyleOption> m_option;
    QIcon m_icon;
    bool m_bAsked = false;
};

} // namespace

CAppStyle::CAppStyle(QStyle* base) : QProxyStyle(base) {}

QIcon CAppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                              const QWidget* widget) const {
    // The bars ask with a plain option or none; an asker with a richer one gets the picture at
    // once.
    if ((!option || option->type == QStyleOption::SO_Default) &&
        (standardIcon == SP_ToolBarHorizontalExtensionButton ||
         standardIcon == SP_ToolBarVerticalExtensionButton))
        return QIcon(new CDeferredIconEngine(baseStyle(), standardIcon, option));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void InstallAppStyle() {
    const QString name = QApplication::style() ? QApplication::style()->name() : QString();
    QStyle* base = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    QApplication::setStyle(new CAppStyle(base));
}
