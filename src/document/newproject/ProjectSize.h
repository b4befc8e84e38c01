#pragma once

// The pure rules of the new project dialog: paper and photo formats, the
// unit conversions, the memory figure and the page miniature's geometry.

#include <QRect>
#include <QSize>
#include <QString>

namespace newproject {

// The unit of the width and height edits (the unit list's index).
enum class TSizeUnit { Pixels = 0, Millimetres = 1 };

// The format list: index 0 is the user's own size, 1..6 the standard ones
// as long side x short side in inches.
struct TPaperFormat {
    const char* caption;
    double longInches;
    double shortInches;
};
constexpr int kFormatCount = 7;
const TPaperFormat& PaperFormat(int index);

// The edits' range and the resolution's.
constexpr int kMinSide = 20, kMaxSide = 32000, kDefaultWidth = 1600, kDefaultHeight = 1200;
constexpr int kMinDpi = 1, kMaxDpi = 1600, kDefaultDpi = 300;

// A standard format at a resolution, the width taking the long side; empty
// for the user's own size or an index outside the list.
QSize FormatPixels(int index, int dpi);
// Round(mm / 25.4 x dpi) and Round(px x 25.4 / dpi), halves to even.
int MillimetresToPixels(int millimetres, int dpi);
int PixelsToMillimetres(int pixels, int dpi);
// The project size in pixels from the edits in their unit.
QSize ProjectPixels(TSizeUnit unit, int width, int height, int dpi);
// The edits' values for a project size in pixels.
QSize EditValues(TSizeUnit unit, QSize pixels, int dpi);
// Round(w x h x 4 / 1024): the memory of the picture in kilobytes.
qint64 KiloBytes(QSize pixels);
// The miniature of the page for the edits' width and height.
QRect ViewPageRect(int width, int height);
// False with a message when a new picture of that size is beyond the
// program's picture limit or the memory the machine has free.
bool CheckProjectSize(QSize pixels, QString* error);

}  // namespace newproject
