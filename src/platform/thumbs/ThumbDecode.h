#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Small pictures of files for lists and previews. JPEG and PNG decode at a
// reduced size, a TIFF at least twice the thumbnail both ways is read reduced
// (its pixel count then limited only as opening limits it), camera RAW gives
// its embedded preview; the result is upright by the file's EXIF orientation.
// Safe to call from worker threads.

// Formats that cannot decode at a reduced size are decoded whole and then
// shrunk; a picture of more pixels than this is refused from its declared
// size, so a small file declaring a huge picture never takes gigabytes. What
// opening the file would refuse is refused as well.
constexpr qint64 kThumbnailMaxFullDecodePixels = 50LL * 1000 * 1000;
// The memory the thumbnail decodes under way may hold together, whatever
// the pictures and however many threads decode: a decode waits until its
// share (estimated from the declared size and how the format decodes) fits;
// one larger than all of it runs alone. JPEG (scaled decoding), PNG stored
// row after row and large TIFF (averaged down as rows arrive) take little.
constexpr qint64 kThumbnailDecodeBudgetBytes = 400LL * 1024 * 1024;

// The picture of a file fitted into maxSide x maxSide (never enlarged).
// A null image with *error set when the file cannot be read.
QImage DecodeThumbnail(const QString& path, int maxSide, QSize* sourceSize = nullptr, QString* error = nullptr);

// The upright size of a picture as its header declares it, read without
// decoding anything; empty for formats whose size is known only by decoding
// (camera RAW, PDF, metafiles) and for files that cannot be read.
std::optional<QSize> ReadPictureHeaderSize(const QString& path);

// The upright size of a picture read from its header where the format
// allows (the file is not decoded), else from a reduced decode. Empty when
// the file cannot be read.
std::optional<QSize> ReadPictureSize(const QString& path);
