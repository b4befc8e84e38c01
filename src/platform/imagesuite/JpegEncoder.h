#pragma once

// The program's one JPEG encoder: quality, smoothing, optimal Huffman coding,
// resolution and an EXIF block, into memory or straight into a file
// descriptor. Rows come from the 32-bit picture as they lie in memory (B, G,
// R, A bytes) or as R, G, B bytes, so no converted copy of the picture is made.
// Codecs run on the calling thread.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

#include "platform/gr32/TBitmap32.h"

struct TImageIOParams;

struct TJpegEncodeParams {
    int Quality = 80;       // 1..100
    int Smoothing = 0;      // 0..100
    bool Optimal = false;   // optimal Huffman tables
    double DpiX = 0;        // written when both are above 0
    double DpiY = 0;
    QByteArray Exif;        // stored in APP1 (without its "Exif" header) when not empty
};

// Where the encoder takes its rows from.
struct TJpegRows {
    bool Bgra;   // 4 bytes a pixel, B, G, R, A (a 0xAARRGGBB pixel); else R, G, B
    int Width;
    int Height;
    std::function<const uint8_t*(int)> Row;
    // One byte a pixel, written as a one-channel grey JPEG (Bgra is ignored).
    bool Grey = false;
};
TJpegRows JpegRowsOf(const TBitmap32& src);

// False with a reason (in words for the user) when the encoder fails.
bool EncodeJpegToMemory(const TJpegRows& rows, const TJpegEncodeParams& params, QByteArray& out,
                        QString* error = nullptr);
// Writes through a small buffer into fd; a failed write gives the system's reason.
bool EncodeJpegToFd(const TJpegRows& rows, const TJpegEncodeParams& params, int fd, QString* error = nullptr);

// The knobs of the JPEG optimization window.
struct TJpegOptimizeParams {
    int Quality = 80;       // 1..100
    int Smoothing = 0;      // 0..100
    bool Optimal = false;   // optimal Huffman tables
};

// Encodes the picture (alpha ignored) into out.
bool EncodeJpegOptimized(const TBitmap32& src, const TJpegOptimizeParams& params, QByteArray& out,
                         QString* error = nullptr);

// Writes the picture as a JPEG file the way the save command does: quality
// and resolution from params, params' EXIF block (or a new one) with its
// Software text, orientation 1 and a fresh thumbnail. The rows go straight
// from the 32-bit picture into a temporary file in the target's folder, which
// replaces the target only when complete; on failure the target is untouched.
bool SaveBitmap32AsJpeg(const QString& path, const TBitmap32& src, const TImageIOParams& params,
                        QString* error = nullptr);

// Decodes JPEG data into dst (opaque); false with a reason when it cannot.
bool DecodeJpegToBitmap32(const QByteArray& data, TBitmap32& dst, QString* error = nullptr);
