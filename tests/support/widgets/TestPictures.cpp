/*
 * Builds encoded test pictures: Qt's writer encodes into an in-memory buffer, EncodeGif writes a
 * GIF byte by byte from literal LZW codes packed by CBitPacker, and two helpers draw split-colour
 * and noise images to encode.
 */
#include "support/widgets/TestPictures.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

QByteArray EncodePicture(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

namespace {

void PutLe16(QByteArray& out, int value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Writes codes of a fixed width, least significant bit first.
class CBitPacker {
public:
    explicit CBitPacker(int width) : m_nWidth(width) {}
    void Put(int code) {
        // New code bits go above the bits still pending and whole bytes leave from the bottom, so
        // fewer than 8 bits stay in m_acc between calls.
        m_acc |= quint32(code) << m_nBits;
        m_nBits += m_nWidth;
        while (m_nBits >= 8) {
            m_bytes.append(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_nBits -= 8;
        }
    }
    QByteArray Finish() {
        if (m_nBits > 0)
            m_bytes.append(char(m_acc & 0xFF));
        return m_bytes;
    }

private:
    int m_nWidth;
    quint32 m_acc = 0;
    int m_nBits = 0;
    QByteArray m_bytes;
};

} // namespace

QByteArray EncodeGif(int width, int height, const QList<quint8>& indices,
                     const QList<QColor>& palette, int screenWidth, int screenHeight) {
    // Starts at 2, the least a GIF allows, and grows until 2^minCodeSize covers the palette, e.g.
    // 5 colours give 3 (8 slots) and 256 give 8.
    int minCodeSize = 2;
    while ((1 << minCodeSize) < palette.size())
        ++minCodeSize;
    QByteArray out("GIF89a");
    PutLe16(out, screenWidth > 0 ? screenWidth : width);
    PutLe16(out, screenHeight > 0 ? screenHeight : height);
    out.append(char(0x80 | 0x70 | (minCodeSize - 1))); // global colour table of 2^minCodeSize
    out.append(char(0));
    out.append(char(0));
    // Slots beyond the palette are filled with black so the table holds exactly 2^minCodeSize
    // colours.
    for (int i = 0; i < (1 << minCodeSize); ++i) {
        const QColor c = i < palette.size() ? palette[i] : QColor(Qt::black);
        out.append(char(c.red()));
        out.append(char(c.green()));
        out.append(char(c.blue()));
    }
    out.append(char(0x2C));
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, width);
    PutLe16(out, height);
    out.append(char(0));
    out.append(char(minCodeSize));

    // Literal codes only, with a clear code often enough that the code width never grows.
    const int clear = 1 << minCodeSize;
    // After each clear a decoder adds one table entry per literal except the first, so perRun
    // literals take the next free code only to 2^(minCodeSize+1) - 1, one short of a wider code;
    // e.g. minCodeSize 2: clear 4, end 5, two literals move the next code from 6 to 7, under 8.
    const int perRun = (1 << minCodeSize) - 2;
    CBitPacker packer(minCodeSize + 1);
    int inRun = perRun;
    for (quint8 index : indices) {
        if (inRun == perRun) {
            packer.Put(clear);
            inRun = 0;
        }
        packer.Put(index);
        ++inRun;
    }
    packer.Put(clear + 1);
    const QByteArray data = packer.Finish();
    // Sub-blocks of at most 255 bytes, each led by its length, e.g. 600 bytes of codes become 255,
    // 255 and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out.append(char(n));
        out.append(data.mid(at, n));
    }
    out.append(char(0));
    out.append(char(0x3B));
    return out;
}

QImage TwoColourPicture(int width, int height, QColor left, QColor right, QImage::Format format) {
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 2 ? left : right);
    }
    return image;
}

QImage NoisePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A 32-bit xorshift sequence from a fixed seed, so every call gives the same pixels; only the
    // low 24 bits become the colour, and alpha is always opaque.
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, 0xFF000000u | (state & 0xFFFFFF));
        }
    }
    return image;
}
