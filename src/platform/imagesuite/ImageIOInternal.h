#pragma once

// Per-format readers and writers behind the dispatch of ImageIO.cpp.

#include "platform/imagesuite/ImageIO.h"

#include <QByteArray>
#include <QString>

namespace imageio {

// Readers take the whole file; path is for readers that need the file itself.
bool ReadJpeg(const QByteArray& data, TIEBitmap& out, TImageIOParams& params,
              const TImageLoadOptions& options, QString& error);
bool ReadPng(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
bool ReadTiff(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
bool ReadGif(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
bool ReadTarga(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
bool ReadPsd(const QByteArray& data, TIEBitmap& out, TImageIOParams& params, QString& error);
// BMP, ICO/CUR and PNM through Qt's readers; format is the Qt format name.
bool ReadWithQt(const QByteArray& data, const char* format, TIEBitmap& out, TImageIOParams& params,
                QString& error);
bool ReadCameraRaw(const QString& path, TIEBitmap& out, TImageIOParams& params,
                   const TImageLoadOptions& options, QString& error);

// Writers produce the whole file in memory.
bool WriteJpeg(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WritePng(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteTiff(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteGif(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteTarga(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WritePsd(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WritePdf(const TIEBitmap& bmp, const TImageIOParams& params, QByteArray& out, QString& error);
bool WriteWithQt(const TIEBitmap& bmp, const char* format, const TImageIOParams& params,
                 QByteArray& out, QString& error);

// EXIF helpers (Exiv2). Fill orientation and camera data from an EXIF block.
void ParseExif(TImageIOParams& params);
// The EXIF block to store with a written JPEG: the params' block (or a new
// one) with the Software text, orientation 1 (pixels are written upright),
// the resolution and a fresh thumbnail of the picture. Empty on failure.
QByteArray BuildExifForWrite(const TIEBitmap& bmp, const TImageIOParams& params);

}  // namespace imageio
