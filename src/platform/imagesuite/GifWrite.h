#pragma once

#include <QString>

class TIEBitmap;

// Writes the picture as a GIF file whose rows are stored interlaced (the four
// passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1), through a temporary file that replaces the target only when
// complete. The palette is built as SaveImageFile's GIF writer builds it.
bool SaveInterlacedGif(const QString& path, const TIEBitmap& bmp, QString* error = nullptr);
