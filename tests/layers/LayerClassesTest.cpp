/*
 * Checks picture layers and the flattening of a layer stack against pixels and rectangles worked
 * out by hand. The layer tests set a location, a file and options, call RepaintBitmap and then
 * read the bitmaps, location and crop it leaves. The painting tests compare FlattenLayers with
 * DrawnByHand, a plain nearest-pixel reference, on repeatable noise from Pattern. Others drive
 * selection frames, handles, hits and drags through a TLayerCollection. Layers register with the
 * collection as they are made; those created with a bare new are left for it to destroy.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <memory>

#include "platform/imagesuite/LayerFinishing.h"
#include "document/layers/ImageLayer.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "support/TestEnv.h"

namespace {

// Shared ground for the layer tests: the built program's directory, where the marker pictures are
// found, a temporary directory for test pictures and one collection.
class LayerClasses : public ::testing::Test {
protected:
    // ProgramDir is a global that one test below points elsewhere, so it is set again for each
    // test of this fixture.
    void SetUp() override { ProgramDir = qvtest::BuiltProgramDir(); }
    // A picture of four quadrants (red, green / blue, white) saved as PNG.
    QString QuadrantPicture(int w, int h)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        // PNG keeps the colours exactly, so tests can compare pixels with ==. The columns split at
        // w / 2 and the rows at h / 2.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, x < w / 2 ? (y < h / 2 ? 0xFFFF0000u : 0xFF0000FFu)
                                             : (y < h / 2 ? 0xFF00FF00u : 0xFFFFFFFFu));
        const QString path = dir.filePath(QStringLiteral("quad%1x%2.png").arg(w).arg(h));
        img.save(path);
        return path;
    }
    QTemporaryDir dir;
    // As a member it outlives the layers on a test's stack, which still refer to it while they are
    // being destroyed.
    TLayerCollection layers;
};

// The angle is reduced to its remainder by 360 with the sign kept: 450 becomes 90 and -450 becomes
// -90, while -359 stays as it is and is not turned into 1.
TEST_F(LayerClasses, AngleIsNormalised)
{
    TVqBitmapLayer layer(&layers);
    const struct { int in, out; } cases[] = {{450, 90}, {-450, -90}, {360, 0}, {-360, 0}, {359, 359}, {-359, -359},
                                              {720, 0}, {90, 90}};
    for (const auto& c : cases) {
        layer.SetAngle(c.in);
        EXPECT_EQ(layer.Angle(), c.out) << c.in;
    }
    layer.SetAngle(45);
    // Cleared by hand so that a second setting of the same angle can be seen to raise no change.
    // Old and current angle then agree, which leaves no turn to make.
    layer.AngleChanged = false;
    layer.SetAngle(45);
    EXPECT_FALSE(layer.AngleChanged);
    EXPECT_EQ(layer.OldAngle(), 45);
}

// The setters mirror the stored pixels themselves, without a repaint. The marked pixel of the 3 x
// 2 bitmap goes from (0, 0) to (2, 0) and then to (2, 1); mirroring again on a repeated true would
// send it back to column 0.
TEST_F(LayerClasses, FlipsMirrorTheBitmapAtOnce)
{
    TVqBitmapLayer layer(&layers);
    layer.Bitmap().SetSize(3, 2);
    layer.Bitmap().SetPixel(0, 0, 0xFF112233u);
    layer.SetFlipHoriz(true);
    EXPECT_EQ(layer.Bitmap().Pixel(2, 0), 0xFF112233u);
    layer.SetFlipHoriz(true);  // no change, no mirror
    EXPECT_EQ(layer.Bitmap().Pixel(2, 0), 0xFF112233u);
    layer.SetFlipVert(true);
    EXPECT_EQ(layer.Bitmap().Pixel(2, 1), 0xFF112233u);
}

// Kostil asks for one turn of the bitmap, and the repaint that carries it out clears it. If it
// stayed set, the second repaint would turn the bitmap back to 20 wide.
TEST_F(LayerClasses, KostilTurnsOnceAndRecentres)
{
    TVqBitmapLayer layer(&layers);
    layer.Bitmap().SetSize(20, 10);
    layer.Bitmap().Clear(clWhite32);
    layer.SetLocation({100, 100, 140, 120});  // shown at twice the size
    layer.Sx = layer.Sy = 2.0;
    layer.SetAngle(90);
    layer.Kostil = true;
    layer.RepaintBitmap(true);
    EXPECT_FALSE(layer.Kostil);
    EXPECT_EQ(layer.Bitmap().Width(), 10);
    EXPECT_EQ(layer.Bitmap().Height(), 20);
    // The centre (120, 110) stays put. The turned 10 x 20 bitmap at scale 2 takes 20 x 40, so the
    // frame runs from 110 to 130 across and from 90 to 130 down.
    EXPECT_EQ(layer.Location(), (TLayerRect{110, 90, 130, 130}));
    // Without the request nothing turns again.
    layer.RepaintBitmap(true);
    EXPECT_EQ(layer.Bitmap().Width(), 10);
}

TEST_F(LayerClasses, CropOfAQuarterIsEnlargedToThePictureResolution)
{
    TImageLayer layer(&layers);
    layer.ForPrint = true;
    layer.CalcCrop = false;
    layer.SetLocation({0, 0, 400, 200});
    layer.SetFileName(QuadrantPicture(400, 200));
    // Crop edges are fractions of the picture. Half of each side, 200 x 100 pixels, is taken here
    // and enlarged back to 400 x 200.
    layer.SetCropLocation({0.25, 0.25, 0.75, 0.75});
    layer.RepaintBitmap(true);
    ASSERT_TRUE(layer.LoadError().isEmpty()) << layer.LoadError().toStdString();
    const TBitmap32& s = layer.SourceBitmap();
    ASSERT_EQ(s.Width(), 400);
    ASSERT_EQ(s.Height(), 200);
    // R = (100, 50, 300, 150): the quadrant corner lands in the middle.
    EXPECT_EQ(s.Pixel(5, 5), 0xFFFF0000u);
    // The samples lie five pixels in from the corners, far from the middle lines where enlarging
    // may mix two quadrants.
    EXPECT_EQ(s.Pixel(394, 5), 0xFF00FF00u);
    EXPECT_EQ(s.Pixel(5, 194), 0xFF0000FFu);
    EXPECT_EQ(s.Pixel(394, 194), 0xFFFFFFFFu);
    EXPECT_EQ(layer.OldW, 400);
    EXPECT_EQ(layer.OldH, 200);

    // A pan far to the left stops with the crop's left edge on the picture's.
    layer.ShiftCropByX = 1000;
    layer.SetCropLocation({0.25, 0.25, 0.75, 0.75});
    layer.RepaintBitmap(true);
    // The crop starts 0.25 * 400 = 100 pixels from the picture's left edge, so 100 of the 1000
    // asked for can be used. The total records the shift made, not the one requested.
    EXPECT_DOUBLE_EQ(layer.TotalShiftCropByX, 100.0);
    EXPECT_EQ(layer.SourceBitmap().Pixel(5, 5), 0xFFFF0000u);
}

TEST_F(LayerClasses, ZeroSizedCropKeepsOnePixel)
{
    TImageLayer layer(&layers);
    layer.ForPrint = true;
    layer.CalcCrop = false;
    layer.SetLocation({0, 0, 40, 20});
    layer.SetFileName(QuadrantPicture(40, 20));
    // Left equals right and top equals bottom, so the crop has no area. The source must still hold
    // something to draw.
    layer.SetCropLocation({0.5, 0.5, 0.5, 0.5});
    layer.RepaintBitmap(true);
    EXPECT_FALSE(layer.SourceBitmap().Empty());
    layer.SetCropLocation({1.5, -3, 2, -1});  // outside: clamped, never read outside
    layer.RepaintBitmap(true);
    EXPECT_FALSE(layer.SourceBitmap().Empty());
}

// Follows a quarter turn through a repaint that loads the file and one that does not. The second
// starts from a source already turned, so turning it again has to be avoided.
TEST_F(LayerClasses, QuarterTurnAndRepaintWithoutReloadTurnsOnce)
{
    TImageLayer layer(&layers);
    layer.ForPrint = true;
    layer.SetLocation({0, 0, 40, 20});
    layer.SetFileName(QuadrantPicture(40, 20));
    layer.SetAngle(90);
    layer.RepaintBitmap(true);
    // Counter-clockwise: the top-right quadrant (green) comes to the top-left.
    ASSERT_EQ(layer.SourceBitmap().Width(), 20);
    ASSERT_EQ(layer.SourceBitmap().Height(), 40);
    EXPECT_EQ(layer.SourceBitmap().Pixel(1, 1), 0xFF00FF00u);
    const TBitmap32 once = layer.SourceBitmap();
    // A second turn would give a 40 x 20 source here, and the comparison with the copy would fail.
    layer.RepaintBitmap(false);
    EXPECT_EQ(layer.SourceBitmap(), once);
    // The frame turned a quarter about its centre with the angle change.
    EXPECT_NEAR(layer.Location().Width(), 20, 1e-9);
    EXPECT_NEAR(layer.Location().Height(), 40, 1e-9);
    // A further half turn keeps the frame's shape.
    layer.SetAngle(-90);
    layer.RepaintBitmap(true);
    EXPECT_NEAR(layer.Location().Width(), 20, 1e-9);
    EXPECT_NEAR(layer.Location().Height(), 40, 1e-9);
    EXPECT_EQ(layer.SourceBitmap().Pixel(1, 1), 0xFF0000FFu);  // clockwise now: bottom-left comes up
}

// A failed load is reported as text in LoadError, and the layer still gets a bitmap, so painting
// has something to work with.
TEST_F(LayerClasses, MissingPictureGivesSmallBlackSourceAndNamesTheFile)
{
    TImageLayer layer(&layers);
    layer.SetLocation({0, 0, 50, 50});
    layer.SetFileName(dir.filePath(QStringLiteral("absent.png")));
    layer.RepaintBitmap(true);
    EXPECT_TRUE(layer.LoadError().contains(QStringLiteral("absent.png")));
    ASSERT_EQ(layer.SourceBitmap().Width(), 5);
    EXPECT_EQ(layer.SourceBitmap().Pixel(2, 2), clBlack32);
}

TEST_F(LayerClasses, FinishingStepsInOrder)
{
    const QString file = QuadrantPicture(200, 100);
    // Gives a new layer from the same file for each step. The finishing steps enlarge the bitmap
    // and the location, so reusing one layer would carry the margins of one step into the next.
    auto fresh = [&] {
        auto layer = std::make_unique<TImageLayer>(&layers);
        layer->ForPrint = true;
        layer->CalcCrop = false;
        layer->SetLocation({0, 0, 200, 100});
        layer->SetFileName(file);
        return layer;
    };
    // Mask: black on the left half takes the alpha away there.
    auto masked = fresh();
    // Two mask pixels are stretched over the 200-pixel width. Columns 10 and 190 are checked
    // because they lie well away from the boundary at 100.
    masked->MaskBitmap.SetSize(2, 1);
    masked->MaskBitmap.SetPixel(0, 0, clBlack32);
    masked->MaskBitmap.SetPixel(1, 0, clWhite32);
    masked->MaskEnabled = true;
    masked->RepaintBitmap(true);
    EXPECT_EQ(AlphaComponent(masked->Bitmap().Pixel(10, 10)), 0);
    EXPECT_EQ(AlphaComponent(masked->Bitmap().Pixel(190, 10)), 255);

    // Outline 10 % of the mean side (150): a 15-pixel margin.
    auto outlined = fresh();
    outlined->ContureEnabled = true;
    outlined->ContureSize = 10;
    outlined->ContureColor = 0xFF808080u;
    outlined->RepaintBitmap(true);
    // The mean side is (200 + 100) / 2 = 150, so the margin is 15 on each side: 200 + 30 and 100 +
    // 30. Pixel (20, 20) is then the picture's own (5, 5), in the red quadrant.
    EXPECT_EQ(outlined->Bitmap().Width(), 230);
    EXPECT_EQ(outlined->Bitmap().Height(), 130);
    EXPECT_EQ(outlined->Bitmap().Pixel(3, 3), 0xFF808080u);
    EXPECT_EQ(outlined->Bitmap().Pixel(20, 20), 0xFFFF0000u);

    // Shadow: offset round(0.017 * 100) = 2, radius round(0.8) = 1.
    auto shadowed = fresh();
    shadowed->ShadowEnabled = true;
    shadowed->RepaintBitmap(true);
    // The bitmap grows by offset plus radius, 2 + 1 = 3, to the right and below. The picture stays
    // at the top-left corner, and (201, 101) lies outside it, in the shadow.
    EXPECT_EQ(shadowed->Bitmap().Width(), 200 + 3);
    EXPECT_EQ(shadowed->Bitmap().Pixel(0, 0), 0xFFFF0000u);
    EXPECT_GT(AlphaComponent(shadowed->Bitmap().Pixel(201, 101)), 0);
    EXPECT_EQ(RedComponent(shadowed->Bitmap().Pixel(201, 101)), 0);
    // The layer keeps its size on screen per source pixel (Sx, Sy stay 1).
    EXPECT_NEAR(shadowed->Location().Width(), 203, 1e-9);

    // Border 5 % of the mean side: round(7.5) = 8 pixels; the pattern's top
    // row faces outward on all four sides.
    auto bordered = fresh();
    bordered->BorderBitmap.SetSize(4, 4);
    bordered->BorderBitmap.Clear(0xFF0000FFu);
    bordered->BorderBitmap.FillRect(0, 0, 4, 1, 0xFFFF0000u);
    bordered->BorderEnabled = true;
    bordered->RepaintBitmap(true);
    const TBitmap32& bb = bordered->Bitmap();
    ASSERT_EQ(bb.Width(), 216);
    ASSERT_EQ(bb.Height(), 116);
    // Points on the four outer edges and in two corners. A strip copied without being turned for
    // its side would show blue on some of them.
    for (const auto& [x, y] : {std::pair{100, 0}, {100, 115}, {0, 50}, {215, 50}, {0, 0}, {215, 115}})
        EXPECT_EQ(bb.Pixel(x, y), 0xFFFF0000u) << x << "," << y;
    // Row 6 is still inside the 8-pixel border but away from the outer edge, so it shows the
    // pattern's blue part.
    EXPECT_EQ(bb.Pixel(100, 6), 0xFF0000FFu);
    EXPECT_EQ(bb.Pixel(8, 8), 0xFFFF0000u);  // the picture's own top-left (red quadrant)

    // Saturation -100 greys every pixel.
    auto grey = fresh();
    grey->Saturation = -100;
    grey->RepaintBitmap(true);
    // The pixel comes from the red quadrant, where the channels start at 255, 0 and 0. Equal
    // channels show that the colour is gone.
    const TColor32 c = grey->Bitmap().Pixel(10, 10);
    EXPECT_EQ(RedComponent(c), GreenComponent(c));
    EXPECT_EQ(GreenComponent(c), BlueComponent(c));
}

TEST(LayerFinishing, ShadowAndBorderEdgeCases)
{
    TBitmap32 bmp(30, 20);
    bmp.Clear(clWhite32);
    const TBitmap32 before = bmp;
    // With 0 for the third argument the bitmap keeps both its size and its pixels, although the
    // fourth is 5. The border below does the same when its pattern is empty.
    AddSoftShadow32(bmp, clBlack32, 0, 5);
    EXPECT_EQ(bmp, before);
    AddPictureBorder32(bmp, TBitmap32(), 10);
    EXPECT_EQ(bmp, before);
    // A border leaves no transparent pixel in the margin, corners included.
    TBitmap32 pattern(4, 4);
    pattern.Clear(0xFF336699u);
    AddPictureBorder32(bmp, pattern, 20);
    const int a = 5;  // 20 % of 25
    ASSERT_EQ(bmp.Width(), 30 + 2 * a);
    // Looks at the whole bitmap, as gaps between the border's strips would be likeliest at the
    // corners, where two of them meet.
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            ASSERT_EQ(AlphaComponent(bmp.Pixel(x, y)), 255) << x << "," << y;
}

TEST_F(LayerClasses, CalcAutoCropKeepsWholePictureForEmptyLocation)
{
    TImageLayer layer(&layers);
    // The crop is worked out from these original sizes. No file is loaded here, so they are filled
    // in by hand.
    layer.OldOriginalW = 400;
    layer.OldOriginalH = 200;
    // Left and right are both 10, so the frame has no width and no usable proportions. The crop
    // then covers the whole picture.
    layer.SetLocation({10, 10, 10, 60});
    layer.CalcAutoCrop(false);
    EXPECT_EQ(layer.CropLocation(), (TLayerRect{0, 0, 1, 1}));
    // A square frame on a 400 x 200 picture takes the full height and 200 of the 400 columns,
    // centred: 100 / 400 = 0.25 to 300 / 400 = 0.75.
    layer.SetLocation({0, 0, 100, 100});
    layer.CalcAutoCrop(false);
    EXPECT_NEAR(layer.CropLocation().Left, 0.25, 1e-9);
    EXPECT_NEAR(layer.CropLocation().Right, 0.75, 1e-9);
}

// ---- painting and flattening ----------------------------------------------------------

TBitmap32 Pattern(int w, int h, uint32_t seed, bool translucent)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps round by definition, so a seed gives the same pixels on
            // each run and platform.
            seed = seed * 1664525u + 1013904223u;
            const uint8_t a = translucent ? uint8_t(seed >> 24) : 255;
            b.SetPixel(x, y, (TColor32(a) << 24) | (seed & 0xFFFFFFu));
        }
    return b;
}

// The layers drawn over the picture pixel by pixel: nearest source pixel,
// blended ones through BlendOver.
TBitmap32 DrawnByHand(const TBitmap32& picture, std::initializer_list<const TBitmapLayer*> drawn)
{
    TBitmap32 hand = picture;
    // The list's order is the stacking order: a later layer blends over what the earlier ones
    // left. Visibility is not looked at here, so callers leave hidden layers out.
    for (const TBitmapLayer* l : drawn) {
        const TLayerRect r = l->Location();
        const TBitmap32& s = l->Bitmap();
        for (int y = 0; y < hand.Height(); ++y)
            for (int x = 0; x < hand.Width(); ++x) {
                // A pixel belongs to the layer if its centre does, with the left and top edges
                // included and the right and bottom ones not. For a layer from 5.3 to 25.3, column
                // 5 (centre 5.5) is in and column 25 (25.5) is out, which makes 20 columns.
                if (x + 0.5 < r.Left || x + 0.5 >= r.Right || y + 0.5 < r.Top || y + 0.5 >= r.Bottom)
                    continue;
                // For a 10-pixel source on that layer, column 5 gives 0.2 * 10 / 20 = 0.1, source
                // pixel 0, and column 24 gives 19.2 * 10 / 20 = 9.6, source pixel 9. The centre
                // rule above keeps the index within the source.
                const int sx = int((x + 0.5 - r.Left) * s.Width() / r.Width());
                const int sy = int((y + 0.5 - r.Top) * s.Height() / r.Height());
                const TColor32 c = s.Pixel(sx, sy);
                hand.SetPixel(x, y, s.DrawMode() == TDrawMode::dmBlend ? BlendOver(c, hand.Pixel(x, y), s.MasterAlpha()) : c);
            }
    }
    return hand;
}

// A translucent layer (200, 100, 40) flattened onto a photo of (20, 60, 240),
// worked out by hand: weight w = Round(alpha * master / 255), each channel
// Round((C * w + P * (255 - w)) / 255), the result opaque.
TEST(LayerPainting, TranslucentLayerOverThePhotoByHand)
{
    TBitmap32 picture(5, 1);
    picture.Clear(Color32(20, 60, 240));
    // One alpha per column. At master 255, alpha 128 gives red (200 * 128 + 20 * 127) / 255 =
    // 110.4, so 110; at master 200, alpha 64 gives the weight 64 * 200 / 255 = 50.2, so 50.
    const uint8_t alphas[5] = {0, 64, 128, 255, 128};
    struct Case {
        uint8_t master;
        TColor32 expected[5];
    } cases[] = {
        // w 0, 64, 128, 255, 128
        {255, {Color32(20, 60, 240), Color32(65, 70, 190), Color32(110, 80, 140), Color32(200, 100, 40),
               Color32(110, 80, 140)}},
        // w 0, 50, 100, 200, 100: (200 * 200 + 20 * 55) / 255 = 161.7
        {200, {Color32(20, 60, 240), Color32(55, 68, 201), Color32(91, 76, 162), Color32(161, 91, 83),
               Color32(91, 76, 162)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.master));
        TLayerCollection layers;
        auto* l = new TBitmapLayer(&layers);
        l->Bitmap().SetSize(5, 1);
        for (int x = 0; x < 5; ++x)
            l->Bitmap().SetPixel(x, 0, Color32(200, 100, 40, alphas[x]));
        l->Bitmap().SetDrawMode(TDrawMode::dmBlend);
        l->Bitmap().SetMasterAlpha(c.master);
        l->SetLocation({0, 0, 5, 1});
        TBitmap32 flat;
        FlattenLayers(picture, layers, flat);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(flat.Pixel(x, 0), c.expected[x]) << "alpha " << int(alphas[x]);
    }
}

// Two visible layers and a hidden one over a noisy picture. The noise makes a sampling error of
// one pixel or a wrong stacking order show up as a difference.
TEST(LayerPainting, FlattenEqualsDrawingByHand)
{
    const TBitmap32 picture = Pattern(64, 48, 7, false);
    TLayerCollection layers;
    auto* a = new TBitmapLayer(&layers);
    a->Bitmap() = Pattern(10, 8, 11, true);
    a->Bitmap().SetDrawMode(TDrawMode::dmBlend);
    a->Bitmap().SetMasterAlpha(200);
    a->SetLocation({5.3, 4.6, 25.3, 20.6});  // twice the size, off the grid
    auto* b = new TBitmapLayer(&layers);
    b->Bitmap() = Pattern(16, 16, 13, false);
    // Two columns (64 and 65) and eight rows (48 to 55) fall outside the 64 x 48 picture and have
    // to be cut off.
    b->SetLocation({50, 40, 66, 56});  // partly outside
    auto* hidden = new TBitmapLayer(&layers);
    hidden->Bitmap() = Pattern(4, 4, 17, false);
    // The hidden layer is opaque and covers the whole picture, so drawing it by mistake would
    // replace everything below it.
    hidden->SetLocation({0, 0, 64, 48});
    hidden->SetVisible(false);

    TBitmap32 flat;
    FlattenLayers(picture, layers, flat);

    EXPECT_EQ(flat, DrawnByHand(picture, {a, b}));
}

// Layers of clear, solid and translucent runs (a calendar's or a text's
// layer), drawn at their own size and enlarged, fully and partly opaque.
TEST(LayerPainting, ClearAndSolidRunsBlendAsDrawingByHand)
{
    const TBitmap32 picture = Pattern(83, 21, 9, false);
    TBitmap32 runs = Pattern(77, 19, 23, true);
    for (int y = 0; y < runs.Height(); ++y)
        for (int x = 0; x < runs.Width(); ++x) {
            // In row 0 the runs are 5 wide: columns 0 to 4 are cleared, 5 to 9 made solid and 10
            // to 14 keep their own alpha. Adding y changes which kind a row starts with.
            const int kind = (x / (5 + y % 11) + y) % 3;  // runs of 5 to 15 pixels
            const TColor32 c = runs.Pixel(x, y);
            if (kind < 2)
                runs.SetPixel(x, y, (c & 0xFFFFFFu) | (kind == 0 ? 0u : 0xFF000000u));
        }
    // A master alpha of 200 makes even the solid runs translucent. The first place is the bitmap's
    // own 77 x 19; the second is about twice that, off the pixel grid, and runs past all four
    // sides of the picture.
    for (const uint8_t master : {uint8_t(255), uint8_t(200)})
        for (const TLayerRect where : {TLayerRect{3, 1, 80, 20}, TLayerRect{-20.5, 0.25, 134, 38.25}}) {
            TLayerCollection layers;
            auto* l = new TBitmapLayer(&layers);
            l->Bitmap() = runs;
            l->Bitmap().SetDrawMode(TDrawMode::dmBlend);
            l->Bitmap().SetMasterAlpha(master);
            l->SetLocation(where);
            TBitmap32 flat;
            FlattenLayers(picture, layers, flat);
            EXPECT_EQ(flat, DrawnByHand(picture, {l})) << int(master) << " at " << where.Left;
        }
}

TEST(LayerPainting, FlattenIsTheSameOnOneThread)
{
    const TBitmap32 picture = Pattern(300, 257, 3, false);
    TLayerCollection layers;
    auto* l = new TBitmapLayer(&layers);
    l->Bitmap() = Pattern(37, 29, 5, true);
    l->Bitmap().SetDrawMode(TDrawMode::dmBlend);
    // Smooth sampling is not what DrawnByHand does, so this test compares two runs of
    // FlattenLayers with each other. The result must not depend on how the work is divided between
    // threads.
    l->Smooth = true;
    l->SetLocation({-10.5, 3.25, 280.75, 250});
    TBitmap32 many, one;
    FlattenLayers(picture, layers, many);
    const int threads = qv::ParallelThreadCount();
    qv::SetParallelThreadCount(1);
    FlattenLayers(picture, layers, one);
    // The thread count is shared by the whole program, so it is put back for the tests that
    // follow. A count that was 1 before is handed back as 0.
    qv::SetParallelThreadCount(threads == 1 ? 0 : threads);
    EXPECT_EQ(many, one);
}

TEST_F(LayerClasses, SelectedLayerShowsFrameAndCornerMarkers)
{
    TVqBitmapLayer layer(&layers);
    ASSERT_FALSE(layer.Marker().Empty()) << "Data/Marker2.png from the data generator";
    layer.Bitmap().SetSize(20, 20);
    layer.Bitmap().Clear(0xFF102030u);
    layer.SetLocation({10, 10, 30, 30});
    layer.SetSelected(true);
    TBitmap32 buffer(40, 40);
    buffer.Clear(0xFF777777u);
    layers.PaintTo(buffer, TLayerMapping{});
    const TBitmap32& m = layer.Marker();
    // The marker is centred on the frame's corner, so its middle pixel falls on (10, 10) and is
    // blended over the layer's own colour there.
    EXPECT_EQ(buffer.Pixel(10, 10), BlendOver(m.Pixel(m.Width() / 2, m.Height() / 2), 0xFF102030u));
    // The stipple along the top edge: white, white, black, black from the corner.
    EXPECT_EQ(buffer.Pixel(19, 10), clWhite32);
    EXPECT_EQ(buffer.Pixel(20, 10), clBlack32);
}

TEST_F(LayerClasses, RubberbandLetsPressesThroughTransparentChildPixels)
{
    auto* child = new TVqBitmapLayer(&layers);
    child->Bitmap().SetSize(10, 10);
    child->Bitmap().Clear(clWhite32);
    // The 10 x 10 child is shown ten times as large, so column 20 on screen is its column 2,
    // transparent, and column 60 is its column 6, opaque.
    child->Bitmap().FillRect(0, 0, 5, 10, 0);  // left half transparent
    child->SetLocation({0, 0, 100, 100});
    auto* between = new TVqBitmapLayer(&layers);
    between->Bitmap().SetSize(1, 1);
    between->Bitmap().Clear(clWhite32);
    between->SetLocation({70, 70, 90, 90});
    auto* rb = new TVqRubberbandLayer(&layers);
    rb->SetChildLayer(child);
    rb->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    const TLayerMapping identity;
    TBitmap32 buffer(100, 100);
    layers.PaintTo(buffer, identity);
    EXPECT_FALSE(rb->HitTest(20, 50));   // transparent child pixel
    EXPECT_TRUE(rb->HitTest(60, 50));    // opaque child pixel
    EXPECT_FALSE(rb->HitTest(80, 80));   // a layer stacked between
    // The child is transparent here as well. The handle at the corner takes the press all the
    // same, so the frame can still be resized.
    EXPECT_TRUE(rb->HitTest(0, 0));      // a handle
    EXPECT_EQ(layers.FindLayerAt(80, 80), between);
    // With this set, the same transparent pixel that was let through above now counts as a hit.
    rb->UntilInheritedOnly = true;
    EXPECT_TRUE(rb->HitTest(20, 50));
}

TEST_F(LayerClasses, RubberbandDragMovesAndResizesTheChildThroughTheHandler)
{
    auto* child = new TPositionedLayer(&layers);
    child->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
    child->SetLocation({10, 10, 50, 40});
    auto* rb = new TRubberbandLayer(&layers);
    rb->SetChildLayer(child);
    int calls = 0;
    // The handler gets the rectangle from before the drag and the proposed one, which it may
    // change before the child takes it. The move by -30 proposes a left edge of -20; it is held at
    // 0 and the right edge becomes 0 + 40, so the width is kept.
    rb->OnResizing = [&](TRubberbandLayer*, const TLayerRect& old, TLayerRect& r, TDragState s, Qt::KeyboardModifiers) {
        ++calls;
        EXPECT_EQ(old, (TLayerRect{10, 10, 50, 40}));
        if (s == TDragState::Move)
            r.Left = std::max(r.Left, 0.0), r.Right = r.Left + old.Width();
    };
    const TLayerMapping m{2.0, 0, 0};  // zoomed in twice
    ASSERT_EQ(layers.MouseDown(Qt::LeftButton, {}, QPointF(30, 25), m), rb);
    layers.MouseMove({}, QPointF(0, 25), m);
    layers.MouseUp(Qt::LeftButton, QPointF(0, 25));
    EXPECT_EQ(child->Location(), (TLayerRect{0, 10, 40, 40}));
    // One mouse move makes one call. Neither the press nor the release calls the handler.
    EXPECT_EQ(calls, 1);
    // The bottom-right handle, within its square on screen.
    rb->OnResizing = nullptr;
    // Points are given in the picture's coordinates whatever the zoom. The child's corner is at
    // (40, 40), so (40.5, 40.5) is still on the handle.
    ASSERT_EQ(rb->GetDragState(QPointF(40.5, 40.5), m), TDragState::SizeBR);
    layers.MouseDown(Qt::LeftButton, {}, QPointF(40, 40), m);
    layers.MouseMove({}, QPointF(60, 50), m);
    layers.MouseUp(Qt::LeftButton, QPointF(60, 50));
    // The drag moves the corner by (20, 10), from (40, 40) to (60, 50), and the opposite corner
    // stays where it was.
    EXPECT_EQ(child->Location(), (TLayerRect{0, 10, 60, 50}));
}

TEST_F(LayerClasses, MissingMarkersFallBackToSquareHandles)
{
    QTemporaryDir empty;
    // Switched before the layer is made, so that its markers are looked for in an empty directory.
    ProgramDir = empty.path();
    auto* child = new TPositionedLayer(&layers);
    child->SetLocation({10, 10, 30, 30});
    auto* rb = new TVqRubberbandLayer(&layers);
    EXPECT_TRUE(rb->Marker().Empty());
    rb->SetChildLayer(child);
    TBitmap32 buffer(40, 40);
    buffer.Clear(0xFF777777u);
    layers.PaintTo(buffer, TLayerMapping{});
    // The square reaches HandleSize pixels to either side of the corner: its outline has the frame
    // colour and its middle the fill colour.
    EXPECT_EQ(buffer.Pixel(10 - rb->HandleSize, 10), rb->HandleFrame);
    EXPECT_EQ(buffer.Pixel(10, 10), rb->HandleFill);
    // Restored here because tests outside this fixture do not run its SetUp and would keep the
    // empty directory.
    ProgramDir = qvtest::BuiltProgramDir();
}

TEST_F(LayerClasses, CopyFromTakesTheOptionsButNotTheLocation)
{
    TImageLayer from(&layers);
    from.ForPrint = true;
    from.SetLocation({0, 0, 40, 20});
    from.SetFileName(QuadrantPicture(40, 20));
    from.Brightness = 10;
    from.ContureEnabled = true;
    from.SetAngle(180);
    from.RepaintBitmap(true);
    // Set after the repaint, so the finished bitmap is mirrored on the spot. The copy takes over
    // both the flag and the mirrored pixels and must not mirror them a second time.
    from.SetFlipHoriz(true);
    TImageLayer to(&layers);
    to.ForPrint = true;
    to.SetLocation({100, 100, 140, 120});
    to.CopyFrom(&from, false);
    EXPECT_EQ(to.FileName(), from.FileName());
    EXPECT_EQ(to.Brightness, 10);
    EXPECT_TRUE(to.ContureEnabled);
    EXPECT_EQ(to.Angle(), 180);
    // Old and current angle agree in the copy, so it has no turn left to make on pixels that are
    // already turned.
    EXPECT_EQ(to.OldAngle(), 180);
    EXPECT_TRUE(to.FlipHoriz());
    // The centre is still that of the target's own frame, (100 + 140) / 2 = 120, and not the
    // source's 20.
    EXPECT_NEAR((to.Location().Left + to.Location().Right) / 2, 120, 1e-9);
    EXPECT_EQ(to.Bitmap(), from.Bitmap());
}

TEST(LayerCollection, DeletingALayerClearsReferences)
{
    // Declared before the collection: its destructor removes the rest of
    // the layers and reports each to the callback.
    TCustomLayer* removed = nullptr;
    TLayerCollection layers;
    auto* child = new TPositionedLayer(&layers);
    auto* rb = new TRubberbandLayer(&layers);
    // The frame layer holds a plain pointer to its child, so the collection has to clear it when
    // the child is deleted.
    rb->SetChildLayer(child);
    layers.OnLayerRemoved = [&](TCustomLayer* l) { removed = l; };
    layers.Delete(child);
    EXPECT_EQ(rb->ChildLayer(), nullptr);
    EXPECT_EQ(removed, child);
    EXPECT_EQ(layers.Count(), 1);
    // With one layer left, position 5 is past the end. The move is limited to the positions there
    // are, and the layer stays at 0.
    layers.Move(0, 5);
    EXPECT_EQ(layers.IndexOf(rb), 0);
}

}  // namespace
