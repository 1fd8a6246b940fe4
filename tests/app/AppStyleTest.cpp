// The application's style: the desktop's style, with the extension buttons' pictures read when
// they are first drawn.

#include "app/AppStyle.h"
#include "support/CaseNames.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct IconCase {
    const char* name;
    QStyle::StandardPixmap which;
    bool withOption;
    Qt::LayoutDirection direction;
};

void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.name;
}

class AppStyleTest : public ::testing::TestWithParam<IconCase> {
protected:
    void SetUp() override {
        m_name = QApplication::style()->name();
        m_palette = QApplication::palette();
        InstallAppStyle();
        m_plain.reset(QStyleFactory::create(m_name));
        ASSERT_NE(m_plain, nullptr);
    }
    void TearDown() override { QApplication::setStyle(m_name); }

    QString m_name;
    QPalette m_palette;
    std::unique_ptr<QStyle> m_plain; // the desktop's style as it comes
};

TEST_P(AppStyleTest, StandardPicturesAreTheDesktopStylesOwn) {
    const IconCase& c = GetParam();
    QStyleOption option;
    option.direction = c.direction;
    const QStyleOption* asked = c.withOption ? &option : nullptr;
    const QIcon ours = QApplication::style()->standardIcon(c.which, asked);
    const QIcon plain = m_plain->standardIcon(c.which, asked);
    ASSERT_FALSE(plain.isNull());
    EXPECT_FALSE(ours.isNull());
    for (const int side : {16, 24, 32}) {
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                SCOPED_TRACE(testing::Message() << side << " px at " << ratio << ", mode " << mode);
                EXPECT_EQ(ours.actualSize(QSize(side, side), mode),
                          plain.actualSize(QSize(side, side), mode));
                const QImage a = ours.pixmap(QSize(side, side), ratio, mode).toImage();
                const QImage b = plain.pixmap(QSize(side, side), ratio, mode).toImage();
                EXPECT_FALSE(b.isNull());
                EXPECT_TRUE(a == b);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AppStyleTest,
    ::testing::Values(IconCase{"menu bar extension", QStyle::SP_ToolBarHorizontalExtensionButton,
                               false, Qt::LeftToRight},
                      IconCase{"toolbar extension", QStyle::SP_ToolBarHorizontalExtensionButton,
                               true, Qt::LeftToRight},
                      IconCase{"toolbar extension right to left",
                               QStyle::SP_ToolBarHorizontalExtensionButton, true, Qt::RightToLeft},
                      IconCase{"vertical toolbar extension",
                               QStyle::SP_ToolBarVerticalExtensionButton, true, Qt::LeftToRight},
                      IconCase{"back arrow", QStyle::SP_ArrowBack, false, Qt::LeftToRight},
                      IconCase{"back arrow right to left", QStyle::SP_ArrowBack, true,
                               Qt::RightToLeft}),
    CaseName());

TEST_F(AppStyleTest, ColoursAndTheBarsExtensionButtonsStayTheDesktopStyles) {
    EXPECT_EQ(QApplication::palette(), m_palette);
    // A menu bar too narrow for its menus shows its extension button, with the style's picture.
    QMainWindow window;
    for (int i = 0; i < 12; ++i)
        window.menuBar()->addMenu(QStringLiteral("Menu number %1").arg(i));
    window.resize(200, 100);
    window.show();
    QApplication::processEvents();
    QToolButton* extension = nullptr;
    for (QToolButton* button : window.menuBar()->findChildren<QToolButton*>())
        if (button->isVisible())
            extension = button;
    ASSERT_NE(extension, nullptr);
    const QImage shown = extension->icon().pixmap(QSize(16, 16)).toImage();
    const QImage plain = m_plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                             .pixmap(QSize(16, 16))
                             .toImage();
    EXPECT_FALSE(plain.isNull());
    EXPECT_TRUE(shown == plain);
}

} // namespace
