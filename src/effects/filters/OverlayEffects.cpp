/*
 * Blends an overlay picture into a photo in place. The thin effect functions pick an overlay set
 * and constants, then hand over to a table-driven channel offset, a multiply by the photo's
 * brightness or a screen layer; DreamLight, DarkenPic and AncientPhoto hold steps of their own.
 * Where an overlay is loaded, that happens at the target's size and before the first pixel
 * changes, so a failure can simply return. The per-pixel formulas run through BlendRows, which
 * puts the photo's alpha back whatever the formula returns.
 */
#include "effects/filters/OverlayEffects.h"

#include <algorithm>
#include <array>
#include <vector>

#include "corrections/filters/FilterOps.h"
#include "effects/filters/ToneEffects.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/parallel/ParallelFor.h"

namespace {

inline uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Amounts far beyond any slider saturate every channel long before this; the
// limit keeps the integer arithmetic in range.
inline int SaneAmount(int a) { return std::clamp(a, -100000, 100000); }

// Runs fn(photo pixel, overlay pixel) -> new colour (alpha kept) over every
// pixel, reporting progress when asked.
template <class F>
void BlendRows(TBitmap32& bmp, const TBitmap32& light, const TEffectProgress& progress, F fn)
{
    if (bmp.Empty())
        return;
    // One flat index serves both pictures, so light must have the size of bmp; the callers load or
    // resize it to that size first.
    TColor32* const bits = bmp.BitsKeepingAlpha();
    const TColor32* const over = light.ConstBits();
    const size_t w = size_t(bmp.Width());
    ForRowsWithProgress(bmp.Height(), progress, [&](int y0, int y1) {
        for (size_t i = size_t(y0) * w, n = size_t(y1) * w; i < n; ++i)
            bits[i] = (bits[i] & 0xFF000000u) | (fn(bits[i], over[i]) & 0x00FFFFFFu);
    });
}

// round((l - neutral) * Amount / 100) for every overlay value l.
std::array<int, 256> OffsetTable(int neutral, int Amount)
{
    // For neutral 180 and Amount 50, l = 200 gives 10 and l = 0 gives -90. The tie at l = 181
    // (0.5) rounds to 0, the one at 183 (1.5) to 2.
    std::array<int, 256> t{};
    for (int l = 0; l < 256; ++l)
        t[size_t(l)] = RoundHalfEven((l - neutral) * SaneAmount(Amount) / 100.0);
    return t;
}

// clamp(round(f * v)) for v = channel + offset in -512 .. 767 (index v + 512);
// f >= 1, so sums outside that range give 0 or 255 like its ends.
std::vector<uint8_t> FactorTable(double f)
{
    // With f = 1.5, v = 100 sits at index 612 and gives 150; v = 200 gives 300, cut to 256 and
    // then to 255.
    std::vector<uint8_t> t(1280);
    for (int v = -512; v < 768; ++v)
        // Clamped before rounding to int: a far-out Pack makes f * v overflow it.
        t[size_t(v + 512)] = Clamp8(f == 1.0 ? v : RoundHalfEven(std::clamp(f * v, -1.0, 256.0)));
    return t;
}

const TEffectProgress& FullProgress(const TEffectContext& ctx, bool small)
{
    // Static because the function returns a reference: a local object would be gone by the time
    // the caller used it.
    static const TEffectProgress none;
    return small ? none : ctx.Progress;
}

// Offset blend with one offset per photo channel taken from the overlay's
// channels (shift of the overlay's red, green, blue byte for each of R, G, B).
TEffectResult OffsetBlend(TBitmap32& Bitmap, TOverlaySet set, const TOverlayParams& p, const TEffectContext& ctx,
                          int neutral, std::array<int, 3> sourceShift, bool useFactor, bool report)
{
    // An empty photo counts as success, with nothing loaded.
    if (Bitmap.Empty())
        return {};
    TBitmap32 light;
    if (auto r = LoadOverlay(ctx, set, p.Mode, p.Small, Bitmap.Width(), Bitmap.Height(), light); !r)
        return r;
    const std::array<int, 256> o = OffsetTable(neutral, p.Amount);
    const std::vector<uint8_t> ft = FactorTable(useFactor ? PackFactor(p.Pack) : 1.0);
    // Points at the entry for v = 0, so the sums below, negative ones included, index the table
    // directly.
    const uint8_t* f = ft.data() + 512;
    const int sr = sourceShift[0], sg = sourceShift[1], sb = sourceShift[2];
    BlendRows(Bitmap, light, report ? FullProgress(ctx, p.Small) : TEffectProgress{}, [&](TColor32 c, TColor32 l) {
        // Large amounts can push the sum far outside the table, hence the clamp to its ends. A
        // channel of 100 with an overlay value of 220, neutral 180 and Amount 100 sums to 140,
        // which a factor of 1.5 turns into 210.
        const int r = std::clamp(int((c >> 16) & 0xFF) + o[(l >> sr) & 0xFF], -512, 767);
        const int g = std::clamp(int((c >> 8) & 0xFF) + o[(l >> sg) & 0xFF], -512, 767);
        const int b = std::clamp(int(c & 0xFF) + o[(l >> sb) & 0xFF], -512, 767);
        return (TColor32(f[r]) << 16) | (TColor32(f[g]) << 8) | f[b];
    });
    return {};
}

// Channel := clamp(round(overlay channel * scale * (R + G + B) / 600)).
TEffectResult Multiply600(TBitmap32& Bitmap, TOverlaySet set, int picture, bool small, double scale,
                          const TEffectContext& ctx)
{
    if (Bitmap.Empty())
        return {};
    TBitmap32 light;
    if (auto r = LoadOverlay(ctx, set, picture, small, Bitmap.Width(), Bitmap.Height(), light); !r)
        return r;
    BlendRows(Bitmap, light, FullProgress(ctx, small), [scale](TColor32 c, TColor32 l) {
        // A photo pixel of (200, 200, 200) gives k = 1 and shows the overlay colour as it is; a
        // white one gives 1.275, so an overlay value of 200 becomes 255. A negative scale makes k
        // negative or zero, which ends as black after Clamp8.
        const double k = scale * double(RedComponent(c) + GreenComponent(c) + BlueComponent(c)) / 600.0;
        auto ch = [k](int v) { return Clamp8(RoundHalfEven(v * k)); };
        return (TColor32(ch(RedComponent(l))) << 16) | (TColor32(ch(GreenComponent(l))) << 8) | ch(BlueComponent(l));
    });
    return {};
}

TEffectResult ScreenOverlay(TBitmap32& Bitmap, TOverlaySet set, const TOverlayParams& p, const TEffectContext& ctx,
                            bool darkenThumbnails)
{
    // When a full-size run has a window image, the result goes there and not into Bitmap, so the
    // size and emptiness checks must use target too.
    TBitmap32& target = (!p.Small && ctx.WindowImage) ? *ctx.WindowImage : Bitmap;
    if (target.Empty())
        return {};
    TBitmap32 light;
    if (auto r = LoadOverlay(ctx, set, p.Mode, p.Small, target.Width(), target.Height(), light); !r)
        return r;
    // Darkening comes after the load, so that a failed load leaves the photo alone, and before the
    // screen blend, which can only brighten. Lowering by 255 already reaches black, so a larger
    // Pack is cut to that.
    if (p.Pack > 3 && (!p.Small || darkenThumbnails)) {
        const int d = std::min(p.Pack, 255);
        IntensityRGBall(target, -d, -d, -d);
    }
    BlendLayer32(target, light, ielScreen, 255);
    // The layer blend is given no progress object, so completion is signalled by hand.
    if (!p.Small && ctx.Progress.Done)
        ctx.Progress.Done();
    return {};
}

}  // namespace

// The factor jumps at the threshold: Pack 30 gives 1, Pack 31 gives 1.31.
double PackFactor(int Pack) { return Pack >= 31 ? 1 + Pack / 100.0 : 1.0; }

// Sets the overlay value that leaves the photo unchanged. At Amount 100 an overlay value of 150
// lowers a channel by 40 with base 190 but raises it by 30 with base 120. Modes below 4, zero and
// negative ones included, share 190 with mode 5; modes from 7 up get 120.
int RealTextureBase(int Mode)
{
    if (Mode == 4)
        return 120;
    if (Mode == 6)
        return 170;
    return Mode <= 6 ? 190 : 120;
}

TEffectResult GradientColors(TBitmap32& Bitmap, const TGradientColorsParams& p, const TEffectContext& ctx)
{
    return Multiply600(Bitmap, TOverlaySet::Gradients, p.numa, p.small, 1.0, ctx);
}

TEffectResult ColorLights(TBitmap32& Bitmap, const TColorLightsParams& p, const TEffectContext& ctx)
{
    // The amount is limited before std::abs, which has no valid result for the smallest int. A
    // brid of 20 gives 1.2, and -100 or less turns the picture black.
    const double f = std::abs(SaneAmount(p.brid)) >= 6 ? 1 + SaneAmount(p.brid) / 100.0 : 1.0;
    return Multiply600(Bitmap, TOverlaySet::ColorLights, p.numa, p.small, f, ctx);
}

TEffectResult DreamLight(TBitmap32& Bitmap, const TDreamLightParams& p, const TEffectContext& ctx)
{
    const TOverlaySet set = p.Pack == 2 ? TOverlaySet::SpecLights : TOverlaySet::Lights;
    // This method writes to Bitmap even when there is a window image, unlike the layer methods
    // below.
    if (p.Method == 0) {
        if (Bitmap.Empty())
            return {};
        TBitmap32 light;
        if (auto r = LoadOverlay(ctx, set, p.Mode, p.Small, Bitmap.Width(), Bitmap.Height(), light); !r)
            return r;
        // No neutral value is subtracted here: a black overlay adds 0, and a red of 200 at Amount
        // 50 adds 100.
        std::array<int, 256> a{};
        for (int l = 0; l < 256; ++l)
            a[size_t(l)] = RoundHalfEven(l * SaneAmount(p.Amount) / 100.0);
        BlendRows(Bitmap, light, FullProgress(ctx, p.Small), [&](TColor32 c, TColor32 l) {
            const int o = a[(l >> 16) & 0xFF];
            return (TColor32(Clamp8(int((c >> 16) & 0xFF) + o)) << 16) |
                   (TColor32(Clamp8(int((c >> 8) & 0xFF) + o)) << 8) | Clamp8(int(c & 0xFF) + o);
        });
        return {};
    }
    static constexpr TIELayerOp kOps[] = {ielMAX, ielHardLight, ielScreen, ielColorEdge};
    // An unknown method succeeds without loading anything, and the check keeps the kOps index
    // within 0..3.
    if (p.Method < 1 || p.Method > 4)
        return {};
    TBitmap32& target = (!p.Small && ctx.WindowImage) ? *ctx.WindowImage : Bitmap;
    if (target.Empty())
        return {};
    TBitmap32 light;
    if (auto r = LoadOverlay(ctx, set, p.Mode, p.Small, target.Width(), target.Height(), light); !r)
        return r;
    // Only the copy is brightened; target must keep its old pixels as the base of the merge. An
    // Amount of 40 becomes a brightness of 100.
    TBitmap32 top(target);
    AdjustBrightnessContrastSaturation32(top, RoundHalfEven(SaneAmount(p.Amount) * 2.5), 0, 0);
    MergeWeighted(target, top, light, kOps[p.Method - 1]);
    if (!p.Small && ctx.Progress.Done)
        ctx.Progress.Done();
    return {};
}

TEffectResult DarkLight(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    return OffsetBlend(Bitmap, TOverlaySet::Night, p, ctx, 180, {16, 16, 16}, true, false);
}

TEffectResult NaturalLight(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    // Clearing the flag in a copy also means that OffsetBlend reports progress for both sets.
    TOverlayParams full = p;
    full.Small = false;  // the flag picks the set; the pictures are always full size
    const TOverlaySet set = p.Small ? TOverlaySet::ColorLights : TOverlaySet::Gradients;
    return OffsetBlend(Bitmap, set, full, ctx, 180, {16, 8, 0}, false, true);
}

TEffectResult SpotFlash(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    return OffsetBlend(Bitmap, TOverlaySet::Spot, p, ctx, 180, {16, 0, 8}, true, true);
}

TEffectResult NatureStars(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    return OffsetBlend(Bitmap, TOverlaySet::Stars, p, ctx, 180, {16, 0, 8}, true, true);
}

TEffectResult RealTexture(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    return OffsetBlend(Bitmap, TOverlaySet::Textures, p, ctx, RealTextureBase(p.Mode), {16, 16, 16}, true, true);
}

TEffectResult Atmosphere(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    return ScreenOverlay(Bitmap, TOverlaySet::Atmos, p, ctx, false);
}

TEffectResult FireLight(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx)
{
    return ScreenOverlay(Bitmap, TOverlaySet::FireLight, p, ctx, true);
}

void DarkenPic(TBitmap32& Bitmap, const TBitmap32& Maska, int Amount)
{
    if (Bitmap.Empty() || Maska.Empty())
        return;
    // Declared outside the if because mask may point to it until the blend ends. A mask that
    // already fits is used without a copy.
    TBitmap32 sized;
    const TBitmap32* mask = &Maska;
    if (Maska.Width() != Bitmap.Width() || Maska.Height() != Bitmap.Height()) {
        ResizeBitmap32(Maska, sized, Bitmap.Width(), Bitmap.Height(), TLinearResampler());
        mask = &sized;
    }
    // At Amount 100 a mask value of 0 lowers the channels by 185, while 255 raises them by 70.
    const std::array<int, 256> o = OffsetTable(185, Amount);
    BlendRows(Bitmap, *mask, {}, [&](TColor32 c, TColor32 l) {
        const int d = o[(l >> 16) & 0xFF];
        return (TColor32(Clamp8(int((c >> 16) & 0xFF) + d)) << 16) | (TColor32(Clamp8(int((c >> 8) & 0xFF) + d)) << 8) |
               Clamp8(int(c & 0xFF) + d);
    });
}

TEffectResult AncientPhoto(TBitmap32& Bitmap, const TAncientPhotoParams& p, TNoiseRandom& rng,
                           const TEffectContext& ctx)
{
    TBitmap32& target = (!p.small && ctx.WindowImage) ? *ctx.WindowImage : Bitmap;
    if (target.Empty())
        return {};
    TBitmap32 light;
    if (auto r = LoadOverlay(ctx, TOverlaySet::Ancient, p.num, p.small, target.Width(), target.Height(), light); !r)
        return r;
    // Noise goes in after the load, so a failed load uses up no random draws, and before the
    // blend, so that the white areas cover the grain too.
    if (!p.small && p.num == 3)
        MyNoise(target, 50, 1, rng);
    // The photo masked by the overlay's red over a white layer.
    BlendRows(target, light, FullProgress(ctx, p.small), [](TColor32 c, TColor32 l) {
        const uint8_t a = RedComponent(l);
        return (TColor32(CompositeChannel(255, RedComponent(c), a)) << 16) |
               (TColor32(CompositeChannel(255, GreenComponent(c), a)) << 8) | CompositeChannel(255, BlueComponent(c), a);
    });
    // Comparing with 0 and not with 1 lets negative odd numbers, whose remainder is -1, count as
    // odd.
    if (p.num % 2 != 0)
        ColorizeBitmap(target, 40, 45, 1.2);
    else
        ColorizeBitmap(target, 35, 50, 1.1);
    return {};
}
