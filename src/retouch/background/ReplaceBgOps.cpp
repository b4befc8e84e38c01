/*
 * Draws a new background and puts the cut-out object on it, for a reduced preview and for the
 * full-size run alike. ApplyReplaceBgFullSize shows the whole path: the outline becomes a
 * feathered mask, the mask cuts the object from the photo, and ComposeReplaceBg fills a layer of
 * the photo's size and merges the object onto it. ScaleOutline belongs before that run, because
 * the mask is built in the pixels of the photo passed in. The functions share no state, and the
 * bitmap results are handed over once their steps have succeeded.
 */
#include "retouch/background/ReplaceBgOps.h"

#include <QRect>

#include <algorithm>
#include <cmath>

#include "effects/filters/TileImage.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/TSelectionMask.h"
#include "platform/parallel/ParallelFor.h"
#include "text/render/Gradient.h"

// The side that would fall short is matched to the photo, so the other side is at least as long as
// the photo's. A 200 x 100 picture over a 400 x 300 photo has ratio 2 against 1.33, so the height
// is matched and the result is 600 x 300.
QSize ReplaceBgCoverSize(int photoW, int photoH, int picW, int picH)
{
    // This comes first because two of the results below divide by picW.
    if (picW <= 0)
        return {0, 0};
    if (photoH != 0 && picH != 0) {
        if (double(photoW) / photoH > double(picW) / picH)
            return {photoW, std::max(1, int(std::lround(double(picH) * photoW / picW)))};
        return {std::max(1, int(std::lround(double(picW) * photoH / picH))), photoH};
    }
    return {photoW, std::max(1, int(std::lround(double(picH) * photoW / picW)))};
}

// Offsets are zero or positive, and an axis where the picture is no longer than the photo gives 0,
// so a crop starts inside the picture. With a 600 x 300 picture over a 400 x 300 photo, placement
// 1 gives (100, 0), placement 5 gives (200, 0), and placement 2 takes the default corner.
QPoint ReplaceBgAnchorOffset(int placement, int photoW, int photoH, int picW, int picH)
{
    const int right = photoW < picW ? picW - photoW : 0;
    const int bottom = photoH < picH ? picH - photoH : 0;
    switch (placement) {
    case 1:
        return {photoW < picW ? picW / 2 - photoW / 2 : 0, photoH < picH ? picH / 2 - photoH / 2 : 0};
    case 3:
        return {0, bottom};
    case 4:
        return {right, 0};
    case 5:
        return {right, bottom};
    default:
        return {0, 0};
    }
}

// Both swatch colours get full alpha here, whatever alpha the caller passes. The pattern is drawn
// small or at the gradient's own size and then stretched, so its detail doesn't depend on the
// layer's size.
void DrawReplaceBgGradient(TBitmap32& layer, TColor32 first, TColor32 second, int gradIndex)
{
    if (layer.Empty())
        return;
    const TLinearResampler linear;
    const int w = layer.Width(), h = layer.Height();
    // Indexes outside 1..23 also end here, which keeps the cast to a style below within 0..22.
    if (gradIndex <= 0 || gradIndex >= kReplaceBgGradientCount) {
        TBitmap32 pattern(2, 2);
        pattern.SetPixel(0, 0, first | 0xFF000000u);
        pattern.SetPixel(1, 1, first | 0xFF000000u);
        pattern.SetPixel(1, 0, second | 0xFF000000u);
        pattern.SetPixel(0, 1, second | 0xFF000000u);
        ResizeBitmap32(pattern, layer, w, h, linear);
        return;
    }
    TGR32_Gradient grad;
    grad.SetColor1(first | 0xFF000000u);
    grad.SetColor2(second | 0xFF000000u);
    // Styles count from 0 while index 0 is the diagonal pattern, so index 11 becomes style 10.
    grad.SetStyle(TGR32_GradientStyle(gradIndex - 1));
    grad.SetShift(0);
    grad.SetRotation(0);
    grad.Draw();
    TBitmap32 pattern = grad.Bitmap();
    MakeOpaque(pattern);
    ResizeBitmap32(pattern, layer, w, h, linear);
}

namespace {

// Copies pixels with their alpha, without blending, and clips the block to what both bitmaps hold.
// The offset must not be negative; ReplaceBgAnchorOffset keeps to that.
void CopyRect(const TBitmap32& src, QPoint from, TBitmap32& dst)
{
    const int w = std::min(dst.Width(), src.Width() - from.x());
    const int h = std::min(dst.Height(), src.Height() - from.y());
    if (w <= 0 || h <= 0)
        return;
    TColor32* bits = dst.Bits();
    const int dw = dst.Width();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            std::copy_n(src.ScanLine(from.y() + y) + from.x(), w, bits + size_t(y) * size_t(dw));
    });
}

} // namespace

// Kind None succeeds with the layer untouched; the picture kinds share the code after the switch.
// An empty picture or layer is refused before the first Clear, so a failed call leaves the pixels
// as they were.
bool FillReplaceBackground(TBitmap32& layer, const TReplaceBgParams& params, double koefX, double koefY, bool preview)
{
    const TLinearResampler linear;
    switch (params.Kind) {
    case TReplaceBgKind::None:
        return true;
    case TReplaceBgKind::Color:
        layer.Clear(params.Color | 0xFF000000u);
        return true;
    case TReplaceBgKind::Gradient:
        DrawReplaceBgGradient(layer, params.GradFirst, params.GradSecond, params.Gradient);
        return true;
    case TReplaceBgKind::Catalogue:
    case TReplaceBgKind::File:
        break;
    }
    if (params.Picture.Empty() || layer.Empty())
        return false;
    const TBitmap32& pic = params.Picture;
    if (params.Placement <= 0 || params.Placement >= kReplaceBgPlacementCount) {
        // Tiles keep their size relative to the photo in a reduced preview.
        TBitmap32 tile = pic;
        // The factors are full size over reduced size, hence the division: a 300-pixel tile at
        // koefX 2 becomes 150 wide. The lower limit of 1 keeps a tiny tile from vanishing.
        if (preview && koefX > 0 && koefY > 0 && (koefX != 1.0 || koefY != 1.0)) {
            const int tw = std::max(1, int(std::lround(pic.Width() / koefX)));
            const int th = std::max(1, int(std::lround(pic.Height() / koefY)));
            ResizeBitmap32(pic, tile, tw, th, TDraftResampler());
        }
        layer.Clear(clBlack32);
        TileImageBT(tile, layer);
        return true;
    }
    const int nw = layer.Width(), nh = layer.Height();
    const QSize cover = ReplaceBgCoverSize(nw, nh, pic.Width(), pic.Height());
    TBitmap32 scaled;
    ResizeBitmap32(pic, scaled, cover.width(), cover.height(), linear);
    const QPoint at = ReplaceBgAnchorOffset(params.Placement, nw, nh, scaled.Width(), scaled.Height());
    layer.Clear(clBlack32);
    CopyRect(scaled, at, layer);
    return true;
}

// The inversion precedes the feather, so the soft edge is made on the selection that is finally
// used. The outline must be in the same pixels as width and height.
TSelectionMask ReplaceBgMask(const std::vector<QPoint>& outline, int width, int height, bool invert, double radius)
{
    TSelectionMask mask = TSelectionMask::FromPolygon(outline, width, height);
    if (invert)
        mask.Invert();
    mask.Feather(radius);
    return mask;
}

TReplaceBgCutOut ReplaceBgCut(const TBitmap32& photo, const TSelectionMask& mask)
{
    TReplaceBgCutOut cut;
    // Pos is filled by the same call that makes the bitmap; the two belong together when the
    // object is merged back.
    cut.Bitmap = LayersCreateFromSelection(photo, mask, &cut.Pos);
    return cut;
}

bool ComposeReplaceBg(const TBitmap32& photo, const TReplaceBgCutOut& cut, const TReplaceBgParams& params,
                      double koefX, double koefY, bool preview, TBitmap32& out)
{
    if (params.Kind == TReplaceBgKind::None) {
        // The cut-out goes out at its own size and its Pos is dropped, so the result need not
        // measure the same as the photo.
        out = cut.Bitmap;
        return true;
    }
    TBitmap32 layer(photo.Width(), photo.Height());
    if (!FillReplaceBackground(layer, params, koefX, koefY, preview))
        return false;
    // The object goes on last, since filling the layer replaces what it held.
    MergeLayerOnto(cut.Bitmap, cut.Pos, layer);
    out = std::move(layer);
    return true;
}

bool ApplyReplaceBgFullSize(const TBitmap32& photo, const std::vector<QPoint>& outline, const TReplaceBgParams& params,
                            double koefX, TBitmap32& out)
{
    if (outline.size() < 3 || photo.Empty())
        return false;
    // koefX serves the feather alone, so that the edge matches the one seen on the reduced copy;
    // the outline is not scaled here.
    const double radius = params.Feather > 0 ? SelectionFeatherRadius(photo.Width(), params.Feather, true, koefX) : 0.0;
    const TSelectionMask mask = ReplaceBgMask(outline, photo.Width(), photo.Height(), params.Invert, radius);
    const TReplaceBgCutOut cut = ReplaceBgCut(photo, mask);
    TBitmap32 result;
    // Factors of 1 with preview off keep tiles at their full size.
    if (!ComposeReplaceBg(photo, cut, params, 1.0, 1.0, false, result))
        return false;
    FlattenOnto(result, clWhite32);
    out = std::move(result);
    return true;
}

// Keeps the number and order of the points. Halves round away from zero: (101, 50) with both
// factors 1.5 becomes (152, 75). Points are not clipped to the photo.
std::vector<QPoint> ScaleOutline(const std::vector<QPoint>& outline, double koefX, double koefY)
{
    std::vector<QPoint> out;
    out.reserve(outline.size());
    for (const QPoint& p : outline)
        out.emplace_back(int(std::lround(p.x() * koefX)), int(std::lround(p.y() * koefY)));
    return out;
}
