#pragma once

// Lens and twirl distortions. Every output pixel is fetched from a computed
// source position with WrapBilinearSample; the result replaces the picture.
// Positions are single precision. Full-size runs (mode 33) report progress.

#include "effects/filters/EffectSupport.h"

// Bilinear sample of src at (fx, fy) with wrap-around: the truncated column
// ix is taken modulo W (a negative one counted from the right edge,
// W - 1 - (-ix mod W)), and the second column is ix + 1, or W - ix - 1 when
// that falls past the right edge; rows likewise. For a negative position the
// weight of the fraction goes to the first column. Each channel, alpha
// included, is the weighted sum rounded half to even.
TColor32 WrapBilinearSample(const TBitmap32& src, float fx, float fy);

// Fish-eye: r0 = max(W, H) (0.05 amount + 0.6); a pixel at distance r from
// the centre (W / 2, H / 2) samples along its ray at f = (1 / (1 - r / r0) - 1) r0 / 2.
// The centre keeps its pixel; a pixel at exactly r0 (or whose source lies
// impossibly far) keeps its own pixel. The catalogue passes amount = preset + 1.
struct TLensParams {
    double amount = 1;
    int mode = 0;  // 33: full size, with progress
};
void Fisha(TBitmap32& bmp, const TLensParams& p, const TEffectContext& ctx = {});
// Tiles the picture with small copies of itself (cells of round(W / (amount + 5)))
// and, unless amount is 5 or 6, looks at them through the Fisha lens.
void Multy(TBitmap32& bmp, const TLensParams& p, const TEffectContext& ctx = {});

// Twirl about the centre ((W - 1) / 2, (H - 1) / 2):
// T = (16 - amount) * round(W / 20); a pixel at distance r turns by
// a quarter turn less r / T. T = 0 (pictures narrower than 11 pixels or
// amount 16) leaves the picture unchanged.
struct TTwistParams {
    int amount = 0;
    int mode = 0;
};
void MyTwist(TBitmap32& Bmp, const TTwistParams& p, const TEffectContext& ctx = {});

// Bloat (power != 10) or fish-eye (power exactly 10) through our inverse maps,
// with u, v the position relative to the centre scaled so the picture's edges
// are at +-1 and rho = sqrt(u^2 + v^2):
// - bloat: for rho < 1 the source is the centre + (u, v) (1 - power (1 - rho^2)^2),
//   so positive powers magnify the middle and negative ones shrink it;
// - fish-eye: for rho < 1 the source radius is 2 / pi asin(rho);
// beyond rho 1 the picture stays. The menu uses -0.12, 0.11, 10, -0.21 and 0.2.
void ApplyBloatDistortion(TBitmap32& Bitmap, float power);
