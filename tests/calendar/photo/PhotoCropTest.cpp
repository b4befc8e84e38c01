/*
 * Checks the arithmetic behind the crop window without opening it: the ratio for each mode, the
 * resized and clamped rectangle, the cut and the view scale. CropRatio's answer is what
 * KeepCropRatio takes, with 0 meaning that no ratio is imposed.
 */
#include <gtest/gtest.h>

#include "calendar/photo/PhotoCrop.h"
#include "platform/gr32/TBitmap32.h"

TEST(CalendarPhotoCrop, RatioByModeAndResizeKeepsIt)
{
    EXPECT_DOUBLE_EQ(CropRatio(TCropMode::Template, 1.5, 400, 200), 1.5);
    // A template ratio of 0 counts as missing, and the photo's own 400 / 200 takes its place.
    EXPECT_DOUBLE_EQ(CropRatio(TCropMode::Template, 0, 400, 200), 2.0);   // no template ratio
    EXPECT_DOUBLE_EQ(CropRatio(TCropMode::Photo, 1.5, 400, 200), 2.0);
    EXPECT_DOUBLE_EQ(CropRatio(TCropMode::Free, 1.5, 400, 200), 0.0);

    // A handle dragged: the height follows the width, measured below the top.
    const TLayerRect dragged{10, 20, 210, 300};
    // The width of 200 divided by 2 gives a height of 100, so the bottom moves from 300 to 20 +
    // 100 = 120.
    EXPECT_EQ(KeepCropRatio(dragged, 2.0), (TLayerRect{10, 20, 210, 120}));
    EXPECT_EQ(KeepCropRatio(dragged, 0.0), dragged);
}

TEST(CalendarPhotoCrop, RectangleIsClampedAndCutOut)
{
    TBitmap32 photo;
    photo.SetSize(100, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            photo.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 7));

    EXPECT_EQ(ClampCropRect(TLayerRect{-20, -5, 150, 60}, 100, 80), (TLayerRect{0, 0, 100, 60}));
    // A rectangle drawn from bottom right to top left has its sides swapped into order, not
    // rejected.
    EXPECT_EQ(ClampCropRect(TLayerRect{90, 70, 10, 10}, 100, 80), (TLayerRect{10, 10, 90, 70}));

    // Clamped to 60..100 by 50..80 before the cut, hence 40 x 30, and the last pixel is the
    // photo's own last one.
    const TBitmap32 part = CropPhotoRect(photo, TLayerRect{60, 50, 130, 95});
    ASSERT_EQ(part.Width(), 40);
    ASSERT_EQ(part.Height(), 30);
    EXPECT_EQ(part.Pixel(0, 0), Color32(60, 50, 7));
    EXPECT_EQ(part.Pixel(39, 29), Color32(99, 79, 7));

    // Nothing of this rectangle lies on the photo, so the result is an empty bitmap that callers
    // must expect.
    EXPECT_TRUE(CropPhotoRect(photo, TLayerRect{200, 200, 300, 300}).Empty());
    EXPECT_EQ(InitialCropRect(100, 80), (TLayerRect{10, 10, 90, 70}));
}

TEST(CalendarPhotoCrop, ViewScaleFitsThePhotoWithAMargin)
{
    // The smaller of 800 / 2000 = 0.4 and 600 / 1000 = 0.6 is used, and dividing by 1.1 leaves the
    // margin.
    EXPECT_DOUBLE_EQ(CropViewScale(2000, 1000, 800, 600), 0.4 / 1.1);   // wide: by width
    EXPECT_DOUBLE_EQ(CropViewScale(1000, 2000, 800, 600), 0.3 / 1.1);   // tall: by height
}
