/*
 * Applies numbered tone, noise and blur presets to a picture in place. Posterize and the two-tone
 * lithograph compute their pixels here, in parallel rows. The night, brightness and noise presets
 * only turn a number into arguments for shared correction routines. Lithograph and blur may work
 * on the context's window picture instead of the bitmap passed in, so callers must look for the
 * result in the right one.
 */
#include "effects/filters/ToneEffects.h"

#include <algorithm>
#include <array>

#include "corrections/autofix/AutoFixes.h"
#include "corrections/filters/FilterOps.h"
#include "effects/filters/BlurPasses.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/parallel/ParallelFor.h"

namespace {

void SolarisTable(int Amount, TBitmap32& Bitmap, const TEffectProgress& progress)
{
    if (Amount <= 0 || Bitmap.Empty()) {
        // An early exit still calls Done, so a run that changes nothing also reports its end.
        if (progress.Done)
            progress.Done();
        return;
    }
    uint8_t t[256];
    // Ties round to the even multiple: at Amount 20 both 30 (1.5) and 50 (2.5) become 40. From
    // Amount 510 up every byte rounds to 0, which gives black.
    for (int v = 0; v < 256; ++v)
        t[v] = uint8_t(Amount * RoundHalfEven(double(v) / Amount));
    TColor32* const bits = Bitmap.BitsKeepingAlpha();
    const size_t w = size_t(Bitmap.Width());
    ForRowsWithProgress(Bitmap.Height(), progress, [&](int y0, int y1) {
        TColor32* p = bits + size_t(y0) * w;
        const size_t n = size_t(y1 - y0) * w;
        for (size_t i = 0; i < n; ++i) {
            const TColor32 c = p[i];
            p[i] = (c & 0xFF000000u) | (TColor32(t[(c >> 16) & 0xFF]) << 16) | (TColor32(t[(c >> 8) & 0xFF]) << 8) |
                   t[c & 0xFF];
        }
    });
}

}  // namespace

void Solaris(int Amount, TBitmap32& Bitmap, const TEffectProgress& progress) { SolarisTable(Amount, Bitmap, progress); }
void PreviewSolaris(int Amount, TBitmap32& Bitmap) { SolarisTable(Amount, Bitmap, {}); }

// Black doubles as a signal: Litograph takes it to mean that no tint is needed.
TColor32 LitographFill(int num)
{
    switch (num) {
    // The engraving tints: the hue 35 k + 30 (k = num, doubled from 2 on)
    // at half saturation and half lightness.
    case 1: return HslColor32(65, 0.5, 0.5);
    case 2: return HslColor32(170, 0.5, 0.5);
    case 3: return HslColor32(240, 0.5, 0.5);
    case 4: return Color32(0, 0, 255);
    case 5: return Color32(37, 164, 19);
    case 6: return Color32(255, 100, 26);
    case 7: return Color32(0, 0, 160);
    default: return clBlack32;
    }
}

void Litograph(TBitmap32& Bitmap, const TLitographParams& p, const TEffectContext& ctx)
{
    TBitmap32& target = (!p.small && ctx.WindowImage) ? *ctx.WindowImage : Bitmap;
    const int num = p.num;
    if (num < 0 || target.Empty())
        return;
    // Thresholds past 255 all give black; the limit keeps the sum in range.
    const int threshold = num >= 7 ? 10 * std::min(num, 1000) + 30 : -1;
    const TColor32 fill = LitographFill(num);
    // The thresholded picture is already the result here, so no mask copy is made.
    if (fill == clBlack32) {
        ConvertToBWThreshold(target, threshold);
        return;
    }
    // Two-tone: white where the threshold picture is white, the fill colour
    // where it is black (the photo layer is filled with white and masked by it).
    TBitmap32 bw(target);
    // The threshold runs on a copy, which serves only as a mask; target keeps its own alpha and
    // has all its colours replaced below.
    ConvertToBWThreshold(bw, threshold);
    TColor32* const bits = target.BitsKeepingAlpha();
    const TColor32* const mask = bw.ConstBits();
    const size_t w = size_t(target.Width());
    qv::ParallelFor(target.Height(), [&](int y0, int y1) {
        for (size_t i = size_t(y0) * w, n = size_t(y1) * w; i < n; ++i) {
            // The mask is black and white, so its red byte alone gives the weight of white: 255
            // yields white, 0 the fill.
            const uint8_t a = RedComponent(mask[i]);
            bits[i] = (bits[i] & 0xFF000000u) |
                      (TColor32(CompositeChannel(RedComponent(fill), 255, a)) << 16) |
                      (TColor32(CompositeChannel(GreenComponent(fill), 255, a)) << 8) |
                      CompositeChannel(BlueComponent(fill), 255, a);
        }
    });
}

void NightEffect(TBitmap32& Bitmap, int num)
{
    if (num < 0 || num > 11)
        return;
    static constexpr std::array<std::array<int, 3>, 3> kOffsets{{{-150, -150, -110}, {-150, -120, -150}, {-120, -150, -150}}};
    static constexpr std::array<std::array<int, 3>, 3> kLater{{{-150, -150, -110}, {-150, -110, -150}, {-110, -150, -150}}};
    // Later presets repeat three offset rows by num % 3: preset 7 takes row 1, (-150, -110, -150),
    // then saturation 45. The tables differ in rows 1 and 2 (-120 against -110), so merging them
    // would change presets.
    const auto& o = num < 3 ? kOffsets[size_t(num)] : kLater[size_t(num % 3)];
    IntensityRGBall(Bitmap, o[0], o[1], o[2]);
    // This step works on the already darkened picture, so the order matters; presets 0..2 stop at
    // the offsets.
    if (num >= 3 && num <= 5)
        Contrast(Bitmap, 10.0);
    else if (num >= 6 && num <= 8)
        AdjustSaturation(Bitmap, 45);
    else if (num >= 9)
        AdjustSaturation(Bitmap, 120);
}

void BaseBrid(TBitmap32& Bitmap, int num)
{
    static constexpr int kTable[12][3] = {{70, 0, 0},   {100, 0, 0},   {140, 0, 0},   {180, 0, 0},
                                          {70, 50, 0},  {100, 30, 0},  {140, -20, 0}, {180, -40, 0},
                                          {70, 60, 120}, {70, 70, 80}, {70, 30, 50},  {70, 100, 20}};
    // The range check must come before the table is indexed.
    if (num < 0 || num > 11 || Bitmap.Empty())
        return;
    AdjustBrightnessContrastSaturation32(Bitmap, kTable[num][0], kTable[num][1], kTable[num][2]);
}

void MyNoise(TBitmap32& Bitmap, int Amount, int Kind, TNoiseRandom& rng)
{
    if (Bitmap.Empty())
        return;
    // Kinds 0 and 1 share one routine and differ only in its flag.
    switch (Kind) {
    case 0: AddGreyNoise(Bitmap, Amount, true, rng); break;
    case 1: AddGreyNoise(Bitmap, Amount, false, rng); break;
    case 2: AddChannelNoise(Bitmap, Amount, rng); break;
    default: break;
    }
}

void MyBlur(TBitmap32& clip, const TMyBlurParams& p, const TEffectContext& ctx)
{
    const TEffectProgress none;
    // This is a reference, so none has to outlive it; its empty callbacks keep every mode but 33
    // silent.
    const TEffectProgress& progress = p.mode == 33 ? ctx.Progress : none;
    if (p.kind != 0) {
        TBitmap32& image = ctx.WindowImage ? *ctx.WindowImage : clip;
        // Scaling by width keeps the blur's look alike at different sizes: width 1200 and amount 5
        // give radius 20. The 300.0 avoids an integer division, which would give 0 below 300
        // pixels.
        const double radius = image.Width() / 300.0 * p.amount;
        if (progress.Step)
            progress.Step(0, image.Height());
        if (radius > 0 && !image.Empty())
            GaussianBlurBitmap32(image, radius);
    } else if (p.amount != 0 && !clip.Empty()) {
        if (progress.Step)
            progress.Step(0, clip.Height());
        BlurBitmapPass(clip, p.amount);
    }
    // Done sits after both branches, so a zero amount or an empty picture also reports its end.
    if (progress.Done)
        progress.Done();
}
