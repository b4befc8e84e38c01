#include <gtest/gtest.h>

#include <QSize>

#include "corrections/resize/RasmModel.h"
#include "corrections/resize/ResizeOps.h"
#include "platform/gr32/TBitmap32.h"

namespace {

TRasmModel Prepared(int w, int h, double dpi, bool saveProp)
{
    TRasmModel m;
    m.Prepare(w, h, dpi);
    m.SetSaveProp(saveProp);
    return m;
}

}  // namespace

// The presets: print sizes at 300 DPI, pixel sizes at 72 DPI, long side
// along the picture's long side, the height set last deciding with the
// proportion kept.
TEST(RasmModelTest, PresetsGiveTheWorkedSizes)
{
    struct Case {
        const char* name;
        int w, h;
        bool saveProp;
        int preset;
        int dpi, pxW, pxH;
        double smW, smH;
    };
    const Case cases[] = {
        {"10x15 landscape kept", 3000, 2000, true, 2, 300, 1772, 1181, 15, 10},
        {"10x15 portrait free", 2000, 3000, false, 2, 300, 1181, 1772, 10, 15},
        {"800x600 portrait free", 2000, 3000, false, 8, 72, 600, 800, -1, -1},
        {"800x600 portrait kept", 2000, 3000, true, 8, 72, 533, 800, -1, -1},
        {"A4 landscape free", 4000, 3000, false, 6, 300, 3508, 2480, 29.7, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRasmModel m = Prepared(c.w, c.h, 96, c.saveProp);
        m.ApplyPreset(c.preset);
        EXPECT_EQ(m.Dpi(), c.dpi);
        EXPECT_EQ(m.PxW(), c.pxW);
        EXPECT_EQ(m.PxH(), c.pxH);
        EXPECT_EQ(m.PresetIndex(), c.preset);
        if (c.smW > 0) {
            EXPECT_DOUBLE_EQ(m.SmW(), c.smW);
            EXPECT_DOUBLE_EQ(m.SmH(), c.smH);
            EXPECT_EQ(m.Unit(), TRasmModel::umCm);
        }
    }
}

TEST(RasmModelTest, TypingKeepsTheFieldsInStep)
{
    TRasmModel m = Prepared(1000, 500, 100, true);
    m.SetPxW(500);
    EXPECT_EQ(m.PxH(), 250);
    EXPECT_DOUBLE_EQ(m.SmW(), 12.7);
    EXPECT_DOUBLE_EQ(m.SmH(), 6.35);
    m.SetUnit(TRasmModel::umInch);
    EXPECT_DOUBLE_EQ(m.SmW(), 5);
    EXPECT_DOUBLE_EQ(m.SmH(), 2.5);
    EXPECT_EQ(m.PxW(), 500);
    m.SetSmW(10);  // inches at 100 DPI
    EXPECT_EQ(m.PxW(), 1000);
    EXPECT_EQ(m.PxH(), 500);
    m.SetUnit(TRasmModel::umCm);
    EXPECT_DOUBLE_EQ(m.SmW(), 25.4);
    m.ApplyPreset(3);
    EXPECT_EQ(m.PresetIndex(), 3);
    m.SetPxW(640);
    EXPECT_EQ(m.PresetIndex(), 0);  // a typed value shows "Свободно"
}

TEST(RasmModelTest, FreeEditThenKeepProportionsRestoresTheSideThatMovedFurther)
{
    TRasmModel m = Prepared(1000, 500, 72, false);
    m.SetPxW(800);
    EXPECT_EQ(m.PxH(), 500);
    m.SetSaveProp(true);
    EXPECT_EQ(m.PxW(), 1000);
    EXPECT_EQ(m.PxH(), 500);
}

TEST(RasmModelTest, PixelSidesAreCappedAtFifteenThousand)
{
    TRasmModel m = Prepared(4000, 2000, 72, true);
    m.SetPxH(9000);  // the width would be 18000
    EXPECT_EQ(m.PxW(), 15000);
    EXPECT_EQ(m.PxH(), 7500);
    m.SetPxW(99999);
    EXPECT_EQ(m.PxW(), 15000);
    m.SetSmW(15000);  // 15000 cm at 72 DPI is far more than the cap
    EXPECT_EQ(m.PxW(), 15000);
    EXPECT_EQ(m.PxH(), 7500);
    m.SetSaveProp(false);
    m.SetPxW(0);
    EXPECT_EQ(m.PxW(), 1);
}

TEST(RasmModelTest, FileWithoutResolutionCountsAsAScreenPicture)
{
    TRasmModel m = Prepared(300, 200, 0, true);
    EXPECT_EQ(m.Dpi(), 96);
    EXPECT_NEAR(m.SmW(), 300 / 96.0 * 2.54, 0.01);
    TRasmModel e;
    e.Prepare(0, 0, 72);  // an empty picture: no proportion to divide by
    e.SetPxW(100);
    EXPECT_EQ(e.PxW(), 100);
}

// A recorded step: absolute pixels; with the proportion kept the side that
// moved further follows the current picture's proportion.
TEST(RasmModelTest, ReplayedStepFollowsTheCurrentPicture)
{
    TResizeStep s;
    s.pxW = 800;
    s.pxH = 600;
    s.saveProp = true;
    EXPECT_EQ(ReplayResizeSize(s, 60, 40, 72), QSize(800, 533));
    EXPECT_EQ(ReplayResizeSize(s, 4000, 3000, 72), QSize(800, 600));
    s.saveProp = false;
    EXPECT_EQ(ReplayResizeSize(s, 60, 40, 72), QSize(800, 600));
}

// A step recorded with the proportion kept replays the size the dialog
// gave on the same picture, also where the sides do not divide evenly (the
// side worked out is rounded, and must not move the side typed).
TEST(RasmModelTest, ReplayGivesTheRecordedSizeOnSidesThatDoNotDivideEvenly)
{
    const struct {
        int w, h;
        bool typedWidth;
        int typed;
    } cases[] = {
        {6840, 4840, true, 1500}, {1000, 333, true, 100}, {1000, 333, true, 7},  {333, 1000, false, 100},
        {333, 1000, false, 701},  {1366, 768, true, 999}, {1366, 768, true, 45}, {641, 997, false, 1500},
        {3000, 2001, true, 701},  {997, 641, true, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.typedWidth ? " width " : " height ") << c.typed);
        TRasmModel dialog = Prepared(c.w, c.h, 72, true);
        if (c.typedWidth)
            dialog.SetPxW(c.typed);
        else
            dialog.SetPxH(c.typed);
        EXPECT_EQ(c.typedWidth ? dialog.PxW() : dialog.PxH(), c.typed);
        TResizeStep s;
        s.pxW = dialog.PxW();
        s.pxH = dialog.PxH();
        s.smW = dialog.SmW();
        s.smH = dialog.SmH();
        s.dpi = dialog.Dpi();
        s.saveProp = true;
        EXPECT_EQ(ReplayResizeSize(s, c.w, c.h, 72), QSize(dialog.PxW(), dialog.PxH()));
    }
}

TEST(RasmModelTest, ResizeUsesTheChosenFilterAndScalesLayers)
{
    TBitmap32 flat(64, 48);
    flat.Clear(Color32(10, 200, 30));
    for (int f = 0; f < 4; ++f) {
        TBitmap32 b = flat;
        ResizePicture(b, 32, 24, f);
        ASSERT_EQ(b.Width(), 32);
        ASSERT_EQ(b.Height(), 24);
        EXPECT_EQ(b.Pixel(16, 12), Color32(10, 200, 30)) << f;
    }
    TBitmap32 same = flat;
    ResizePicture(same, 64, 48, 2);
    EXPECT_EQ(same, flat);
    const TLayerRect r = ScaleLayerLocation({10, 20, 30, 41}, 2.0, 2.0);
    EXPECT_EQ(r, (TLayerRect{5, 10, 15, 20}));
}

// Every filter leaves an opaque picture opaque at every pixel, enlarged or
// shrunk, sharp edges and all (the kernels' negative lobes included), so the
// result is known opaque without a pass over it; a picture with a clear
// pixel is not taken for opaque.
TEST(RasmModelTest, ResizedOpaquePictureIsKnownOpaque)
{
    TBitmap32 photo(61, 47);
    uint32_t seed = 7;
    for (int y = 0; y < photo.Height(); ++y)
        for (int x = 0; x < photo.Width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Hard black and white edges push the lobes hardest.
            photo.SetPixel(x, y, ((x / 3 + y / 2) % 2 ? 0xFFFFFFFFu : 0xFF000000u) ^ (seed & 0x00030303u));
        }
    ASSERT_TRUE(IsOpaque(photo));
    const QSize sizes[] = {{30, 23}, {122, 94}, {17, 90}, {200, 5}};
    for (int f = 0; f < 4; ++f)
        for (const QSize size : sizes) {
            TBitmap32 b = photo;
            ResizePicture(b, size.width(), size.height(), f);
            int clear = 0;
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x)
                    clear += (b.Pixel(x, y) >> 24) != 255;
            EXPECT_EQ(clear, 0) << f << " " << size.width() << "x" << size.height();
            EXPECT_TRUE(KnownOpaque(b)) << f;
        }
    TBitmap32 hole = photo;
    hole.SetPixel(5, 5, 0x00FFFFFFu);
    ResizePicture(hole, 30, 23, 2);
    EXPECT_FALSE(KnownOpaque(hole));
}
