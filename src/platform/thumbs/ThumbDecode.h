#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// Small pictures of files for lists and previews. JPEG decodes at a reduced
// size, camera RAW gives its embedded preview; the result is upright by the
// file's EXIF orientation. Safe to call from worker threads.

// The picture of a file fitted into maxSide x maxSide (never enlarged).
// A null image with *error set when the file cannot be read.
QImage DecodeThumbnail(const QString& path, int maxSide, QSize* sourceSize = nullptr, QString* error = nullptr);

// The upright size of a picture read from its header where the format
// allows (the file is not decoded), else from a reduced decode. Empty when
// the file cannot be read.
std::optional<QSize> ReadPictureSize(const QString& path);
