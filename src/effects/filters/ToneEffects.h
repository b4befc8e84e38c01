#pragma once

// Colour and tone routines of the effects catalogue: wrap-around posterize,
// lithograph, night and brightness presets, noise and blur. All work in place
// on 32-bit pictures and keep alpha unless said otherwise. Presets outside a
// routine's table leave the picture unchanged.

#include "effects/filters/EffectSupport.h"

// Wrap-around posterize: every colour byte v becomes the low byte of
// Amount * round(v / Amount) (255 at Amount 20 gives 260 -> 4). The
// catalogue passes Amount = 10 * preset + 20. Amount <= 0 changes nothing.
// Solaris reports progress; PreviewSolaris is the silent thumbnail form.
void Solaris(int Amount, TBitmap32& Bitmap, const TEffectProgress& progress = {});
void PreviewSolaris(int Amount, TBitmap32& Bitmap);

// Lithograph, preset num (0..):
// - the threshold is 10 num + 30 for num >= 7, else the automatic one;
// - num 0 and num >= 8: plain black and white at that threshold;
// - num 1..7: two-tone, the dark parts filled with the preset's colour
//   (LitographFill) and the light ones white. Presets 1..3 tint the dark
//   parts with the hue 35 k + 30 (k = num, or 2 num from 2 on: 65, 170 and
//   240) at half saturation.
// With Small false the routine works on ctx.WindowImage when there is one,
// else on Bitmap. A negative num changes nothing.
struct TLitographParams {
    int num = 0;
    bool small = false;
};
void Litograph(TBitmap32& Bitmap, const TLitographParams& p, const TEffectContext& ctx = {});
// The colour the dark parts of a preset take (light parts turn white): the
// engraving tints of presets 1..3, the two-tone fills of 4..7, and black for
// the plain black-and-white presets.
TColor32 LitographFill(int num);

// Night toning presets 0..11: channel offsets, then a contrast or saturation step.
void NightEffect(TBitmap32& Bitmap, int num);
// Brightness, contrast and saturation presets 0..11.
void BaseBrid(TBitmap32& Bitmap, int num);

// Noise: Kind 0 brightening grey noise, 1 zero-mean grey noise, 2 per-channel
// noise, each of Amount (Noise.h). Other kinds change nothing.
void MyNoise(TBitmap32& Bitmap, int Amount, int Kind, TNoiseRandom& rng);

// Blur:
// - kind != 0: the window picture (ctx.WindowImage, else clip) gets a
//   Gaussian blur of radius width / 300 * amount; clip is not touched.
// - kind 0: clip gets one four-point averaging pass of offset amount
//   (BlurPasses.h); amount 0 changes nothing.
// mode 33 marks a full-size run that reports progress.
struct TMyBlurParams {
    int amount = 0;
    int kind = 0;
    int mode = 0;
};
void MyBlur(TBitmap32& clip, const TMyBlurParams& p, const TEffectContext& ctx = {});
