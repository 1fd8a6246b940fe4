#pragma once

// A real HTML viewer control on its own temp folder, shown offscreen, with a host that records
// every notification and answers picture requests as a test tells it to.

#include "display/TextBrowserHtmlControl.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class CTestHost final : public IHtmlControlHost {
public:
    explicit CTestHost(IHtmlControl* control) : m_pControl(control) {}

    int OnNotify(const HtmlNotification& notification) override {
        m_seen.append(notification);
        m_log.append(QStringLiteral("notify %1 %2").arg(notification.code).arg(notification.cookie));
        if (notification.code == kHtmlNotifyImage && m_answer)
            return m_answer(notification);
        return 1;
    }

    // Sends the control an answer from inside OnNotify, and logs it.
    void AnswerImage(int cookie, const QImage& image) {
        m_log.append(QStringLiteral("answer %1").arg(cookie));
        m_pControl->Send(HtmlControlMessage::ImageAnswer(cookie, image));
    }
    void AnswerMissing(int cookie) {
        m_log.append(QStringLiteral("missing %1").arg(cookie));
        m_pControl->Send(HtmlControlMessage::ImageMissing(cookie));
    }

    QList<QByteArray> Targets(int code) const {
        QList<QByteArray> targets;
        for (const HtmlNotification& n : m_seen) {
            if (n.code == code)
                targets.append(n.target);
        }
        return targets;
    }

    IHtmlControl* m_pControl;
    QList<HtmlNotification> m_seen;
    QStringList m_log;
    // Called for each picture request; returns the result. Unset: the request is left alone.
    std::function<int(const HtmlNotification&)> m_answer;
};

inline QImage SolidImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QByteArray EncodedImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Pixels close to colour (each channel within tolerance).
inline int CountPixels(const QImage& image, QColor colour, int tolerance = 40) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance &&
                std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// The bounding box of pixels close to colour; empty when there are none.
inline QRect FindColour(const QImage& image, QColor colour, int tolerance = 40) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance &&
                std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkdir(TempFolderName()));
        ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("outside")));
        m_control = std::make_unique<CTextBrowserHtmlControl>(TempDir());
        m_host = std::make_unique<CTestHost>(m_control.get());
        m_control->SetHost(m_host.get());
        m_control->resize(640, 480);
        m_control->show();
        for (const auto& [msg, value] : {std::pair{kHtmlFitToWindow, 1}, {kHtmlClearType, 1},
                                         {kHtmlTextSize, 2}, {kHtmlContextMenu, 1},
                                         {kHtmlScripting, 1}})
            m_control->Send(HtmlControlMessage::Setting(msg, value));
    }
    void TearDown() override {
        m_control.reset();
        m_host.reset();
    }

    // The temp folder's own name: not plain ASCII, so that every form of its path is tried.
    virtual QString TempFolderName() const { return QStringLiteral("temp"); }
    QString TempDir() const { return m_root.path() + u'/' + TempFolderName(); }
    QString OutsideDir() const { return m_root.path() + QStringLiteral("/outside"); }

    static bool WriteFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Writes name into the temp folder; its full path.
    QString WriteTemp(const QString& name, const QByteArray& bytes) {
        const QString path = TempDir() + u'/' + name;
        EXPECT_TRUE(WriteFile(path, bytes)) << path.toStdString();
        return path;
    }
    void Navigate(const QString& path, const QString& anchor = QString()) {
        QString url = QStringLiteral("file://") + path;
        if (!anchor.isEmpty())
            url += u'#' + anchor;
        m_control->Send(HtmlControlMessage::Navigate(url));
    }
    // Writes a page into the temp folder and loads it.
    void Show(const QByteArray& html, const QString& anchor = QString(),
              const QString& name = QStringLiteral("file1.html")) {
        Navigate(WriteTemp(name, html), anchor);
    }
    QImage Grab() { return m_control->viewport()->grab().toImage(); }

    QTemporaryDir m_root;
    std::unique_ptr<CTextBrowserHtmlControl> m_control;
    std::unique_ptr<CTestHost> m_host;
};
