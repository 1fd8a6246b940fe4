// The application's style: the desktop's style, with the extension buttons' pictures read when
// they are first drawn.

#include "app/AppStyle.h"
#include "support/CaseNames.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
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
    // Square sizes, and a button narrower than its picture (what a narrow bar asks for).
    for (const QSize size : {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(10, 16)}) {
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " px at "
                                                << ratio << ", mode " << mode);
                EXPECT_EQ(ours.actualSize(size, mode), plain.actualSize(size, mode));
                const QPixmap a = ours.pixmap(size, ratio, mode);
                const QPixmap b = plain.pixmap(size, ratio, mode);
                EXPECT_FALSE(b.isNull());
                EXPECT_TRUE(a.toImage() == b.toImage());
                // The same pixels drawn at another ratio come out at another size on screen.
                EXPECT_EQ(a.size(), b.size());
                EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio());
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

// On a screen of twice the density (a scale factor of 2), a picture asked for at ratio 1 must
// still be the size asked for: the bars' buttons draw what they get at that size, so a picture
// made for the screen's ratio and then marked as ratio 1 comes out twice as large and is cut.
// The test program runs itself again at that density to see it.
TEST(AppStyleDensityTest, ExtensionPicturesKeepTheirSizeAtTwiceTheDensity) {
    if (qApp->devicePixelRatio() != 2.0) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=AppStyleDensityTest.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.toStdString();
        return;
    }
    const QString name = QApplication::style()->name();
    InstallAppStyle();
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
    ASSERT_NE(plain, nullptr);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon ours = QApplication::style()->standardIcon(which);
        const QIcon theirs = plain->standardIcon(which);
        for (const QSize size : {QSize(16, 16), QSize(10, 16)}) {
            for (const qreal ratio : {1.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << "picture " << which << ", " << size.width()
                                                << "x" << size.height() << " at ratio " << ratio);
                EXPECT_EQ(ours.actualSize(size), theirs.actualSize(size));
                const QPixmap a = ours.pixmap(size, ratio);
                const QPixmap b = theirs.pixmap(size, ratio);
                EXPECT_FALSE(b.isNull());
                EXPECT_EQ(a.size(), b.size());
                EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio());
                EXPECT_TRUE(a.toImage() == b.toImage());
            }
        }
    }
    QApplication::setStyle(name);
}

} // namespace
