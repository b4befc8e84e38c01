#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <functional>

namespace qvtest {

// A PNG chunk: length, type, data and checksum.
QByteArray PngChunk(const char* type, const QByteArray& data);

// A one-bit grey PNG of that size, every pixel black, written by hand: the
// pixel stream packs to a few KB even for a picture of gigapixel size.
// Without pixels, the file ends where the pixel data would begin.
QByteArray BlankPng(int width, int height, bool withPixels = true);

// A 4 x 4 PNG (about a hundred bytes) whose chunk of that type (zTXt,
// tEXt, iCCP...) declares `declared` bytes where it holds a few: a reader
// that allocates what a chunk declares takes gigabytes for it.
QByteArray LyingPng(const char* chunkType, quint32 declared = 0x7FFFFFFF);

// A size field of /proc/self/status ("VmRSS:", "VmHWM:", "VmSize:") in kB;
// -1 when it cannot be read.
long StatusKb(const char* field);
// How far the process's peak resident size rose above its present size
// while work ran, in kB (Linux: the peak is started afresh first).
long PeakRssGrowthKb(const std::function<void()>& work);

// Writes the bytes to the file (the test fails when it cannot).
void WriteFile(const QString& path, const QByteArray& bytes);

// A small JPEG (48 x 36) of one colour, as a file holds it.
QByteArray JpegBytes(const QColor& color);

// Writes a file by the bytes of its name (which need not be valid text);
// false when it could not.
bool WriteNative(const QByteArray& path, const QByteArray& bytes);

// Rewrites the JFIF header of a JPEG file to state the resolution in dots
// per centimetre.
void SetJfifCentimetres(const QString& path, int perCmX, int perCmY);

// Writes a w x h photo whose red and green follow x and y (blue 90) to
// `path`, in the format its suffix names; false when it could not.
bool WriteGradientPhoto(const QString& path, int w, int h);

}  // namespace qvtest
