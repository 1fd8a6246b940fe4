#include "image/DecodedImage.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace {

int TargetDepth(const QPaintDevice* target) {
    int depth = 32;
    if (target) {
        depth = target->depth();
    } else if (QGuiApplication::instance()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            depth = screen->depth();
    }
    // A window or screen of 24-bit colour (the usual X visual) keeps its pixels in 32 bits and
    // composites pictures with alpha onto the page; decoding to 24-bit pixels would lose the
    // transparency and show black where the page should show through.
    const bool surface = !target || target->devType() != QInternal::Image;
    if (depth == 24 && surface)
        return 32;
    return depth;
}

} // namespace

CDecodedImage::CDecodedImage(ImageDecodeEntry entry) : m_pfnDecode(entry) {}

CDecodedImage::~CDecodedImage() = default;

void CDecodedImage::LoadFromBuffer(const QPaintDevice* target, const void* data, quint32 length) {
    // The decoder stores the bitmap it makes; one that makes none leaves nothing behind.
    m_hBitmap = QImage();
    m_nHeight = 0;
    m_nWidth = 0;

    quint8 workBuffer[kImageWorkBufferSize] = {};
    ImageBufferSource source{static_cast<const quint8*>(data), data ? length : 0, 0};
    m_pSource = &source;

    DecompressImageInfo info;
    info.dwSize = kDecompressImageInfoSize;
    info.pbBuffer = workBuffer;
    info.dwBufferMax = kImageWorkBufferSize;
    info.dwBufferCurrent = 0;
    info.phBM = &m_hBitmap;
    info.ppImageRender = nullptr;
    info.iBitDepth = TargetDepth(target);
    info.lParam = m_pSource;
    info.hdc = target;
    info.iScale = 100;
    info.iMaxWidth = 10000;
    info.iMaxHeight = 10000;
    info.pfnGetData = &CDecodedImage::ReadFromSource;
    info.pfnImageProgress = &CDecodedImage::ReportProgress;
    info.crTransparentOverride = kNoTransparentOverride;
    if (m_pfnDecode)
        m_pfnDecode(&info); // the outcome shows in the bitmap

    m_pSource = nullptr;
    if (!m_hBitmap.isNull()) {
        m_nHeight = m_hBitmap.height();
        m_nWidth = m_hBitmap.width();
    }
}

quint32 CDecodedImage::ReadFromSource(void* destination, quint32 maxCount, void* user) {
    auto* source = static_cast<ImageBufferSource*>(user);
    if (!source || !destination || source->position >= source->length)
        return 0;
    const quint32 count = std::min(maxCount, source->length - source->position);
    std::memcpy(destination, source->data + source->position, count);
    source->position += count;
    return count;
}

void CDecodedImage::ReportProgress(void*, bool, void*) {}

void CDecodedImage::Draw(QPainter* target, int x, int y) const {
    if (!target || m_hBitmap.isNull())
        return;
    const QPainter::CompositionMode mode = target->compositionMode();
    target->setCompositionMode(QPainter::CompositionMode_Source);
    target->drawImage(QPoint(x, y), m_hBitmap);
    target->setCompositionMode(mode);
}
