// The picture decoder entry, as a page's picture reaches it: the first byte picks the target's
// depth, the rest is the encoded picture.
#include "FuzzSupport.h"

#include "image/DecodedImage.h"

#include <QCoreApplication>
#include <QImage>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image format plugins (GIF, JPEG) are found through the application's library paths.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment();
    if (size == 0)
        return 0;
    static const QImage targets[] = {QImage(1, 1, QImage::Format_RGB32),
                                     QImage(1, 1, QImage::Format_RGB16),
                                     QImage(1, 1, QImage::Format_Indexed8)};
    const QImage& target = targets[data[0] % 3];
    CDecodedImage image;
    image.LoadFromBuffer(&target, data + 1, quint32(size - 1));
    (void)image.GetWidth();
    return 0;
}
