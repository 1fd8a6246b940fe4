#pragma once

#include "image/ImageDecoder.h"

#include <QImage>

class QPainter;
class QPaintDevice;

// The read cursor the decoder's read function works on. data is the caller's, not copied.
struct ImageBufferSource {
    const quint8* data = nullptr;
    quint32 length = 0;
    quint32 position = 0;
};

// An encoded picture held in memory, decoded into a bitmap at its natural size in the target's
// pixel format. Made, loaded once and used within one call.
class CDecodedImage {
public:
    // entry is the decoder to call; tests pass one that records what it is given.
    explicit CDecodedImage(ImageDecodeEntry entry = DecompressImageIndirect);
    virtual ~CDecodedImage();
    CDecodedImage(const CDecodedImage&) = delete;
    CDecodedImage& operator=(const CDecodedImage&) = delete;

    // Decodes length bytes at data for drawing on target (null: the screen's depth). The bytes
    // stay the caller's and need to live only for this call. A picture that does not decode leaves
    // a null bitmap and a size of 0 by 0.
    void LoadFromBuffer(const QPaintDevice* target, const void* data, quint32 length);

    int GetHeight() const { return m_nHeight; }
    int GetWidth() const { return m_nWidth; }
    const QImage& Bitmap() const { return m_hBitmap; }
    // Hands the bitmap over; the object keeps its size but no longer owns any pixels.
    QImage TakeBitmap() { return std::move(m_hBitmap); }

    // Copies the whole bitmap onto target with its top-left corner at (x, y), at natural size,
    // replacing what was there. Nothing is drawn without a bitmap.
    void Draw(QPainter* target, int x, int y) const;

    // The read function handed to the decoder: user is the ImageBufferSource.
    static quint32 ReadFromSource(void* destination, quint32 maxCount, void* user);
    static void ReportProgress(void* render, bool complete, void* user);

private:
    ImageDecodeEntry m_pfnDecode;
    QImage m_hBitmap;
    int m_nHeight = 0;
    int m_nWidth = 0;
    ImageBufferSource* m_pSource = nullptr; // set during a load only
};
