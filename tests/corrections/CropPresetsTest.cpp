#include <gtest/gtest.h>

#include "corrections/crop/CropPresets.h"
#include "platform/gr32/TBitmap32.h"

namespace {

void ExpectRect(const TLayerRect& r, double l, double t, double rt, double b)
{
    EXPECT_NEAR(r.Left, l, 1e-3);
    EXPECT_NEAR(r.Top, t, 1e-3);
    EXPECT_NEAR(r.Right, rt, 1e-3);
    EXPECT_NEAR(r.Bottom, b, 1e-3);
}

TCropPresetManager Presets(int w, int h)
{
    TCropPresetManager m;
    m.FillCropPresets(w, h);
    return m;
}

}  // namespace

TEST(CropPresetsTest, NinePresetsWithTheFreeOneActive)
{
    TCropPresetManager m = Presets(1200, 700);
    ASSERT_EQ(m.Count(), 9);
    EXPECT_EQ(m.ActiveID, 0);
    EXPECT_FALSE(m.GetProportional());
    EXPECT_EQ(m.GetCropPreset(1)->Width, 1200);
    EXPECT_EQ(m.GetCropPreset(1)->Height, 700);
    EXPECT_EQ(m.GetCropPreset(2)->Width, 700);
    EXPECT_EQ(m.GetCropPreset(5)->Orientation, TCropPresetOrientation::cpoHoriz);
    EXPECT_EQ(m.GetCropPreset(8)->Height, 16000);
    EXPECT_EQ(m.GetCropPreset(9), nullptr);
    m.SetActiveCropPreset(3);
    EXPECT_TRUE(m.GetProportional());
    EXPECT_EQ(TCropPresetManager::FileName(5), QStringLiteral("16_9.png"));
    m.Clear();
    EXPECT_EQ(m.ActiveID, -1);
    EXPECT_EQ(m.GetActiveCropPreset(), nullptr);
}

// The worked examples of the preset rule on a 1000 x 600 picture.
TEST(CropPresetsTest, PresetRectangleKeepsTheCentreAndTheLongerSide)
{
    const TCropPresetManager m = Presets(1000, 600);
    const TLayerRect frame{50, 50, 950, 550};
    ExpectRect(ApplyCropPreset(frame, 1000, 600, *m.GetCropPreset(5), true), 50, 46.875, 950, 553.125);
    ExpectRect(ApplyCropPreset(frame, 1000, 600, *m.GetCropPreset(2), true), 200, 0, 800, 600);
    // 9:16 on the same frame: the height is cut to the picture, the width follows.
    const TLayerRect v = ApplyCropPreset(frame, 1000, 600, *m.GetCropPreset(8), true);
    EXPECT_NEAR(v.Height(), 600, 1e-3);
    EXPECT_NEAR(v.Width(), 600 * 9.0 / 16, 1e-2);
    EXPECT_NEAR((v.Left + v.Right) / 2, 500, 1e-3);
    // The free preset leaves the frame where it is.
    EXPECT_EQ(ApplyCropPreset(frame, 1000, 600, *m.GetCropPreset(0), false), frame);
}

TEST(CropPresetsTest, NoPresetSideIsShorterThanFifty)
{
    const TCropPresetManager m = Presets(400, 300);
    for (int id = 1; id < 9; ++id) {
        SCOPED_TRACE(id);
        const TLayerRect r = GetNewCropLocation({380, 280, 390, 290}, 400, 300, *m.GetCropPreset(id), true);
        EXPECT_GE(r.Width(), 50 - 1e-3);
        EXPECT_GE(r.Height(), 50 - 1e-3);
    }
}

TEST(CropPresetsTest, TypedSizesAreLimitedToThePictureAndIgnoredBelowFifty)
{
    const TCropPresetManager m = Presets(4000, 3000);
    TLayerRect f{200, 150, 3800, 2850};
    EXPECT_FALSE(CropFrameForTypedWidth(f, 40, 4000, 3000, *m.GetCropPreset(0), false));
    EXPECT_EQ(f, (TLayerRect{200, 150, 3800, 2850}));
    ASSERT_TRUE(CropFrameForTypedWidth(f, 5000, 4000, 3000, *m.GetCropPreset(0), false));
    ExpectRect(f, 0, 150, 4000, 2850);  // the free preset keeps the height
    ASSERT_TRUE(CropFrameForTypedHeight(f, 1000, 4000, 3000, *m.GetCropPreset(0), false));
    ExpectRect(f, 0, 1000, 4000, 2000);
    // A proportional preset: the other side follows the proportion.
    ASSERT_TRUE(CropFrameForTypedWidth(f, 1500, 4000, 3000, *m.GetCropPreset(3), true));
    EXPECT_NEAR(f.Width(), 1500, 1e-2);
    EXPECT_NEAR(f.Height(), 1000, 1e-2);
    EXPECT_NEAR((f.Left + f.Right) / 2, 2000, 1e-2);
}

// A very wide picture still opens with an upright frame that cuts something.
TEST(CropPresetsTest, InitialFrameOfAVeryWidePictureIsUpright)
{
    const TLayerRect f = InitialCropFrame(1000, 80);
    ExpectRect(f, 50, 4, 950, 76);
    TBitmap32 src(1000, 80), out;
    ASSERT_TRUE(CropPicture(src, f, out));
    EXPECT_EQ(out.Width(), 900);
    EXPECT_EQ(out.Height(), 72);
}

TEST(CropPresetsTest, CutIsClampedToThePictureAndCopiesTheRoundedRectangle)
{
    TBitmap32 src(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            src.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 7));
    TBitmap32 out;
    TLayerRect clamped;
    ASSERT_TRUE(CropPicture(src, {-10.2, 4.6, 12.4, 50}, out, &clamped));
    ExpectRect(clamped, 0, 4.6, 12.4, 30);
    ASSERT_EQ(out.Width(), 12);
    ASSERT_EQ(out.Height(), 25);
    EXPECT_EQ(out.Pixel(0, 0), src.Pixel(0, 5));
    EXPECT_EQ(out.Pixel(11, 24), src.Pixel(11, 29));
    // An inverted frame is taken the right way up; an empty one cuts nothing.
    ASSERT_TRUE(CropPicture(src, {30, 20, 10, 5}, out));
    EXPECT_EQ(out.Width(), 20);
    EXPECT_EQ(out.Height(), 15);
    EXPECT_EQ(out.Pixel(0, 0), src.Pixel(10, 5));
    EXPECT_FALSE(CropPicture(src, {50, 5, 60, 20}, out));
    EXPECT_EQ(out.Width(), 20);
}

// A part of a picture found opaque is known to be opaque (the commit needs no
// pass over it); a part of one with a see-through pixel anywhere is not taken
// for opaque, and the commit makes that pixel opaque where it landed.
TEST(CropPresetsTest, CutOfAnOpaquePictureIsKnownOpaque)
{
    TBitmap32 src(40, 30);
    src.Clear(Color32(9, 8, 7));
    ASSERT_TRUE(IsOpaque(src));
    TBitmap32 out;
    ASSERT_TRUE(CropPicture(src, {5, 5, 25, 20}, out));
    EXPECT_TRUE(KnownOpaque(out));

    TBitmap32 clear(40, 30);
    clear.Clear(Color32(9, 8, 7));
    clear.SetPixel(6, 7, 0x00123456u);
    EXPECT_FALSE(IsOpaque(clear));
    ASSERT_TRUE(CropPicture(clear, {5, 5, 25, 20}, out));
    EXPECT_FALSE(KnownOpaque(out));
    MakeOpaque(out);
    EXPECT_EQ(out.Pixel(1, 2), 0xFF123456u);
}

TEST(CropPresetsTest, RecordedFrameScalesWithThePictureSize)
{
    TLayerRect r;
    ASSERT_TRUE(ScaleRecordedCropFrame({100, 100, 1100, 600}, 2000, 1000, 1000, 500, r));
    ExpectRect(r, 50, 50, 550, 300);
    EXPECT_FALSE(ScaleRecordedCropFrame({100, 100, 1100, 600}, 0, 1000, 1000, 500, r));
    EXPECT_FALSE(ScaleRecordedCropFrame({100, 100, 1100, 600}, 2000, std::nan(""), 1000, 500, r));
}
