#pragma once

// Carrying pictures between the editor's TBitmap32 and the suite's
// TIEBitmap, loading and saving a TBitmap32, resampling, masking, and the
// small geometry helpers used to fit one rectangle into another.

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/TIEBitmap.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

struct TFloatRect {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// TBitmap32 -> TIEBitmap: colour copied, the IE alpha := the pixel's alpha.
TIEBitmap Bitmap32ToNewIEBitmap(const TBitmap32& src);
// Into dst at its present size (clipped; alpha over the shared area).
TIEBitmap& Bitmap32ToIEBitmap(const TBitmap32& src, TIEBitmap& dst);
// dst first takes src's size.
TIEBitmap& AssignBitmap32ToIEBitmap(const TBitmap32& src, TIEBitmap& dst);

// TIEBitmap -> TBitmap32: colour copied, alpha copied as it is (opaque when
// the IE bitmap has no alpha channel); the result draws blended.
TBitmap32 IEBitmapToNewBitmap32(const TIEBitmap& src);
// Into dst; with resize dst first takes src's size, otherwise only the
// shared area changes.
TBitmap32& IEBitmapToBitmap32(const TIEBitmap& src, TBitmap32& dst, bool resize);

// Reads a picture file into out, as LoadImageFile does (same checks, same
// messages, turned upright by options), but into 32-bit pixels: JPEG decodes
// straight into them, other formats are widened row by row. out draws
// blended; on failure it keeps its pixels and *error tells why. Never throws.
//
// With `reduce`, a JPEG also gives the view's shrunk copy of the picture
// (ReduceBitmapBox) made from the rows as they are decoded, so drawing the
// picture small needs no second pass over it: FactorFor says, from the
// picture's upright size, by what factor (below 2: none). Reduced is left
// empty when no copy could be made on the way (other formats, a turn the
// factor does not divide the sides for).
struct TImageIOParams;
struct TImageLoadOptions;
struct TReduceWhileLoading {
    std::function<int(int width, int height)> FactorFor;
    TBitmap32 Reduced;
    int Factor = 0;
};
bool LoadImageFile32(const QString& path, TBitmap32& out, TImageIOParams* params, QString* error,
                     const TImageLoadOptions& options, TReduceWhileLoading* reduce = nullptr);

// A JPEG shown smaller than stored (a slide, a thumbnail): decoded straight
// from its file into 32-bit rows at the smallest of the decoder's reduced
// sizes that still holds the picture fitted into `box` (upright by its
// EXIF orientation), then brought down to that fitted size with the cubic
// resampler (row-parallel on the program's threads), never enlarged. The
// result is an opaque Format_RGB32 picture owning the decoded memory (no
// copy). Null with *error when the file cannot be read; `sourceSize` (when
// given) gets the stored picture's upright size.
QImage LoadJpegFittedInto(const QString& path, QSize box, QString* error = nullptr, QSize* sourceSize = nullptr);

// Loads a picture file into dst. width/height above 0 ask JPEG files to
// decode reduced toward that size. ".mask" files are read as JPEG data.
// Camera RAW files are developed with default settings (rawPreview: their
// embedded preview); rawDialog is for the open road's RAW dialog, which
// this loader does not show. Success leaves errorText empty; on failure dst
// keeps its pixels and errorText tells why.
void LoadPictureToBitmap32(TBitmap32* dst, const QString& fileName, int width, int height, bool rawPreview,
                           bool rawDialog, QString& errorText);
// Saves by the file's extension with the suite's default settings.
bool SaveBitmap32ToFile(const TBitmap32& src, const QString& fileName);

// Resamples bmp (linear) to newWidth x newHeight, or to the largest size of
// the same proportions inside it with keepAspect, over the fill colour.
// False only for a missing bitmap.
bool ResizeBitmap32(TBitmap32* bmp, int newWidth, int newHeight, bool keepAspect, TColor32 fill);

// Lowers each pixel's alpha to the mask's intensity (255 - intensity when
// inverted); never raises it. Both bitmaps have the same size.
void ApplyMaskToAlpha(TBitmap32& bmp, const TBitmap32& mask, bool invert);

// (R*61 + G*174 + B*21) >> 8.
inline uint8_t MaskIntensity(TColor32 c)
{
    return uint8_t((RedComponent(c) * 61 + GreenComponent(c) * 174 + BlueComponent(c) * 21) >> 8);
}

// Brightness, contrast and saturation in percent (-100..100), in place.
void AdjustBrightnessContrastSaturation32(TBitmap32& bmp, int brightness, int contrast, int saturation);
// Grows the picture by a solid margin of size percent of its mean side.
void AddOutline32(TBitmap32& bmp, TColor32 colour, float size);

// The picture's proportions fitted into box; hAlign/vAlign 0 and 1 push it
// to the left/top or right/bottom edge, other values centre it.
TFloatRect FitAspectInRect(const TFloatRect& box, int pictureHeight, int pictureWidth, int hAlign, int vAlign);
TRect FloatRectToRect(const TFloatRect& r);
void FitSizeInBox(float& width, float& height, float boxWidth, float boxHeight, float srcWidth, float srcHeight);
