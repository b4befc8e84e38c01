/*
 * Pins down the arithmetic and state rules behind toning with inputs small enough to check by
 * hand. Settings go from raw or stored values through clamping into a strength, a contrast and a
 * blend, and one test rebuilds ApplyToning from its separate stages to fix their order. The
 * registry test works on the program's real key, so it deletes the values before it expects
 * defaults. The last two tests cover decisions without any window: what a strength change asks the
 * toning dialog to do, and where a dialog is placed.
 */
#include <gtest/gtest.h>

#include "corrections/toning/ToningOps.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/win/TRegistry.h"
#include "shell/settings/ProgramRegistry.h"
#include "shell/util/DialogPlacement.h"

namespace {

TEST(ToningOps, StrengthGivesTransparencyAndAutoContrast)
{
    // Transparency follows 2.55 per strength step: 1 gives 2.55, so 3, and 15 gives 38.25, so 38.
    // The halves go down here, 25.5 to 25 and 76.5 to 76, so ordinary rounding half up would break
    // the table. Automatic contrast is the strength as a percentage of 30: 20 gives 66.7, so 67.
    const struct { int opaque, transparency, contrast; } cases[] = {
        {1, 3, 3}, {2, 5, 7}, {3, 8, 10}, {10, 25, 33}, {15, 38, 50}, {20, 51, 67}, {30, 76, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayerTransparencyFor(c.opaque), c.transparency) << c.opaque;
        TToningSettings s;
        s.Opaque = c.opaque;
        // The hand-set -40 stays in the field throughout; ContrastAuto only decides whether
        // EffectiveContrast returns it or the value derived from Opaque.
        s.Contrast = -40;
        EXPECT_EQ(s.EffectiveContrast(), -40);
        s.ContrastAuto = true;
        EXPECT_EQ(s.EffectiveContrast(), c.contrast) << c.opaque;
    }
}

TEST(ToningOps, ColourTablesAndWindowsColours)
{
    // Windows colours keep red in the lowest byte: 35564 is 0x008AEC, so red is 0xEC = 236, green
    // 0x8A = 138 and blue 0.
    EXPECT_EQ(WindowsColorToColor32(35564), Color32(236, 138, 0));
    EXPECT_EQ(WindowsColorToColor32(11649536), Color32(0, 194, 177));
    EXPECT_EQ(Color32ToWindowsColor(Color32(172, 122, 51)), 3373740);
    EXPECT_EQ(ToningColourIndex(3373740), 14);
    EXPECT_EQ(ToningColourName(14), QStringLiteral("Сепия"));
    EXPECT_EQ(ToningColourIndex(123), -1);
    // The round trip also shows that the table holds no colour twice, since a repeated value could
    // return only one of its indexes.
    for (int i = 0; i < kToningColourCount; ++i)
        EXPECT_EQ(ToningColourIndex(ToningColourValue(i)), i);
    EXPECT_EQ(ToningBlendIndex(36), 8);
    EXPECT_EQ(ToningBlendIndex(5), -1);
    EXPECT_EQ(ToningBlendCaption(2), QStringLiteral("Инверсия"));
}

TEST(ToningOps, ClampsStoredValues)
{
    // The fields are colour, strength, blend code, contrast, automatic contrast and saturation.
    // Numbers outside their range move to the nearest limit, while the colour loses its top byte,
    // so 0x12345678 becomes 0x345678.
    const TToningSettings s = ClampToningSettings({0x12345678, -4, 5, 300, false, -101});
    EXPECT_EQ(s.Opaque, 0);
    EXPECT_EQ(s.RenderOperaton, 0);  // unknown blend code
    EXPECT_EQ(s.Contrast, 100);
    EXPECT_EQ(s.Saturation, -100);
    EXPECT_EQ(s.Colorize, 0x345678);
    EXPECT_EQ(ClampToningSettings({1, 31, 16, 0, true, 0}).Opaque, 30);
}

TEST(ToningOps, SaturationFollowsLuma)
{
    TBitmap32 b(3, 1);
    // The alpha of 40 must come through each saturation change untouched; only the colour channels
    // are computed.
    b.SetPixel(0, 0, Color32(200, 100, 50, 40));
    b.SetPixel(1, 0, Color32(10, 250, 30));
    b.SetPixel(2, 0, Color32(90, 90, 90));
    TBitmap32 same(b);
    ApplyToningSaturation(same, 0);
    EXPECT_EQ(same, b);
    TBitmap32 grey(b);
    ApplyToningSaturation(grey, -100);
    // Y = 0.3*200 + 0.59*100 + 0.11*50 = 124.5 -> 125 (half away from zero)
    EXPECT_EQ(grey.Pixel(0, 0), Color32(125, 125, 125, 40));
    // A grey pixel equals its own luma, so there is no distance to shrink or stretch and every
    // saturation leaves it alone.
    EXPECT_EQ(grey.Pixel(2, 0), Color32(90, 90, 90));
    TBitmap32 more(b);
    ApplyToningSaturation(more, 100);
    // v' = Y + 2 (v - Y): 124.5 + 151 = 275.5 -> 255; 124.5 - 49 = 75.5 -> 76; 124.5 - 149 -> 0
    EXPECT_EQ(more.Pixel(0, 0), Color32(255, 76, 0, 40));
    EXPECT_EQ(more.Pixel(2, 0), Color32(90, 90, 90));
}

TEST(ToningOps, ScreenReduction)
{
    const QSize screen(1920, 1080);
    // Once either side exceeds the screen, the longer side is set to the matching screen side and
    // the other follows in proportion. The result need not fit: 6000 x 4000 becomes 1920 wide and
    // 1280 high on a screen of 1080.
    EXPECT_EQ(ToningScreenSize({6000, 4000}, screen), QSize(1920, 1280));     // wide: width
    EXPECT_EQ(ToningScreenSize({3000, 4000}, screen), QSize(810, 1080));      // wider than the screen, tall: height
    EXPECT_EQ(ToningScreenSize({2000, 2000}, screen), QSize(1920, 1920));     // square: width
    EXPECT_EQ(ToningScreenSize({1000, 2000}, screen), QSize(540, 1080));      // only taller
    // The same rule can enlarge: the height of 1200 is over 1080, but the width is the longer
    // side, so 1800 grows to 1920 and 1200 to 1280.
    EXPECT_EQ(ToningScreenSize({1800, 1200}, screen), QSize(1920, 1280));     // only taller, wider than high
    EXPECT_EQ(ToningScreenSize({800, 600}, screen), QSize(800, 600));
    EXPECT_EQ(ToningThumbSize({6000, 4000}), QSize(96, 64));
    EXPECT_EQ(ToningThumbSize({300, 600}), QSize(48, 96));

    TBitmap32 small(50, 40);
    small.Clear(Color32(1, 2, 3));
    // The single white pixel gives sharpening something to change; on a flat picture the
    // comparison would pass even if sharpening had run.
    small.SetPixel(10, 10, clWhite32);
    EXPECT_EQ(ReduceForToningPreview(small, screen), small);  // neither reduced nor sharpened
}

TEST(ToningOps, SharpenKeepsFlatAreasAndIsThreadIndependent)
{
    TBitmap32 flat(40, 30);
    flat.Clear(Color32(100, 150, 200));
    TBitmap32 f(flat);
    SharpenBox3(f, 6);
    EXPECT_EQ(f, flat);
    TBitmap32 pic(64, 48);
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x)
            pic.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t((x ^ y) * 5), uint8_t(y * 5)));
    qv::SetParallelThreadCount(1);
    TBitmap32 one(pic);
    SharpenBox3(one, 6);
    qv::SetParallelThreadCount(3);
    TBitmap32 three(pic);
    SharpenBox3(three, 6);
    // The thread count is global rather than an argument of SharpenBox3, so it is set back to 0 to
    // keep the 3 from reaching later tests.
    qv::SetParallelThreadCount(0);
    EXPECT_EQ(one, three);
    // Without this check, a sharpening that did nothing would also pass the comparison of thread
    // counts.
    EXPECT_NE(one, pic);
}

TEST(ToningOps, ToningIsSaturationContrastThenBlend)
{
    TBitmap32 pic(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            pic.SetPixel(x, y, Color32(uint8_t(x * 30), uint8_t(y * 60), 128));
    const TToningSettings s{3373740, 20, ielOverlay, 30, false, -50};
    TBitmap32 toned(pic);
    ApplyToning(toned, s);
    TBitmap32 expected(pic);
    ApplyToningSaturation(expected, -50);
    // Holds the picture after saturation alone, so that a difference from PrepareToningBase can
    // only come from the contrast of 30.
    TBitmap32 tmp(expected);
    PrepareToningBase(pic, s);
    EXPECT_NE(pic, tmp);  // the contrast took part
    // The constants are the settings worked out by hand: 3373740 is the colour (172, 122, 51), and
    // strength 20 gives transparency 51.
    BlendSolid32(pic, Color32(172, 122, 51), ielOverlay, 51);
    EXPECT_EQ(toned, pic);
}

TEST(ToningOps, RegistrySettingsDefaultsAndRoundTrip)
{
    TRegistry reg;
    ASSERT_TRUE(OpenProgramRegistryKey(&reg));
    for (const char* name : {"Colorize", "Opaque", "RenderOperaton", "Contrast", "ContrastAuto", "Saturation"})
        reg.DeleteValue(kToningFormName + QLatin1String(name));
    bool missing = false;
    TToningSettings s = LoadToningSettings(reg, &missing);
    EXPECT_TRUE(missing);
    EXPECT_EQ(s, (TToningSettings{35564, 0, 0, 24, false, -10}));

    SaveToningSettings(reg, {255, 12, 16, -30, true, 40});
    s = LoadToningSettings(reg, &missing);
    EXPECT_FALSE(missing);
    EXPECT_EQ(s, (TToningSettings{255, 12, 16, -30, true, 40}));  // the hand-set contrast is kept

    // A number out of range is clamped or replaced by 0 on loading, whereas text in place of a
    // number brings back the default, here -10 for the saturation.
    reg.WriteInteger(kToningFormName + QStringLiteral("Opaque"), -7);
    reg.WriteInteger(kToningFormName + QStringLiteral("RenderOperaton"), 5);
    reg.WriteString(kToningFormName + QStringLiteral("Saturation"), QStringLiteral("много"));
    s = LoadToningSettings(reg, &missing);
    EXPECT_EQ(s.Opaque, 0);
    EXPECT_EQ(s.RenderOperaton, 0);
    EXPECT_EQ(s.Saturation, -10);

    // The deletions at the start do not cover this value, so the fallback is seen only while no id
    // has been stored; the read has to come before the write.
    EXPECT_EQ(ReadToningLastIdActivePreset(reg, -1), -1);
    WriteToningLastIdActivePreset(reg, 7);
    EXPECT_EQ(ReadToningLastIdActivePreset(reg, -1), 7);
}

TEST(ToningChoice, StrengthSliderStates)
{
    {  // First use, nothing stored: a strength change makes the settings the user's own.
        TToningChoice c;
        c.LastIdActivePreset = 0;
        c.NilPresetIsActive = true;
        EXPECT_FALSE(c.DelayedRunAllowed());
        const auto a = c.StrengthChanged(-1);
        EXPECT_TRUE(a.restartTimer);
        EXPECT_EQ(c.LastIdActivePreset, -1);
        EXPECT_FALSE(c.NilPresetIsActive);
        EXPECT_EQ(c.MainToningProcess, toprMakeToningCurrent);
        EXPECT_TRUE(c.DelayedRunAllowed());
    }
    {  // A preset shown: only the colour layer's strength is redone.
        TToningChoice c;
        c.LastIdActivePreset = 4;
        // The argument is not the preset id: 3 is passed while preset 4 is the active one.
        const auto a = c.StrengthChanged(3);
        EXPECT_TRUE(a.restartTimer);
        EXPECT_EQ(c.MainToningProcess, toprOpaque);
    }
    {  // A full run pending for own settings stays a full run.
        TToningChoice c;
        c.LastIdActivePreset = -1;
        c.MainToningProcess = toprMakeToningCurrent;
        // Replacing the pending run with toprOpaque would redo the strength alone and lose the
        // rest of the user's settings.
        c.StrengthChanged(-1);
        EXPECT_EQ(c.MainToningProcess, toprMakeToningCurrent);
    }
    {  // The untoned entry selected after a preset: that preset comes back.
        TToningChoice c;
        c.LastIdActivePreset = 4;
        const auto a = c.StrengthChanged(0);
        EXPECT_TRUE(a.reloadActivePreset);
        EXPECT_FALSE(a.restartTimer);
    }
    {  // The untoned entry with own settings: the strip is deselected.
        TToningChoice c;
        c.LastIdActivePreset = -1;
        const auto a = c.StrengthChanged(0);
        EXPECT_TRUE(a.deselectStrip);
        EXPECT_TRUE(a.restartTimer);
        EXPECT_EQ(c.MainToningProcess, toprMakeToningCurrent);
    }
}

TEST(DialogPlacement, DefaultsStoredSizeAndScreenLimits)
{
    const QRect screen(0, 0, 1920, 1080);
    // The 15 percent is taken from the longer side and subtracted from both: 1920 - 288 = 1632 and
    // 1080 - 288 = 792.
    EXPECT_EQ(DefaultDialogSize({1920, 1080}), QSize(1632, 792));  // 15 % of 1920 = 288
    EXPECT_EQ(DefaultDialogSize({1000, 1500}), QSize(775, 1275));  // 225

    TDialogPlacementDecision d = DecideDialogPlacement({}, screen, {30, 40});
    EXPECT_EQ(d.size, QSize(1632, 792));
    EXPECT_FALSE(d.maximize);
    EXPECT_FALSE(d.move);

    // Each stored side counts separately: the width of 1000 is used, and the absent height falls
    // back to the default 792.
    d = DecideDialogPlacement({true, true, 1000, std::nullopt}, screen, {30, 40});
    EXPECT_TRUE(d.maximize);
    EXPECT_EQ(d.size, QSize(1000, 792));

    // At x = 1500 a width of 1000 would end at 2500, so x moves back to 1920 - 1000 = 920, and y =
    // -20 moves to 0.
    d = DecideDialogPlacement({true, false, 1000, 700}, screen, {1500, -20});
    EXPECT_FALSE(d.maximize);
    EXPECT_TRUE(d.move);
    EXPECT_EQ(d.topLeft, QPoint(920, 0));  // kept on the screen

    // A stored width of 2500 exceeds the screen's 1920, so the dialog is maximized although the
    // stored flag says otherwise.
    d = DecideDialogPlacement({true, false, 2500, 700}, screen, {0, 0});
    EXPECT_TRUE(d.maximize);
}

}  // namespace
