/*
 * Checks the brightness, contrast, colour balance and hue operations on small pictures built in
 * memory. Results are held against fixed channel values, the untouched source, or the same
 * settings applied one after another. The hue call writes to a second bitmap while the others
 * change theirs in place, so those start from a fresh copy or pixel.
 */
#include <gtest/gtest.h>

#include "corrections/ops/ToneOps.h"

namespace {

TBitmap32 Gradient(int w, int h)
{
    TBitmap32 b(w, h);
    // Values past 255 wrap in the cast: in the 64 x 40 picture x 63, y 39 gives 354, stored as 98.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 5 + y), uint8_t(255 - x * 3), uint8_t(y * 11), uint8_t(100 + x)));
    return b;
}

// An alpha of 77, neither clear nor opaque, exposes an operation that resets it either way.
TBitmap32 OnePixel(uint8_t v, uint8_t alpha = 77)
{
    TBitmap32 b(1, 1);
    b.SetPixel(0, 0, Color32(v, v, v, alpha));
    return b;
}

struct ChannelCase {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing and carry their settings in
    // their bodies.
    void (*apply)(TBitmap32&);
    uint8_t in;
    uint8_t out;
};

}  // namespace

TEST(ToneOps, KnownChannelValuesAndAlphaKept)
{
    // Contrast pivots on 127: at -150 the value 227, 100 above it, comes down to 169, 42 above.
    const ChannelCase cases[] = {
        {"brightness 100", [](TBitmap32& b) { ApplyBrightness(b, 100); }, 200, 255},
        {"brightness -100", [](TBitmap32& b) { ApplyBrightness(b, -100); }, 200, 122},
        {"contrast 150 low", [](TBitmap32& b) { ApplyContrast(b, 150); }, 27, 0},
        {"contrast 150 high", [](TBitmap32& b) { ApplyContrast(b, 150); }, 227, 255},
        {"contrast 150 middle", [](TBitmap32& b) { ApplyContrast(b, 150); }, 127, 127},
        {"contrast -150", [](TBitmap32& b) { ApplyContrast(b, -150); }, 227, 169},
        {"balance 60", [](TBitmap32& b) { ApplyColorBalance(b, {60, 60, 60}); }, 200, 255},
        {"balance -60", [](TBitmap32& b) { ApplyColorBalance(b, {-60, -60, -60}); }, 200, 106},
    };
    for (const ChannelCase& c : cases) {
        TBitmap32 b = OnePixel(c.in);
        c.apply(b);
        EXPECT_EQ(b.Pixel(0, 0), Color32(c.out, c.out, c.out, 77)) << c.what;
    }
}

TEST(ToneOps, BalanceScalesEachChannelOnItsOwn)
{
    TBitmap32 b(1, 1);
    b.SetPixel(0, 0, Color32(200, 200, 200));
    ApplyColorBalance(b, {60, 0, -60});
    EXPECT_EQ(b.Pixel(0, 0), Color32(255, 200, 106));
}

TEST(ToneOps, DeadZoneAndNeutralSettingsLeaveThePictureExactly)
{
    const TBitmap32 src = Gradient(37, 23);
    for (const TBrightnessContrastParams p : {TBrightnessContrastParams{1, 0}, TBrightnessContrastParams{-1, 1},
                                              TBrightnessContrastParams{0, -1}}) {
        TBitmap32 b = src;
        ApplyBrightnessContrast(b, p);
        EXPECT_EQ(b, src) << p.brightness << " " << p.contrast;
    }
    TBitmap32 b = src;
    ApplyColorBalance(b, {});
    EXPECT_EQ(b, src);
    TBitmap32 pureRed(2, 1);
    pureRed.Clear(Color32(255, 0, 0));
    // Starts empty, so equality also needs the call to set the size.
    TBitmap32 out;
    ApplyHueSatLight(pureRed, out, {});
    EXPECT_EQ(out, pureRed);
}

TEST(ToneOps, FusedPassEqualsBrightnessThenContrast)
{
    const TBitmap32 src = Gradient(64, 40);
    for (const TBrightnessContrastParams p :
         {TBrightnessContrastParams{57, -120}, TBrightnessContrastParams{-100, 150}, TBrightnessContrastParams{2, 0},
          TBrightnessContrastParams{1, 90}}) {
        TBitmap32 fused = src;
        ApplyBrightnessContrast(fused, p);
        TBitmap32 steps = src;
        // A setting of 1 or -1 lies in the dead zone and is skipped here too, as with {1, 90}.
        if (std::abs(p.brightness) > 1)
            ApplyBrightness(steps, p.brightness);
        if (std::abs(p.contrast) > 1)
            ApplyContrast(steps, p.contrast);
        EXPECT_EQ(fused, steps) << p.brightness << " " << p.contrast;
    }
}
