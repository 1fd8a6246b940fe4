#include "image/ImageDecoder.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A forward-only device over the read function: each pull fills the work buffer with one slice,
// and reads are served from there. QImageReader and its handlers read from it as from any stream.
class CSliceDevice final : public QIODevice {
public:
    explicit CSliceDevice(DecompressImageInfo& info) : m_info(info) {}

    bool isSequential() const override { return true; }
    // More may come until the read function has said 0.
    bool atEnd() const override { return m_bEnd && Pending() == 0 && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override {
        return QIODevice::bytesAvailable() + Pending() + (m_bEnd ? 0 : 1);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 done = 0;
        while (done < maxSize) {
            if (Pending() == 0 && !Pull())
                break;
            const qint64 n = std::min<qint64>(Pending(), maxSize - done);
            std::memcpy(data + done, m_info.pbBuffer + m_nOffset, size_t(n));
            m_nOffset += quint32(n);
            done += n;
        }
        return (done == 0 && m_bEnd) ? -1 : done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    quint32 Pending() const { return m_info.dwBufferCurrent - m_nOffset; }

    bool Pull() {
        if (m_bEnd)
            return false;
        const quint32 n = m_info.pfnGetData(m_info.pbBuffer, m_info.dwBufferMax, m_info.lParam);
        // A read function that claims more than the buffer holds is not believed.
        if (n == 0 || n > m_info.dwBufferMax) {
            m_bEnd = true;
            m_info.dwBufferCurrent = 0;
            m_nOffset = 0;
            return false;
        }
        m_info.dwBufferCurrent = n;
        m_nOffset = 0;
        return true;
    }

    DecompressImageInfo& m_info;
    quint32 m_nOffset = 0;
    bool m_bEnd = false;
};

bool WithinLimits(QSize size, const DecompressImageInfo& info) {
    return size.width() <= info.iMaxWidth && size.height() <= info.iMaxHeight;
}

// The picture's size from its header where the reader cannot tell it without seeking back (GIF
// on a stream): the logical screen size. Invalid when unknown.
QSize PeekedSize(QIODevice& device) {
    const QByteArray head = device.peek(10);
    if (head.size() == 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a"))) {
        const auto u = [&](int i) { return int(quint8(head[i])); };
        return QSize(u(6) | u(7) << 8, u(8) | u(9) << 8);
    }
    return QSize();
}

QImage::Format FormatForDepth(int bitsPerPixel, bool hasAlpha) {
    switch (bitsPerPixel) {
    case 1:
        return QImage::Format_Mono;
    case 8:
        return QImage::Format_Indexed8;
    case 15:
        return QImage::Format_RGB555;
    case 16:
        return QImage::Format_RGB16;
    case 24:
        return QImage::Format_RGB888;
    default:
        // 32 bits, and anything a screen does not use: the usual true-colour form.
        return hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    }
}

// Pixels of the colour 0x00BBGGRR become fully transparent.
void ApplyTransparentOverride(QImage& image, quint32 colorRef) {
    const QRgb key = qRgb(int(colorRef & 0xFF), int(colorRef >> 8 & 0xFF), int(colorRef >> 16 & 0xFF));
    image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = 0;
        }
    }
}

} // namespace

bool DecompressImageIndirect(DecompressImageInfo* info) {
    if (!info || info->dwSize != kDecompressImageInfoSize || !info->pbBuffer ||
        info->dwBufferMax == 0 || info->dwBufferCurrent > info->dwBufferMax || !info->phBM ||
        !info->pfnGetData || info->iScale <= 0 || info->iMaxWidth <= 0 || info->iMaxHeight <= 0)
        return false;
    if (info->ppImageRender)
        *info->ppImageRender = nullptr;

    CSliceDevice device(*info);
    if (!device.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&device);
    // The pixel allocation itself is bounded by the limits too, for pictures whose size shows
    // only while they are decoded.
    const qint64 limitBytes = qint64(info->iMaxWidth) * info->iMaxHeight * 4;
    reader.setAllocationLimit(int(std::min<qint64>(limitBytes / (1 << 20) + 1, INT_MAX)));

    // Refuse a picture larger than the limits before any pixel is allocated.
    QSize size = reader.size();
    if (!size.isValid())
        size = PeekedSize(device);
    if (size.isValid()) {
        if (info->iScale != 100) {
            size = QSize(int(qint64(size.width()) * info->iScale / 100),
                         int(qint64(size.height()) * info->iScale / 100));
            if (size.isEmpty())
                return false;
            if (WithinLimits(size, *info))
                reader.setScaledSize(size);
        }
        if (!WithinLimits(size, *info))
            return false;
    }

    const bool scaledByReader = reader.scaledSize().isValid();
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return false;
    if (info->iScale != 100 && !scaledByReader) {
        const QSize scaled(int(qint64(image.width()) * info->iScale / 100),
                           int(qint64(image.height()) * info->iScale / 100));
        if (scaled.isEmpty() || !WithinLimits(scaled, *info))
            return false;
        image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!WithinLimits(image.size(), *info))
        return false;
    if (info->crTransparentOverride != kNoTransparentOverride)
        ApplyTransparentOverride(image, info->crTransparentOverride);
    const QImage::Format format = FormatForDepth(info->iBitDepth, image.hasAlphaChannel());
    if (image.format() != format)
        image = std::move(image).convertToFormat(format);
    if (image.isNull())
        return false;

    *info->phBM = std::move(image);
    if (info->pfnImageProgress)
        info->pfnImageProgress(nullptr, true, info->lParam);
    return true;
}
