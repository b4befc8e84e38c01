/*
 * Renders two looks on bitmaps: a photo blurred around an outlined object, and a miniature look
 * with one sharp band. Both work on a copy of the photo in the same order: cut a feathered layer
 * out, blur the copy, then merge the cut back at the position the cut reported. The blur radii are
 * fractions of the picture width, so a reduced preview and a full-size pass blur in proportion.
 * Nothing is kept between calls.
 */
#include "retouch/blurbg/BlurBgOps.h"

#include <algorithm>
#include <cmath>

#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "corrections/ops/ToneOps.h"
#include "effects/filters/DisplaceMap.h"
#include "effects/filters/Emboss.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/filters/HueSatLight.h"
#include "effects/filters/TileImage.h"
#include "effects/filters/Watercolor.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/imagesuite/TSelectionMask.h"
#include "platform/parallel/ParallelFor.h"

namespace {

void Blur(TBitmap32& layer, double radius)
{
    if (radius > 0)
        GaussianBlurBitmap32(layer, radius);
}

void Relief(TBitmap32& layer, bool colour)
{
    TEmbossFilter f;
    f.FEmbossP = colour ? TFunctionMode::fmBumpmap : TFunctionMode::fmEmboss;
    f.EmbossFunction(layer);
    TImaBest::AutoContrastReturnBmp32(layer);
}

bool Frost(TBitmap32& layer, const TBlurBgContext& ctx, QString* error)
{
    if (!ctx.Plasma || ctx.Plasma->Empty()) {
        if (error)
            *error = QStringLiteral("Невозможно открыть файл.") + QLatin1Char('\n') + ctx.PlasmaPath;
        return false;
    }
    TBitmap32 map;
    map.SetSize(layer.Width(), layer.Height());
    TileImageBT(*ctx.Plasma, map);
    // A preview asks for 0.03, which the routine raises to its least, 5; the
    // full-size pass moves by 5 times the reduction so the look keeps its scale.
    const double amplitude = ctx.FullPass ? 5.0 * ctx.KoefX : 0.03;
    // The displacement reads from this copy while it writes into the layer, so pixels already
    // moved are not picked up again.
    TBitmap32 src = layer;
    DisplaceByMap(src, map, layer, amplitude, 10);
    return true;
}

}  // namespace

// The radius follows the width: position 3 gives 12 on a picture 2000 wide and 6 on its copy 1000
// wide, so both look equally soft.
double BlurBgRadius(int width, int position) { return width / 1000.0 * 2.0 * position; }

void BlurBgPencil(TBitmap32& layer, double koefX, bool fullPass)
{
    if (layer.Empty())
        return;
    TBitmap32 edges = layer;
    EdgeDetect_Sobel(edges);
    // A preview reduced 2 times gets 25 instead of 50; a factor of 0 or less falls back to 50 and
    // never divides.
    const double amount = fullPass || koefX <= 0 ? 50.0 : 50.0 / koefX;
    Contrast(edges, amount);
    Contrast(edges, amount);
    // Black strokes whose opacity is the edge's red byte, on white paper.
    const int w = layer.Width();
    const TColor32* e = edges.ConstBits();
    TColor32* d = layer.Bits();
    qv::ParallelFor(layer.Height(), [&](int y0, int y1) {
        for (size_t i = size_t(y0) * w, n = size_t(y1) * w; i < n; ++i) {
            // Inverts the red byte: an edge of 255 gives black, 0 gives white. Alpha is forced to
            // opaque, so running this on a cut-out would lose its transparent surround.
            const TColor32 v = 255u - ((e[i] >> 16) & 0xFFu);
            d[i] = 0xFF000000u | (v << 16) | (v << 8) | v;
        }
    });
}

bool ApplyBlurBgEffect(TBitmap32& layer, int idx, const TBlurBgContext& ctx, QString* error)
{
    switch (TBlurBgEffect(idx)) {
    case TBlurBgEffect::Mono: ColorizeBitmap(layer, 199, 0, 1.0); break;
    case TBlurBgEffect::Sepia: ColorizeBitmap(layer, 40, 50, 1.1); break;
    case TBlurBgEffect::Negative: NegativeBitmap(layer); break;
    case TBlurBgEffect::Relief: Relief(layer, false); break;
    case TBlurBgEffect::ColourRelief: Relief(layer, true); break;
    case TBlurBgEffect::Pencil: BlurBgPencil(layer, ctx.KoefX, ctx.FullPass); break;
    case TBlurBgEffect::Watercolour: {
        TMainWater water;
        TNoiseRandom rng(0);
        water.RunClick(layer, TMainWater::IterationsFor(layer.Width()), rng);
        AdjustHueSatLight32(layer, layer, 0, 150, 0);
        break;
    }
    case TBlurBgEffect::Frost: return Frost(layer, ctx, error);
    default: break;  // "Без эффекта", and any index outside the list
    }
    return true;
}

bool RunBlurBackground(const TBitmap32& photo, const std::vector<QPoint>& outline, const TBlurBgParams& p,
                       const TBlurBgContext& ctx, TBitmap32& out, QString* warning, std::vector<QString>* trace)
{
    if (outline.size() < 3 || photo.Empty())
        return false;
    auto step = [trace](const char* name) {
        if (trace)
            trace->push_back(QString::fromLatin1(name));
    };
    // The step is traced before the effect runs, so a failed one is listed too. Only the first
    // failure reaches warning, and the run goes on with the unchanged layer.
    auto effect = [&](TBitmap32& layer, const char* name) {
        step(name);
        QString why;
        if (!ApplyBlurBgEffect(layer, p.Effect, ctx, &why) && warning && warning->isEmpty())
            *warning = why;
    };
    const bool all = p.Target == TBlurBgTarget::All;
    const bool background = p.Target == TBlurBgTarget::Background;
    const bool object = p.Target == TBlurBgTarget::Selection;
    // The pencil and the watercolour draw from the whole photo, so the
    // object's own edges never show as strokes; they are cut afterwards.
    const bool drawsWhole = p.Effect == int(TBlurBgEffect::Pencil) || p.Effect == int(TBlurBgEffect::Watercolour);
    const int w = photo.Width();
    const double radius = BlurBgRadius(w, p.Blur);

    TBitmap32 layer0 = photo;
    if (all)
        effect(layer0, "effect photo");
    step("cut");
    TSelectionMask mask = TSelectionMask::FromPolygon(outline, w, photo.Height());
    mask.Feather(SelectionFeatherRadius(w, p.Feather, ctx.FullPass, ctx.KoefX));
    QPoint pos;
    TBitmap32 cut = LayersCreateFromSelection(layer0, mask, &pos);
    // The cut already carries the effect here. The layer goes back to the plain photo so that it
    // can be blurred first and then take the effect once, not twice. The trace reads: effect
    // photo, cut, reload, blur, effect background, merge.
    if (p.BlurBefore && all) {
        step("reload");
        layer0 = photo;
        step("blur");
        Blur(layer0, radius);
        effect(layer0, "effect background");
    } else {
        if (p.BlurBefore) {
            step("blur");
            Blur(layer0, radius);
        }
        if (background)
            effect(layer0, "effect background");
        if (object) {
            if (drawsWhole) {
                TBitmap32 drawn = photo;
                effect(drawn, "effect object");
                // Cut again with the same mask, now from the drawn photo, in place of the plain
                // cut.
                cut = LayersCreateFromSelection(drawn, mask, &pos);
            } else {
                effect(cut, "effect object");
            }
        }
        if (!p.BlurBefore) {
            step("blur");
            Blur(layer0, radius);
        }
    }
    step("merge");
    // The cut goes on last, over the blurred layer, which is what keeps the object out of the
    // background blur.
    MergeLayerOnto(cut, pos, layer0);
    out = std::move(layer0);
    return true;
}

TTiltBand TiltShiftBand(int W, int H, const TTiltShiftParams& p, bool main)
{
    const double cy = H / 2.0;
    const double R = std::sqrt(double(W) * W + double(H) * H);
    double k, fx = W * p.X / 100.0, fy;
    if (main) {
        // Focus 35 gives k 0.175, so at W 1000 the half-width e below is 105.
        k = p.Focus / 200.0;
        fy = H * p.Y / 100.0;
    } else {
        // lo and hi lie halfway between the band and the top and bottom edges: Y 60 and Focus 35
        // give t 42.5, b 77.5, lo 21.25 and hi 88.75, so the zone's centre is at 55 percent.
        const double t = p.Y - p.Focus / 2.0, b = p.Y + p.Focus / 2.0;
        const double lo = t / 2.0, hi = b + (100.0 - b) / 2.0;
        fy = H * ((lo + hi) / 2.0) / 100.0;
        k = (hi - t) / 200.0;
    }
    const double e = W * k * 0.6;
    // Folds the angle to its distance from the nearest multiple of 90: 60 gives 30, -170 gives 10.
    // The widening below is therefore zero for a level or upright band.
    int a = int(std::lround(std::abs(double(p.Angle)))) % 90;
    if (a > 45)
        a = 90 - a;
    const double e2 = e + (R - cy) * k * a / 112.5;
    const double rad = p.Angle * M_PI / 180.0;
    const QPointF p0(fx - R * std::cos(rad), fy - R * std::sin(rad));
    const QPointF p1(fx + R * std::cos(rad), fy + R * std::sin(rad));
    auto pt = [](double x, double y) { return QPoint(int(std::lround(x)), int(std::lround(y))); };
    TTiltBand band;
    band.Centre = QPointF(fx, fy);
    band.HalfWidth = e;
    band.Widened = e2;
    const int absA = std::abs(p.Angle);
    // The width is laid off vertically for a flat axis and horizontally for a steep one. Each
    // order lists both corners at p0, then those at p1 starting on the same side, so the outline
    // does not cross itself.
    if (absA <= 45)
        band.Points = {pt(p0.x(), p0.y() + e2), pt(p0.x(), p0.y() - e2), pt(p1.x(), p1.y() - e2), pt(p1.x(), p1.y() + e2)};
    else if (absA < 135)
        band.Points = {pt(p0.x() - e2, p0.y()), pt(p0.x() + e2, p0.y()), pt(p1.x() + e2, p1.y()), pt(p1.x() - e2, p1.y())};
    else
        band.Points = {pt(p0.x(), p0.y() - e2), pt(p0.x(), p0.y() + e2), pt(p1.x(), p1.y() + e2), pt(p1.x(), p1.y() - e2)};
    return band;
}

void RenderTiltShift(const TBitmap32& photo, const TTiltShiftParams& p, double koefX, bool fullPass, TBitmap32& out)
{
    if (photo.Empty()) {
        out = photo;
        return;
    }
    TBitmap32 layer0 = photo;
    if (p.SatContr) {
        ApplyContrast(layer0, 75);
        AdjustHueSatLight32(layer0, layer0, 0, 125, 0);
    }
    const int W = layer0.Width(), H = layer0.Height();
    const double g = fullPass && koefX != 1.0 ? 1.0 + 0.02 * koefX : 1.0;
    auto polygon = [&](bool main) {
        const TTiltBand band = TiltShiftBand(W, H, p, main);
        return std::vector<QPoint>(band.Points.begin(), band.Points.end());
    };

    TSelectionMask bandMask = TSelectionMask::FromPolygon(polygon(true), W, H);
    // The edge stays soft at slider 0: W 1000 gives 3 there and 40 at 5, before g.
    bandMask.Feather((p.Feather == 0 ? W / 1000.0 * 3.0 : W / 1000.0 * 8.0 * p.Feather) * g);
    QPoint bandPos;
    const TBitmap32 sharp = LayersCreateFromSelection(layer0, bandMask, &bandPos);

    Blur(layer0, p.BGBlur > 0 ? W / 1000.0 * 2.0 * p.BGBlur : W / 1000.0 * 1.5);
    // The far zone: everything outside the wider band, feathered and blurred
    // once more. With the blur slider at 0 it has neither, and changes nothing.
    if (p.BGBlur > 0) {
        TSelectionMask far = TSelectionMask::FromPolygon(polygon(false), W, H);
        far.Invert();
        far.Feather(W / 1000.0 * 6.0 * p.BGBlur * g);
        QPoint farPos;
        // Taken from the already blurred layer, so the far zone is blurred twice.
        TBitmap32 farLayer = LayersCreateFromSelection(layer0, far, &farPos);
        Blur(farLayer, W / 1000.0 * 4.0 * p.BGBlur);
        MergeLayerOnto(farLayer, farPos, layer0);
    }
    // Merged last, so the sharp band covers whatever the far zone's soft edge laid over it.
    MergeLayerOnto(sharp, bandPos, layer0);
    out = std::move(layer0);
}
