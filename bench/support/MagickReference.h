#pragma once

// ImageMagick called in this process (its MagickWand library) as the
// reference of the benchmarks that compare with it. The library's headers
// stay in MagickReference.cpp; the benchmarks see this small interface.
#include <QString>

#include <memory>
#include <vector>
#include <string>

#include "bench/support/Compare.h"

class TBitmap32;

namespace benchsupport {

// ImageMagick's thread count (its ThreadSetter); starts the library once.
void SetMagickThreads(int threads);
inline const ThreadSetter kMagickThreads = SetMagickThreads;

// A picture held by ImageMagick (8-bit BGRA input; 16-bit inside).
class MagickPicture {
public:
    // The bitmap's colours with its alpha, or only its colours (as a
    // picture read from a file without alpha).
    explicit MagickPicture(const TBitmap32& bmp, bool withAlpha = true);
    // A picture ImageMagick makes itself: "xc:#1428C8", "gradient:#a-#b"...
    MagickPicture(int width, int height, const std::string& pattern);
    ~MagickPicture();
    MagickPicture(const MagickPicture&) = delete;
    MagickPicture& operator=(const MagickPicture&) = delete;
    void* Wand() const { return m_wand; }

private:
    void* m_wand = nullptr;
};

// Modulates the picture in place (brightness, saturation, hue in percent).
void MagickModulate(MagickPicture& picture, double brightness, double saturation, double hue);

// Reduces the picture in place to `colours` colours with ImageMagick's
// quantizer (RGB, its default tree depth), its dithering on.
void MagickQuantize(MagickPicture& picture, int colours);

// Shades the picture in place as "-shade azimuthxelevation" does (grey).
void MagickShade(MagickPicture& picture, double azimuth, double elevation);

// Moves every pixel to a random place within `radius`, as "-spread" does.
void MagickSpread(MagickPicture& picture, double radius);

// Distorts the picture in place as "-filter point -virtual-pixel transparent
// -distort Perspective" does: `points` holds four pairs of a source corner
// and its place (x, y, x', y' each).
void MagickDistortPerspective(MagickPicture& picture, const double (&points)[16]);

// Makes a picture of the given size from a built-in pattern such as
// "gradient:#1428C8-#FAE60A" (the reference side of the background benchmarks).
void MagickMake(int width, int height, const std::string& pattern);

// Draws `text` `pixelHeight` high in the font file, filled with the
// texture picture tiled at `tileSide` pixels, over a soft black shadow
// offset by `offset` and blurred by `radius`, on a transparent canvas
// of width x height.
void MagickTextureText(const QString& text, const QString& fontFile, double pixelHeight, const QString& texture,
                       int tileSide, int offset, int radius, int width, int height);

// Draws each text at its place (x, y of the baseline) in the font file,
// `pixelHeight` high, in black (or red) on the picture.
struct MagickLabel {
    QString text;
    double x = 0, y = 0;
    double pixelHeight = 0;
    bool red = false;
};
void MagickLabels(MagickPicture& canvas, const std::vector<MagickLabel>& labels, const QString& fontFile);

}  // namespace benchsupport
