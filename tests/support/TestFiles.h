#pragma once

#include <QByteArray>
#include <QString>

namespace qvtest {

// A PNG chunk: length, type, data and checksum.
QByteArray PngChunk(const char* type, const QByteArray& data);

// A one-bit grey PNG of that size, every pixel black, written by hand: the
// pixel stream packs to a few KB even for a picture of gigapixel size.
// Without pixels, the file ends where the pixel data would begin.
QByteArray BlankPng(int width, int height, bool withPixels = true);

// Writes the bytes to the file (the test fails when it cannot).
void WriteFile(const QString& path, const QByteArray& bytes);

}  // namespace qvtest
