#pragma once

// JPEG encoding with the knobs of the JPEG optimization window (quality,
// smoothing, optimal Huffman coding), decoding for its preview, and the size
// readouts it shows. Plain functions, no window.

#include <QByteArray>
#include <QString>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"

struct TJpegOptimizeParams {
    int Quality = 80;       // 1..100
    int Smoothing = 0;      // 0..100
    bool Optimal = false;   // optimal Huffman tables
};

// Encodes the picture (alpha ignored) into out; false with a reason when the
// encoder fails.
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

// Kilobytes: bytes / 1024 to the nearest integer, halves to the even one.
int KilobytesOf(double bytes);
// The uncompressed 24-bit size of a picture in kilobytes.
int UncompressedKilobytes(int width, int height);
// The size readout: "Размер  <kb>  Kb при качестве  <quality>%".
QString JpegSizeText(int kilobytes, int quality);
