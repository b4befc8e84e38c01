#pragma once

// Overlay and light routines of the effects catalogue: each lays a numbered
// picture of the Data folder (Data/Full for full-size runs, Data/Small for
// thumbnails) over the photo, resampled to its size. They work in place on
// 32-bit pictures and keep alpha. A missing or unreadable picture is
// reported in the result and leaves the photo unchanged. Full-size runs
// report progress through ctx.Progress; thumbnails run silently.
//
// "Offset" blends move a channel by (overlay - neutral) * Amount / 100,
// rounded half to even, so an overlay at the neutral value (180, 185 for
// DarkenPic) leaves the photo as it is when the factor f is 1. f is
// 1 + Pack / 100 for Pack >= 31, else 1.

#include "effects/filters/EffectSupport.h"

// The factor f of the offset blends.
double PackFactor(int Pack);

// Colour gradients: every channel := round(overlay channel * (R + G + B) / 600).
struct TGradientColorsParams {
    int numa = 0;  // picture 0..13 of "Gradients"
    bool small = false;
};
TEffectResult GradientColors(TBitmap32& Bitmap, const TGradientColorsParams& p, const TEffectContext& ctx = {});

// As GradientColors with the photo's brightness scaled by 1 + brid / 100
// (|brid| >= 6, else 1), pictures of "ColorLights".
struct TColorLightsParams {
    int numa = 0;
    int brid = 0;
    bool small = false;
};
TEffectResult ColorLights(TBitmap32& Bitmap, const TColorLightsParams& p, const TEffectContext& ctx = {});

// Lights (Pack 1 "Lights", 2 "SpecLights"):
// - Method 0: every channel += round(overlay red * Amount / 100).
// - Methods 1..4: a copy of the photo brightened by
//   AdjustBrightnessContrastSaturation(round(Amount * 2.5), 0, 0) is laid
//   over it with ielMAX, ielHardLight, ielScreen or ielColorEdge, weighted by
//   the overlay's red. They work on ctx.WindowImage when there is one.
struct TDreamLightParams {
    int Method = 0;
    int Mode = 0;    // picture
    int Amount = 0;
    int Pack = 1;
    bool Small = false;
};
TEffectResult DreamLight(TBitmap32& Bitmap, const TDreamLightParams& p, const TEffectContext& ctx = {});

// The shared parameters of the offset blends.
struct TOverlayParams {
    int Mode = 0;    // picture
    int Amount = 100;
    int Pack = 0;
    bool Small = false;
};
// Night: o = round((overlay red - 180) * Amount / 100); every channel
// := clamp(round(f * (channel + o))). Reports no progress.
TEffectResult DarkLight(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});
// Per channel o from the same overlay channel; channel += o. Pictures of
// "Gradients" (Small false) or "ColorLights" (Small true), always full size.
TEffectResult NaturalLight(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});
// Spot lights and stars: as DarkLight per channel, with red's offset from the
// overlay's red, green's from its blue and blue's from its green.
TEffectResult SpotFlash(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});
TEffectResult NatureStars(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});
// Paper textures: as DarkLight with the neutral value RealTextureBase(Mode).
TEffectResult RealTexture(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});
int RealTextureBase(int Mode);

// Atmosphere and fire: the overlay is screen-blended over the photo. At full
// size (on ctx.WindowImage when there is one) the photo is first lowered by
// Pack in every channel when Pack > 3; thumbnails do so only for FireLight.
TEffectResult Atmosphere(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});
TEffectResult FireLight(TBitmap32& Bitmap, const TOverlayParams& p, const TEffectContext& ctx = {});

// Darkening by a caller's mask of the photo's size (a different size is
// resampled): every channel += round((mask red - 185) * Amount / 100).
void DarkenPic(TBitmap32& Bitmap, const TBitmap32& Maska, int Amount);

// Old photo: the photo shows through the overlay's red over white, then is
// colourised: Colorize(40, 45, 1.2) for an odd num, (35, 50, 1.1) for an even
// one. Full size with num 3 first adds zero-mean grey noise of 50 (rng).
struct TAncientPhotoParams {
    int num = 0;
    bool small = false;
};
TEffectResult AncientPhoto(TBitmap32& Bitmap, const TAncientPhotoParams& p, TNoiseRandom& rng,
                           const TEffectContext& ctx = {});
