#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

// Encoded pictures made by the tests themselves.

// image encoded by Qt's writer in format ("PNG", "JPEG", "BMP"); empty when the writer fails.
QByteArray EncodePicture(const QImage& image, const char* format, int quality = -1);

// A GIF of width by height pixels whose pixel (x, y) has colour indices[y * width + x] of
// palette (at most 256 colours). screenWidth and screenHeight, when positive, replace the
// logical screen size written into the header.
QByteArray EncodeGif(int width, int height, const QList<quint8>& indices,
                     const QList<QColor>& palette, int screenWidth = 0, int screenHeight = 0);

// A picture with a left half of one colour and a right half of another.
QImage TwoColourPicture(int width, int height, QColor left, QColor right,
                        QImage::Format format = QImage::Format_RGB32);

// Pixels from a fixed pseudo-random sequence, which no encoder can shrink much.
QImage NoisePicture(int width, int height);
