/*
 * Runs ImageMagick operations inside the calling process. A MagickPicture owns one wand, handed
 * out as void* and cast back by W(), and the operations that take a picture change its image in
 * place. MagickMake and MagickTextureText build their wands from scratch and destroy the result.
 * Functions that take a MagickPicture don't call Start(), because its constructor already has. A
 * checked call that fails ends the process through Check().
 */
#include "bench/support/MagickReference.h"

#include "platform/gr32/TBitmap32.h"

#include <wand/MagickWand.h>

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace benchsupport {

namespace {

// The static initialiser runs once per process, even with concurrent callers, so later calls leave
// a thread limit chosen since then alone.
void Start()
{
    static const bool started = [] {
        MagickWandGenesis();
        SetMagickResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)started;
}

MagickWand* W(void* wand) { return static_cast<MagickWand*>(wand); }

// Exits with status 2 on failure, so code after a checked call can count on its success.
// ImageMagick allocated the text, so it goes back through MagickRelinquishMemory.
void Check(MagickBooleanType ok, MagickWand* wand, const char* what)
{
    if (ok == MagickTrue)
        return;
    ExceptionType severity;
    char* text = MagickGetException(wand, &severity);
    std::fprintf(stderr, "ImageMagick failed (%s): %s\n", what, text ? text : "?");
    MagickRelinquishMemory(text);
    std::exit(2);
}

// Antialiased text in one font and fill colour.
struct TextPen {
    TextPen(const QByteArray& font, const char* colour) : draw(NewDrawingWand()), fill(NewPixelWand())
    {
        PixelSetColor(fill, colour);
        DrawSetFillColor(draw, fill);
        DrawSetFont(draw, font.constData());
        DrawSetTextAntialias(draw, MagickTrue);
    }
    ~TextPen()
    {
        DestroyPixelWand(fill);
        DestroyDrawingWand(draw);
    }
    TextPen(const TextPen&) = delete;
    TextPen& operator=(const TextPen&) = delete;
    DrawingWand* draw;
    PixelWand* fill;
};

// The size must be set before the read, because patterns such as "xc:none" carry no dimensions of
// their own. The caller owns the returned wand.
MagickWand* Blank(int width, int height, const std::string& pattern)
{
    MagickWand* wand = NewMagickWand();
    Check(MagickSetSize(wand, size_t(width), size_t(height)), wand, "size");
    Check(MagickReadImage(wand, pattern.c_str()), wand, pattern.c_str());
    return wand;
}

}  // namespace

void SetMagickThreads(int threads)
{
    // Must come first: Start() sets the limit to 1 and would otherwise overwrite `threads` when it
    // first ran later.
    Start();
    SetMagickResourceLimit(ThreadResource, MagickSizeType(threads));
}

MagickPicture::MagickPicture(const TBitmap32& bmp, bool withAlpha)
{
    Start();
    MagickWand* wand = NewMagickWand();
    // The "P" in "BGRP" stands for padding: the fourth byte is skipped and the picture gets no
    // alpha. Both maps read four bytes per pixel.
    Check(MagickConstituteImage(wand, size_t(bmp.Width()), size_t(bmp.Height()), withAlpha ? "BGRA" : "BGRP",
                                CharPixel, bmp.Bits()),
          wand, "constitute");
    m_wand = wand;
}

MagickPicture::MagickPicture(int width, int height, const std::string& pattern)
{
    Start();
    m_wand = Blank(width, height, pattern);
}

MagickPicture::~MagickPicture() { DestroyMagickWand(W(m_wand)); }

void MagickModulate(MagickPicture& picture, double brightness, double saturation, double hue)
{
    Check(MagickModulateImage(W(picture.Wand()), brightness, saturation, hue), W(picture.Wand()), "modulate");
}

void MagickQuantize(MagickPicture& picture, int colours)
{
    Check(MagickQuantizeImage(W(picture.Wand()), size_t(colours), sRGBColorspace, 0, MagickTrue, MagickFalse),
          W(picture.Wand()), "quantize");
}

void MagickShade(MagickPicture& picture, double azimuth, double elevation)
{
    Check(MagickShadeImage(W(picture.Wand()), MagickTrue, azimuth, elevation), W(picture.Wand()), "shade");
}

void MagickSpread(MagickPicture& picture, double radius)
{
    Check(MagickSpreadImage(W(picture.Wand()), radius), W(picture.Wand()), "spread");
}

void MagickDistortPerspective(MagickPicture& picture, const double (&points)[16])
{
    MagickWand* wand = W(picture.Wand());
    // This is the wand's own image, not a copy, so the filter set here applies to the distortion
    // below.
    GetImageFromMagickWand(wand)->filter = PointFilter;
    MagickSetImageVirtualPixelMethod(wand, TransparentVirtualPixelMethod);  // returns the previous method
    Check(MagickDistortImage(wand, PerspectiveDistortion, 16, points, MagickFalse), wand, "distort");
}

void MagickMake(int width, int height, const std::string& pattern)
{
    Start();
    DestroyMagickWand(Blank(width, height, pattern));
}

void MagickTextureText(const QString& text, const QString& fontFile, double pixelHeight, const QString& texture,
                       int tileSide, int offset, int radius, int width, int height)
{
    Start();
    const QByteArray utf8 = text.toUtf8(), font = QFile::encodeName(fontFile), tex = QFile::encodeName(texture);
    // The texture tiled over the canvas.
    MagickWand* tile = NewMagickWand();
    Check(MagickReadImage(tile, tex.constData()), tile, "texture");
    Check(MagickResizeImage(tile, size_t(tileSide), size_t(tileSide), TriangleFilter, 1.0), tile, "tile");
    MagickWand* canvas = Blank(width, height, "xc:none");
    MagickWand* filled = MagickTextureImage(canvas, tile);
    // The glyphs as a mask that keeps the texture inside them.
    MagickWand* mask = Blank(width, height, "xc:none");
    const TextPen pen(font, "white");
    DrawSetFontSize(pen.draw, pixelHeight);  // at 72 dpi a point is a pixel
    // The y given is the baseline, so the text needs room above it: at a `pixelHeight` of 50 it
    // sits on y = 40.
    Check(MagickAnnotateImage(mask, pen.draw, 0, pixelHeight * 0.8, 0, utf8.constData()), mask, "annotate");
    // DstIn scales the texture's alpha by the mask's, so the texture survives only where glyphs
    // were drawn.
    Check(MagickCompositeImage(filled, mask, DstInCompositeOp, 0, 0), filled, "mask");
    // The shadow under it.
    MagickWand* shadow = CloneMagickWand(filled);
    PixelWand* black = NewPixelWand();
    PixelSetColor(black, "black");
    // The shadow is drawn in the image's background colour, so this comes before
    // MagickShadowImage. A `radius` of 6 gives a blur sigma of 3.
    MagickSetImageBackgroundColor(shadow, black);
    Check(MagickShadowImage(shadow, 100, radius / 2.0, offset, offset), shadow, "shadow");
    Check(MagickCompositeImage(shadow, filled, OverCompositeOp, 0, 0), shadow, "over");
    DestroyPixelWand(black);
    for (MagickWand* w : {tile, canvas, filled, mask, shadow})
        DestroyMagickWand(w);
}

void MagickLabels(MagickPicture& canvas, const std::vector<MagickLabel>& labels, const QString& fontFile)
{
    const QByteArray font = QFile::encodeName(fontFile);
    MagickWand* wand = W(canvas.Wand());
    const TextPen black(font, "black"), red(font, "red");
    for (const MagickLabel& label : labels) {
        const TextPen& pen = label.red ? red : black;
        // Labels of one colour share a pen, so the size is set anew for each.
        DrawSetFontSize(pen.draw, label.pixelHeight);
        Check(MagickAnnotateImage(wand, pen.draw, label.x, label.y, 0, label.text.toUtf8().constData()), wand,
              "annotate");
    }
}

}  // namespace benchsupport
