#pragma once

#include <QtGlobal>

class QImage;
class QPaintDevice;

// The decoder entry and its parameter block. The caller fills every field, in this order, and
// the decoder pulls the encoded bytes through the read function in slices no larger than the
// work buffer, so it never needs the whole picture in one piece.

// Copies at most maxCount bytes of the picture into destination and returns how many it copied;
// 0 means no more bytes come.
using ImageReadFunction = quint32 (*)(void* destination, quint32 maxCount, void* user);
// Told when the picture is complete; render is always null here (no render object is made).
using ImageProgressFunction = void (*)(void* render, bool complete, void* user);

// The value of DecompressImageInfo::dwSize: the fifteen-field block the decoder understands. It
// names the block's layout (fifteen 32-bit words on the system this format comes from), not
// sizeof, which grows with the pointers on 64-bit systems.
constexpr quint32 kDecompressImageInfoSize = 60;
constexpr quint32 kImageWorkBufferSize = 1024;
constexpr quint32 kNoTransparentOverride = 0xFFFFFFFF;

struct DecompressImageInfo {
    quint32 dwSize = 0;                     // kDecompressImageInfoSize
    quint8* pbBuffer = nullptr;             // work buffer for encoded bytes
    quint32 dwBufferMax = 0;                // its capacity
    quint32 dwBufferCurrent = 0;            // bytes already in it, delivered first
    QImage* phBM = nullptr;                 // receives the decoded bitmap
    void** ppImageRender = nullptr;         // receives null: no render object is made
    int iBitDepth = 0;                      // bits per pixel of the output bitmap
    void* lParam = nullptr;                 // user value for the read and progress functions
    const QPaintDevice* hdc = nullptr;      // palette context; unused on true-colour screens
    int iScale = 100;                       // percent of the natural size
    int iMaxWidth = 0;                      // largest output width accepted, in pixels
    int iMaxHeight = 0;                     // largest output height accepted, in pixels
    ImageReadFunction pfnGetData = nullptr; // read function
    ImageProgressFunction pfnImageProgress = nullptr; // optional
    quint32 crTransparentOverride = kNoTransparentOverride; // 0x00BBGGRR made transparent, or none
};

// Decodes the picture the read function delivers into *info->phBM, at info->iBitDepth bits per
// pixel. False when the block is malformed, the bytes do not decode, or the picture is larger than
// the limits (checked from its header before the pixels are allocated); *info->phBM is then left
// as it was.
bool DecompressImageIndirect(DecompressImageInfo* info);

// What CDecodedImage calls; tests put a recording entry in its place.
using ImageDecodeEntry = bool (*)(DecompressImageInfo* info);
