// The cut-out selection of a montage layer: outlines, the magic wand, the
// stored stream, growing for the full-size picture, and the cut-out itself.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>

#include "compositions/montage/cutout/MontageSelection.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"

namespace {

// Small synthetic pictures of flat colour let the expected size and alpha of a cut-out be worked
// out by hand. A selection holds outline points, a wand mask or both; it is cut directly with
// CutOutPicture, or first written to a stream and then grown by a factor in CutOutFromStream. The
// slider position passed along sets the feathering, and position 1 gives the hard edge that exact
// sizes need.
TBitmap32 Filled(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// Pixels whose alpha is neither 0 nor 255.
int SoftPixels(const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const int a = AlphaComponent(b.Pixel(x, y));
            // The comparison adds 1 or 0, so the sum counts the partly transparent pixels.
            n += a > 0 && a < 255;
        }
    return n;
}

// Wraps one outline in a selection without checking it, so it also serves for outlines that
// enclose no area.
TMontageSelection Shape(const std::vector<QPoint>& polygon)
{
    TMontageSelection s;
    s.AddPolygon(polygon);
    return s;
}

}  // namespace

// Uses a hard edge, so the result must be exactly the 120 x 80 box around the ellipse.
TEST(MontageSelection, EllipseCutOutIsItsBoundingBoxWithClearCorners)
{
    const TBitmap32 src = Filled(300, 200, Color32(200, 50, 20));
    const QRect box(40, 30, 120, 80);
    const TBitmap32 out = CutOutPicture(src, Shape(EllipsePolygon(box)), 1);
    ASSERT_EQ(out.Width(), box.width());
    ASSERT_EQ(out.Height(), box.height());
    EXPECT_EQ(AlphaComponent(out.Pixel(0, 0)), 0);
    EXPECT_EQ(AlphaComponent(out.Pixel(out.Width() - 1, 0)), 0);
    EXPECT_EQ(AlphaComponent(out.Pixel(0, out.Height() - 1)), 0);
    EXPECT_EQ(AlphaComponent(out.Pixel(out.Width() - 1, out.Height() - 1)), 0);
    // The cut-out starts at (40, 30), so its pixel (60, 40) is the source's (100, 70).
    EXPECT_EQ(out.Pixel(60, 40), src.Pixel(100, 70));
    // The ends of the axes are selected.
    EXPECT_GT(AlphaComponent(out.Pixel(60, 0)), 0);
    EXPECT_GT(AlphaComponent(out.Pixel(0, 40)), 0);
}

// Cuts the same rectangle at positions 1 and 4, so that every difference comes from the
// feathering.
TEST(MontageSelection, BorderSliderOneKeepsAHardEdgeAndHigherFeathers)
{
    const TBitmap32 src = Filled(400, 300, clWhite32);
    const QRect r(100, 80, 150, 100);
    const TBitmap32 hard = CutOutPicture(src, Shape(RectanglePolygon(r)), 1);
    ASSERT_EQ(hard.Width(), 150);
    ASSERT_EQ(hard.Height(), 100);
    EXPECT_EQ(SoftPixels(hard), 0);

    const TBitmap32 soft = CutOutPicture(src, Shape(RectanglePolygon(r)), 4);
    // The feathered border reaches past the outline and the corners fade.
    EXPECT_GT(soft.Width(), 150);
    EXPECT_GT(soft.Height(), 100);
    // The outline is 2 x (150 + 100) = 500 pixels long; more soft pixels than that means the
    // border is wider than one pixel.
    EXPECT_GT(SoftPixels(soft), 2 * (150 + 100));
    EXPECT_EQ(AlphaComponent(soft.Pixel(soft.Width() / 2, soft.Height() / 2)), 255);
    EXPECT_LT(AlphaComponent(soft.Pixel(0, 0)), 20);
}

// The radius is width / 1000 x 2 x position: 1.344 x 2 x 2 = 5.376 and 4 x 2 x 11 = 88. Positions
// 1 and 0 are the exception and give 0, where the formula would make 8 of position 1.
TEST(MontageSelection, FeatherRadiusFollowsThePictureWidth)
{
    EXPECT_DOUBLE_EQ(CutOutFeatherRadius(1344, 2), 5.376);
    EXPECT_DOUBLE_EQ(CutOutFeatherRadius(4000, 2), 16.0);
    EXPECT_DOUBLE_EQ(CutOutFeatherRadius(4000, 11), 88.0);
    EXPECT_EQ(CutOutFeatherRadius(4000, 1), 0.0);
    EXPECT_EQ(CutOutFeatherRadius(4000, 0), 0.0);
}

// Grows a rectangle and a triangle held in one point list, with a separator between them.
TEST(MontageSelection, GrowingScalesPointsAndLeavesSeparators)
{
    TMontageSelection s;
    // QRect's second corner is inclusive, so this is 90 x 40 pixels and the outline's far corner
    // is (100, 60), as the check of Points[2] expects.
    s.AddPolygon(RectanglePolygon(QRect(QPoint(10, 20), QPoint(99, 59))));
    s.AddPolygon({QPoint(200, 200), QPoint(300, 210), QPoint(250, 300)});
    // Four corners, one separator and three corners make 8 points, which puts the separator at
    // index 4.
    ASSERT_EQ(s.Points.size(), 8u);
    ASSERT_EQ(s.Points[4], QPoint(kSelectionSeparator, kSelectionSeparator));
    const double k = 4000.0 / 1344.0;
    ResizeSelection(s, k);
    // k is about 2.976, so (10, 20) becomes (30, 60) and (100, 60) becomes (298, 179).
    EXPECT_EQ(s.Points[0], QPoint(std::lround(10 * k), std::lround(20 * k)));
    EXPECT_EQ(s.Points[2], QPoint(std::lround(100 * k), std::lround(60 * k)));
    // A scaled separator would no longer be recognised, and the two outlines would run together.
    EXPECT_EQ(s.Points[4], QPoint(kSelectionSeparator, kSelectionSeparator));
    EXPECT_EQ(s.Points[7], QPoint(std::lround(250 * k), std::lround(300 * k)));
    EXPECT_EQ(s.Polygons().size(), 2u);
}

// An unusable selection must return the picture unchanged, not an empty one, even with a
// feathering position set.
TEST(MontageSelection, NoSelectionOrNothingSelectedKeepsTheWholePicture)
{
    TBitmap32 src = Filled(64, 48, Color32(1, 2, 3));
    // One half-transparent pixel shows that existing alpha survives as well.
    src.SetPixel(5, 5, Color32(9, 9, 9, 128));
    const struct {
        const char* what;
        TMontageSelection selection;
    } cases[] = {
        {"empty", TMontageSelection{}},
        {"two points", Shape({QPoint(1, 1), QPoint(30, 30)})},
        {"outside", Shape(RectanglePolygon(QRect(100, 100, 10, 10)))},
    };
    for (const auto& c : cases) {
        const TBitmap32 out = CutOutPicture(src, c.selection, 2);
        EXPECT_EQ(out, src) << c.what;
    }
}

// Starts in the blue left half. The island has the same blue but is surrounded by green, so it
// must stay unselected.
TEST(MontageSelection, MagicWandTakesOneConnectedRegion)
{
    // Blue left half, green right half, and a blue island inside the green.
    TBitmap32 src = Filled(120, 80, Color32(0, 0, 200));
    src.FillRect(60, 0, 120, 80, Color32(0, 180, 0));
    src.FillRect(90, 30, 100, 40, Color32(0, 0, 200));
    // Differs from its surroundings by 10 in each channel and must still be taken, or the region
    // would have a hole.
    src.SetPixel(10, 10, Color32(10, 10, 210));  // within the tolerance
    const TSelectionMask m = MagicWandMask(src, QPoint(5, 5));
    int selected = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inLeft = x < 60;
            EXPECT_EQ(m.Value(x, y) == 255, inLeft) << x << "," << y;
            selected += m.Value(x, y) != 0;
        }
    // Counts every value above 0, so together with the 255 check it rules out partly selected
    // pixels: 60 x 80 = 4800.
    EXPECT_EQ(selected, 60 * 80);
    // A pick outside the picture gives an empty mask.
    EXPECT_TRUE(MagicWandMask(src, QPoint(-1, 5)).Empty());

    TMontageSelection s;
    // The selection has no outline at all; the mask alone must be enough for a cut-out.
    s.WandMask = m;
    const TBitmap32 out = CutOutPicture(src, s, 1);
    EXPECT_EQ(out.Width(), 60);
    EXPECT_EQ(out.Height(), 80);
}

// Stores two outlines and a wand mask together and reads them back, then does the same with an
// empty selection.
TEST(MontageSelection, StreamKeepsOutlinesAndWandMask)
{
    TBitmap32 pic = Filled(50, 40, clBlack32);
    pic.FillRect(0, 0, 20, 40, clWhite32);
    TMontageSelection s;
    s.AddPolygon(EllipsePolygon(QRect(3, 4, 30, 20)));
    s.AddPolygon(RectanglePolygon(QRect(1, 1, 5, 5)));
    s.WandMask = MagicWandMask(pic, QPoint(1, 1));
    const QByteArray stream = WriteSelectionStream(s);
    TMontageSelection back;
    ASSERT_TRUE(ReadSelectionStream(stream, back));
    EXPECT_EQ(back.Points, s.Points);
    ASSERT_EQ(back.WandMask.Width(), 50);
    // The last pixel of the white area, followed below by the first column outside it, so a
    // shifted mask would show.
    EXPECT_EQ(back.WandMask.Value(19, 39), 255);
    EXPECT_EQ(back.WandMask.Value(20, 0), 0);

    EXPECT_TRUE(WriteSelectionStream(TMontageSelection{}).isEmpty());
    // Reading empty bytes succeeds and clears the target, which still held the selection read
    // before.
    ASSERT_TRUE(ReadSelectionStream(QByteArray(), back));
    EXPECT_TRUE(back.Empty());
}

// Damages one valid stream in different places. The offsets follow its layout: 4 bytes of magic, 1
// byte, a 4-byte count, then 8 bytes per point, lowest byte first, and after them the mask.
TEST(MontageSelection, DamagedStreamsAreRefused)
{
    TMontageSelection s;
    s.AddPolygon(RectanglePolygon(QRect(0, 0, 10, 10)));
    s.WandMask = TSelectionMask(8, 8);
    const QByteArray good = WriteSelectionStream(s);
    QByteArray badMagic = good;
    badMagic[0] = 'X';
    QByteArray hugeCount = good;
    // Bytes 5 to 7 are the low bytes of the count, which turns from 4 into 0x00FFFFFF, over 16
    // million points.
    hugeCount[5] = char(0xFF);
    hugeCount[6] = char(0xFF);
    hugeCount[7] = char(0xFF);
    QByteArray lyingMaskSize = good;
    // The mask's width follows the points: claim a larger mask than the
    // block holds.
    const int maskW = 4 + 1 + 4 + 8 * 4;
    lyingMaskSize[maskW] = char(200);
    QByteArray farPoint = good;
    // Points start at byte 9, so this is the top byte of the first x, making it at least
    // 0x40000000.
    farPoint[9 + 3] = char(0x40);  // the first x past a billion
    const struct {
        const char* what;
        QByteArray stream;
    } cases[] = {
        {"truncated", good.left(good.size() - 5)},
        {"point far outside any picture", farPoint},
        {"bad magic", badMagic},
        {"huge point count", hugeCount},
        {"mask size not the block's", lyingMaskSize},
        {"garbage", QByteArray("not a selection at all")},
    };
    for (const auto& c : cases) {
        TMontageSelection back;
        QString error;
        EXPECT_FALSE(ReadSelectionStream(c.stream, back, &error)) << c.what;
        // A refused stream must leave no partly read points or mask behind.
        EXPECT_TRUE(back.Empty()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        TBitmap32 out;
        // The cut-out refuses the same stream too, rather than treating it as no selection.
        EXPECT_FALSE(CutOutFromStream(Filled(20, 20, clWhite32), c.stream, 1.0, 1, out)) << c.what;
    }
}

TEST(MontageSelection, RectangleGrownForTheFullSizeSource)
{
    // Drawn on a 1344 wide work copy, cut out of the 4000 wide source.
    TMontageSelection s;
    // The inclusive corner (771, 449) puts the outline's far edges at 772 and 450.
    s.AddPolygon(RectanglePolygon(QRect(QPoint(100, 50), QPoint(771, 449))));
    const QByteArray stream = WriteSelectionStream(s);
    const TBitmap32 full = Filled(4000, 1500, clWhite32);
    TBitmap32 out;
    ASSERT_TRUE(CutOutFromStream(full, stream, 4000.0 / 1344.0, 1, out));
    const double k = 4000.0 / 1344.0;
    // Each edge is rounded on its own: 2298 - 298 = 2000 wide and 1339 - 149 = 1190 high.
    EXPECT_EQ(out.Width(), std::lround(772 * k) - std::lround(100 * k));
    EXPECT_EQ(out.Height(), std::lround(450 * k) - std::lround(50 * k));
}

// Picks the disc on the half-size copy, cuts it at both sizes with the same stream, and compares
// the two shapes.
TEST(MontageSelection, WandPickedOnTheWorkCopyCutsTheSameRegionAtFullSize)
{
    // A full-size photo with an orange disc on a grey ground, and its
    // half-size work copy.
    TBitmap32 full = Filled(800, 600, Color32(120, 120, 120));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (std::hypot(x - 300.0, y - 280.0) < 150)
                full.SetPixel(x, y, Color32(240, 140, 20));
    TBitmap32 work = full;
    ASSERT_TRUE(ResizeBitmap32(&work, 400, 300, false, clWhite32));

    TMontageSelection s;
    // The disc's middle (300, 280), halved for the work copy.
    s.WandMask = MagicWandMask(work, QPoint(150, 140));
    const QByteArray stream = WriteSelectionStream(s);
    TBitmap32 small, big;
    ASSERT_TRUE(CutOutFromStream(work, stream, 1.0, 2, small));
    // Only the factor differs. The feather radius follows the picture's width, 1.6 at 400 and 3.2
    // at 800, so the soft border doubles along with the shape.
    ASSERT_TRUE(CutOutFromStream(full, stream, 2.0, 2, big));
    EXPECT_NEAR(big.Width(), 2 * small.Width(), 4);
    EXPECT_NEAR(big.Height(), 2 * small.Height(), 4);
    // The disc is 300 pixels across at full size; the 16 leave room for the soft rim and the
    // coarser mask.
    EXPECT_NEAR(big.Width(), 300, 16);

    // The large cut-out is shrunk to the small one's size so that their alpha can be compared
    // pixel by pixel.
    TBitmap32 down = big;
    ASSERT_TRUE(ResizeBitmap32(&down, small.Width(), small.Height(), false, clTransparent32));
    double diff = 0;
    for (int y = 0; y < small.Height(); ++y)
        for (int x = 0; x < small.Width(); ++x)
            diff += std::abs(int(AlphaComponent(down.Pixel(x, y))) - int(AlphaComponent(small.Pixel(x, y))));
    // The mean alpha difference on the 0 to 255 scale; single rim pixels may differ more as long
    // as the shape agrees.
    EXPECT_LT(diff / (small.Width() * small.Height()), 6.0);
}

// Unlike the cut-out, the preview keeps the full picture size and lowers only the alpha outside
// the selection.
TEST(MontageSelection, PreviewFadesWhatIsNotSelected)
{
    const TBitmap32 src = Filled(100, 80, Color32(10, 20, 30));
    const TBitmap32 p = CutOutPreview(src, Shape(RectanglePolygon(QRect(20, 20, 40, 30))), 1);
    ASSERT_EQ(p.Width(), 100);
    EXPECT_EQ(AlphaComponent(p.Pixel(5, 5)), 100);
    EXPECT_EQ(p.Pixel(30, 30), src.Pixel(30, 30));
    // The mask drops the alpha byte, so the faded pixel must still have its original colour.
    EXPECT_EQ(p.Pixel(5, 5) & 0xFFFFFFu, src.Pixel(5, 5) & 0xFFFFFFu);
}
