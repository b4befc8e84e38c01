#pragma once

#include "platform/gr32/TBitmap32.h"

#include <QString>

#include <cstdint>

// Backup files of history points: plain uncompressed 24-bit Windows bitmaps
// (bottom-up rows padded to four bytes), written and read in large blocks so
// that a spill costs little more than writing the bytes themselves.
//
// The writer returns a checksum of the pixel bytes it wrote; the reader
// compares it, together with the expected size, so a file that was cut short
// or changed on disk is refused instead of coming back as a wrong picture.

struct THistoryFileInfo {
    int width = 0;
    int height = 0;
    uint64_t checksum = 0;
};

// Writes bmp (alpha is dropped) to fileName. On failure the partial file is
// removed, false is returned and *error holds the reason.
bool WriteHistoryFile(const QString& fileName, const TBitmap32& bmp, THistoryFileInfo* info, QString* error);

// Reads fileName into dst (pixels come back fully opaque). Fails, with the
// reason in *error and dst untouched, when the file is missing, cannot be
// read, is not what `expected` describes, or its pixels do not match the
// checksum.
bool ReadHistoryFile(const QString& fileName, const THistoryFileInfo& expected, TBitmap32& dst, QString* error);
