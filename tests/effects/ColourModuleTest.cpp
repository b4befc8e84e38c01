// The colour module: its corrections (the one-pass run equals the single
// operations in order), the preset file, and the pixel order of the bridge.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "effects/colourmodule/ColourModule.h"
#include "effects/colourmodule/ColourOps.h"
#include "effects/colourmodule/ColourPresets.h"
#include "platform/gr32/TBitmap32.h"

namespace {

TBitmap32 Noise(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            b.SetPixel(x, y, s | 0x0F000000u);  // alpha 0x0F..0xFF varies too
        }
    return b;
}

TColorMagicParams Busy()
{
    TColorMagicParams p;
    p.temperatureTint = {35, -20};
    p.hue = {-40};
    p.saturation = {25, 40};
    p.balance = {{10, 0, -20}, {0, 15, 5}, {-10, 0, 30}};
    p.curve.points = {QPoint(0, 10), QPoint(70, 60), QPoint(180, 200), QPoint(255, 245)};
    return p;
}

uint32_t AlphaOf(TColor32 c) { return c >> 24; }

}  // namespace

TEST(ColourModuleOps, OnePassEqualsTheOperationsInOrder)
{
    std::vector<TColorMagicParams> cases(4, Busy());
    cases[1].hue = {};  // only tables around the saturation step
    cases[2].hue = {};
    cases[2].saturation = {};  // tables only: one lookup
    cases[3] = TColorMagicParams{};
    cases[3].hue = {180};
    for (const TColorMagicParams& p : cases) {
        TBitmap32 fused = Noise(67, 41, 7);
        TBitmap32 steps = fused;
        ApplyColorMagic(fused, p);
        ApplyTemperatureTint(steps, p.temperatureTint);
        if (p.hue.degrees)
            ApplyHueShift(steps, p.hue);
        if (p.saturation.saturation || p.saturation.vibrance)
            ApplySaturationVibrance(steps, p.saturation);
        ApplyColourBalance(steps, p.balance);
        ApplyToneCurve(steps, p.curve);
        EXPECT_EQ(fused, steps);
    }
}

TEST(ColourModuleOps, NeutralChangesNothingAndAlphaAlwaysStays)
{
    const TBitmap32 original = Noise(50, 30, 3);
    TBitmap32 neutral = original;
    ApplyColorMagic(neutral, TColorMagicParams{});
    EXPECT_EQ(neutral, original);

    TBitmap32 busy = original;
    ApplyColorMagic(busy, Busy());
    EXPECT_NE(busy, original);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(AlphaOf(busy.Pixel(x, y)), AlphaOf(original.Pixel(x, y)));
}

TEST(ColourModuleOps, EachCorrectionMovesColoursTheWayItsNameSays)
{
    auto one = [](TColor32 c, auto apply) {
        TBitmap32 b(1, 1);
        b.SetPixel(0, 0, c);
        apply(b);
        return b.Pixel(0, 0);
    };
    const TColor32 grey = Color32(128, 128, 128);
    const TColor32 warm = one(grey, [](TBitmap32& b) { ApplyTemperatureTint(b, {50, 0}); });
    EXPECT_GT(RedComponent(warm), BlueComponent(warm));
    const TColor32 magenta = one(grey, [](TBitmap32& b) { ApplyTemperatureTint(b, {0, 50}); });
    EXPECT_LT(GreenComponent(magenta), 128);
    // A third of a turn takes red to green.
    const TColor32 turned = one(Color32(200, 0, 0), [](TBitmap32& b) { ApplyHueShift(b, {120}); });
    EXPECT_GT(GreenComponent(turned), 150);
    EXPECT_LT(RedComponent(turned), 30);
    // Vibrance lifts a dull colour more than a vivid one.
    const TColor32 dull = Color32(140, 120, 120), vivid = Color32(240, 20, 20);
    const TColor32 dullAfter = one(dull, [](TBitmap32& b) { ApplySaturationVibrance(b, {0, 100}); });
    const TColor32 vividAfter = one(vivid, [](TBitmap32& b) { ApplySaturationVibrance(b, {0, 100}); });
    const double dullGain = double(RedComponent(dullAfter) - GreenComponent(dullAfter)) / (140 - 120);
    const double vividGain = double(RedComponent(vividAfter) - GreenComponent(vividAfter)) / (240 - 20);
    EXPECT_GT(dullGain, 1.7);
    EXPECT_LT(vividGain, 1.2);
    const TColor32 grey0 = one(Color32(200, 40, 40), [](TBitmap32& b) { ApplySaturationVibrance(b, {-100, 0}); });
    EXPECT_EQ(RedComponent(grey0), GreenComponent(grey0));
    // Shadows' shift acts on dark values, hardly on light ones.
    const TColor32 dark = one(Color32(30, 30, 30), [](TBitmap32& b) { ApplyColourBalance(b, {{60, 0, 0}, {}, {}}); });
    const TColor32 light = one(Color32(230, 230, 230), [](TBitmap32& b) { ApplyColourBalance(b, {{60, 0, 0}, {}, {}}); });
    EXPECT_GT(RedComponent(dark) - 30, 20);
    EXPECT_LE(RedComponent(light) - 230, 1);
}

TEST(ColourModuleOps, ToneCurvePassesItsPointsWithoutOvershoot)
{
    TToneCurve c;
    c.points = {QPoint(0, 0), QPoint(64, 100), QPoint(128, 110), QPoint(255, 255)};
    const TChannelTable t = ToneCurveTable(c);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[64], 100);
    EXPECT_EQ(t[128], 110);
    EXPECT_EQ(t[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(t[size_t(i)], t[size_t(i - 1)]) << i;  // monotone points, monotone curve
    c.points = {QPoint(30, 50), QPoint(200, 180)};  // flat beyond the ends
    const TChannelTable u = ToneCurveTable(c);
    EXPECT_EQ(u[0], 50);
    EXPECT_EQ(u[255], 180);
}

TEST(ColourModulePresets, FileRoundTripsAndDamageIsRefused)
{
    std::vector<TColourPreset> back;
    QString error;
    ASSERT_TRUE(ParseColourPresets(FormatColourPresets(BuiltInColourPresets()), back, &error)) << error.toStdString();
    EXPECT_EQ(back, BuiltInColourPresets());

    // Unknown keys and comments are fine; keys left out stay neutral.
    ASSERT_TRUE(ParseColourPresets("# x\n[Мой]\nfuture=1\nhue=-30\n", back, &error));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].params.hue.degrees, -30);
    EXPECT_EQ(back[0].params.saturation, TSaturationVibrance{});

    const char* damaged[] = {
        "hue=3\n",                          // before any preset
        "[A]\nhue=abc\n",                   // not a number
        "[A]\nsaturation=101\n",            // out of range
        "[A]\nshadows=1,2\n",               // three values wanted
        "[A]\ncurve=0:0 0:10\n",            // inputs must rise
        "[A]\ncurve=0:0 300:10\n",          // outside 0..255
        "[A]\n[A]\n",                       // a name twice
        "[A\n",                             // unclosed
        "[A]\njust words\n",                // neither section nor value
        "[A]\nhue=1\n\xff\xfe\n",           // not UTF-8
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseColourPresets(QByteArray(text), back, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(ParseColourPresets(QByteArray(kPresetFileCap + 1, ';'), back, &error));
}

TEST(ColourModulePresets, DamagedFileIsSetAsideAndBuiltInsReturn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset.conf"));
    QString notice;
    EXPECT_EQ(LoadColourPresets(path, &notice), BuiltInColourPresets());  // missing: built-ins, no notice
    EXPECT_TRUE(notice.isEmpty());

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[A]\nhue=oops\n");
    f.close();
    EXPECT_EQ(LoadColourPresets(path, &notice), BuiltInColourPresets());
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));

    // A folder in its place is refused the same way, never read.
    ASSERT_TRUE(QDir().mkpath(path));
    notice.clear();
    EXPECT_EQ(LoadColourPresets(path, &notice), BuiltInColourPresets());
    EXPECT_FALSE(notice.isEmpty());
}

TEST(ColourModuleBridge, ConvertBitsBGRSwapsRedAndBlueAndKeepsGreenAndAlpha)
{
    TBitmap32 blue(3, 2);
    blue.Clear(0x800000FFu);  // alpha 0x80, blue 255
    TBitmap32 out(7, 1);      // another size: takes the source's
    ConvertBitsBGR(blue, out);
    ASSERT_EQ(out.Width(), 3);
    ASSERT_EQ(out.Height(), 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.ConstBits());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bytes[4 * i + 0], 0);
        EXPECT_EQ(bytes[4 * i + 1], 0);
        EXPECT_EQ(bytes[4 * i + 2], 255);
        EXPECT_EQ(bytes[4 * i + 3], 0x80);
    }
    TBitmap32 back;
    ConvertBitsBGR(out, back);
    EXPECT_EQ(back, blue);
    const TBitmap32 noise = Noise(9, 5, 11);
    TBitmap32 twice = noise;
    ConvertBitsBGR(twice, twice);
    ConvertBitsBGR(twice, twice);
    EXPECT_EQ(twice, noise);
}

TEST(ColourModuleBridge, UnusableArgumentsAreRefusedWithoutAWindow)
{
    uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_FALSE(showWindowModule(nullptr, 0, 1, pixel, "ru", nullptr));
    EXPECT_FALSE(showWindowModule(nullptr, 1, -1, pixel, "ru", nullptr));
    EXPECT_FALSE(showWindowModule(nullptr, 1, 1, nullptr, "ru", nullptr));
    EXPECT_FALSE(showWindowModule(nullptr, 1 << 16, 1 << 16, pixel, "ru", nullptr));
    EXPECT_EQ(pixel[0], 1);
}
