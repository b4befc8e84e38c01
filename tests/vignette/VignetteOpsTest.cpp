// The vignette's settings, rectangle, mask handling and pixels.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "corrections/vignette/VignetteOps.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "support/TestEnv.h"

namespace {

// Checks the vignette's arithmetic without a window: the settings' accessors, the rectangle, the
// opacity, the turn of the mask, the blend and the choice of mask file. Photo supplies a varied
// picture and Solid a flat one that serves as mask or photo, so expected pixels can be worked out
// by hand. GenerateVignette changes its bitmap in place, so the tests keep the source and work on
// a copy. The mask file tests use a temporary program folder, except the last, which reads the
// built program's own files.
TBitmap32 Photo(int W, int H)
{
    TBitmap32 b(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 3), uint8_t(y * 5), uint8_t(200 - (x + y) % 100)));
    return b;
}

// As a mask, 255 keeps the photo, 0 gives the darkened version and levels between blend the two.
TBitmap32 Solid(int W, int H, uint8_t g)
{
    TBitmap32 b(W, H);
    b.Clear(Color32(g, g, g));
    return b;
}

TEST(VignetteSettings, ReadAccessorsClampAndWriteBack)
{
    TVignetteSettings s;
    EXPECT_EQ(s.GetTransp(), 50);
    EXPECT_EQ(s.GetDepth(), 100);
    EXPECT_EQ(s.GetBlur(), 0);  // blur off
    EXPECT_FALSE(s.GetBlurUse());
    // Setters store what they are given; the limits apply on reading, which also corrects the
    // field. So -3 reads as 0 and 200 as 120.
    s.SetTransp(-3);
    s.SetDepth(200);
    s.SetMaskFormNum(9);
    EXPECT_EQ(s.FMaskFormNum, 9);  // stored as given
    EXPECT_EQ(s.GetTransp(), 0);
    EXPECT_EQ(s.GetDepth(), 120);
    EXPECT_EQ(s.GetMaskFormNum(), 5);
    EXPECT_EQ(s.FMaskFormNum, 5);  // written back once read
    s.SetBlurUse(true);
    // A blur of 0 reads as off although its use was switched on. The later 150 reads as on again
    // without another SetBlurUse call.
    s.SetBlur(0);
    EXPECT_FALSE(s.GetBlurUse());
    EXPECT_EQ(s.GetBlur(), 0);
    s.SetBlur(150);
    EXPECT_TRUE(s.GetBlurUse());
    EXPECT_EQ(s.GetBlur(), 100);
    s.SetBlurUse(false);
    s.SetBlur(150);
    EXPECT_EQ(s.GetBlur(), 0);
    EXPECT_EQ(s.FBlur, 150);  // untouched while the blur is off
}

TEST(VignetteOps, RegionOpacityAndTurn)
{
    struct {
        int W, H, depth, l, t, r, b;
    } cases[] = {{4000, 3000, 100, 0, 0, 4000, 3000},
                 {4000, 3000, 119, -380, -285, 4380, 3285},
                 {4, 4, 75, 0, 0, 4, 4},
                 {1, 1, 5, 0, 0, 1, 1}};
    // Depth is a percentage of the photo's size, with the difference split over two sides. At 119
    // the extra 19 % of 4000 is 760, so 380 go to the left and 380 to the right. For 4 x 4 at 75
    // the half pixel per side comes out as 0.
    for (const auto& c : cases) {
        const TVignetteRect r = VignetteRegion(c.W, c.H, c.depth);
        EXPECT_EQ(r.Left, c.l);
        EXPECT_EQ(r.Top, c.t);
        EXPECT_EQ(r.Right, c.r);
        EXPECT_EQ(r.Bottom, c.b);
    }
    // Percent becomes 0 to 255 with halves going to the even number: 127.5 gives 128, but 76.5
    // gives 76 and 178.5 gives 178.
    EXPECT_EQ(VignetteOpacity(50), 128);
    EXPECT_EQ(VignetteOpacity(30), 76);
    EXPECT_EQ(VignetteOpacity(70), 178);
    EXPECT_EQ(VignetteOpacity(100), 255);
    EXPECT_EQ(VignetteOpacity(0), 0);

    TBitmap32 mask(3, 2);
    mask.SetPixel(0, 0, Color32(1, 1, 1));
    TBitmap32 same = mask;
    // A wide mask over a photo exactly 1.2 times as high as wide stays as it is; one more row of
    // photo, 1201, turns it.
    RotateMaskIfNeed(same, 1000, 1200);
    EXPECT_EQ(same.Width(), 3);
    RotateMaskIfNeed(mask, 1000, 1201);
    ASSERT_EQ(mask.Width(), 2);
    EXPECT_EQ(mask.Pixel(1, 0), Color32(1, 1, 1));  // top row became the right column
}

TEST(VignetteOps, WhiteMaskOrNoDarkeningKeepThePhoto)
{
    const TBitmap32 photo = Photo(60, 40);
    TVignetteSettings white;
    TBitmap32 a = photo;
    GenerateVignette(a, white, Solid(8, 6, 255));
    EXPECT_EQ(a, photo);

    TVignetteSettings none;
    // Transp 100 means opacity 255, so the darkened version equals the photo and the mask no
    // longer matters.
    none.SetTransp(100);
    TBitmap32 b = photo;
    GenerateVignette(b, none, DrawVignetteMask(0, 80, 60));
    EXPECT_EQ(b, photo);
}

TEST(VignetteOps, BlackMaskGivesTheDarkenedPhoto)
{
    const TBitmap32 photo = Photo(50, 30);
    for (int transp : {0, 30, 50}) {
        TVignetteSettings s;
        s.SetTransp(transp);
        TBitmap32 out = photo;
        GenerateVignette(out, s, Solid(4, 4, 0));
        // Each component is scaled by o / 255 and rounded. With Transp 30, o is 76, and a
        // component of 150 becomes (11400 + 127) / 255 = 45.
        const int o = VignetteOpacity(transp);
        for (int y = 0; y < 30; y += 7)
            for (int x = 0; x < 50; x += 3) {
                const TColor32 p = photo.Pixel(x, y), q = out.Pixel(x, y);
                EXPECT_EQ(RedComponent(q), (RedComponent(p) * o + 127) / 255);
                EXPECT_EQ(BlueComponent(q), (BlueComponent(p) * o + 127) / 255);
            }
    }
    // Grey mask parts blend in proportion, and outside a small rectangle
    // the photo takes the darkened version even under a white mask.
    TVignetteSettings s;
    s.SetTransp(0);
    // On 40 x 40 a depth of 50 leaves a rectangle from 10 to 30, so (0, 0) lies outside it and
    // (20, 20) inside.
    s.SetDepth(50);
    TBitmap32 out = Solid(40, 40, 200);
    GenerateVignette(out, s, Solid(4, 4, 255));
    EXPECT_EQ(out.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(out.Pixel(20, 20), Color32(200, 200, 200));
    TBitmap32 grey = Solid(10, 10, 200);
    TVignetteSettings g;
    g.SetTransp(0);
    GenerateVignette(grey, g, Solid(2, 2, 128));
    EXPECT_NEAR(RedComponent(grey.Pixel(5, 5)), 200 * 128 / 255, 1);
}

TEST(VignetteOps, BlurFollowsTheWidthAndThreadsAgree)
{
    const TBitmap32 photo = Photo(200, 100);
    const TBitmap32 mask = DrawVignetteMask(1, 64, 48);
    TVignetteSettings s;
    s.SetBlurUse(true);
    s.SetBlur(50);
    s.SetTransp(0);
    // The same work on one thread and on three must agree to the pixel, so the split must not show
    // at the seams. The count is global and is set back to 0 afterwards so that later tests do not
    // inherit 3.
    qv::SetParallelThreadCount(1);
    TBitmap32 one = photo;
    GenerateVignette(one, s, mask);
    qv::SetParallelThreadCount(3);
    TBitmap32 three = photo;
    GenerateVignette(three, s, mask);
    qv::SetParallelThreadCount(0);
    EXPECT_EQ(one, three);
    // At a black corner the result is the darkened photo blurred, here black
    // (Transp 0), and where the mask is white the photo itself.
    EXPECT_EQ(one.Pixel(0, 0), Color32(0, 0, 0));
    EXPECT_EQ(one.Pixel(100, 50), photo.Pixel(100, 50));
    // A 1 x 1 photo works with every setting.
    TBitmap32 dot = Photo(1, 1);
    GenerateVignette(dot, s, mask);
    EXPECT_EQ(dot.Width(), 1);
}

TEST(VignetteOps, MaskFilesFallBack)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QLatin1Char('/');
    QDir().mkpath(VignetteMasksFolder(program));
    // Nothing there: the drawn ellipse.
    const TBitmap32 drawn = LoadVignetteMask(program, 3);
    EXPECT_FALSE(drawn.Empty());
    // Masks count from 0 but file names from 1, so mask 3 belongs to VignetteForm4. Without that
    // file the name falls back to the first mask, whether or not that one exists.
    EXPECT_EQ(GetVignetteFormMaskFileName(program, 3), VignetteMasksFolder(program) + "VignetteForm1.jpeg");
    // A good first mask and a damaged fourth one: the first is used.
    ASSERT_TRUE(SaveBitmap32ToFile(Solid(16, 12, 255), VignetteMasksFolder(program) + "VignetteForm1.jpeg"));
    QFile bad(VignetteMasksFolder(program) + "VignetteForm4.jpeg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\xFF\xD8\xFF\xE0 not a picture");
    bad.close();
    // The name lookup accepts the damaged file because it exists; the damage shows only on
    // loading, where the second fallback takes over.
    EXPECT_EQ(GetVignetteFormMaskFileName(program, 3), bad.fileName());
    const TBitmap32 used = LoadVignetteMask(program, 3);
    // The width tells which mask was used: 16 is the first file, 400 the drawn ellipse.
    EXPECT_EQ(used.Width(), 16);
    // Both damaged: the drawn ellipse again.
    QFile::remove(VignetteMasksFolder(program) + "VignetteForm1.jpeg");
    // QFile::copy does not overwrite, so the good first mask had to be removed before this.
    QFile::copy(bad.fileName(), VignetteMasksFolder(program) + "VignetteForm1.jpeg");
    EXPECT_EQ(LoadVignetteMask(program, 3).Width(), 400);
}

TEST(VignetteOps, GeneratedMasksAreThere)
{
    for (int i = 0; i < 6; ++i) {
        const QString path = VignetteMasksFolder(qvtest::BuiltProgramDir()) + VignetteMaskFileName(i);
        TBitmap32 mask;
        QString error;
        LoadPictureToBitmap32(&mask, path, 0, 0, false, false, error);
        EXPECT_TRUE(error.isEmpty()) << path.toStdString();
        EXPECT_FALSE(mask.Empty());
        TBitmap32 thumb;
        LoadPictureToBitmap32(&thumb, VignetteMasksFolder(qvtest::BuiltProgramDir()) + VignetteThumbFileName(i), 0, 0,
                              false, false, error);
        // The thumbnail load's error is not checked by itself; a failed load would show here as a
        // wrong size.
        EXPECT_EQ(thumb.Width(), 64);
        EXPECT_EQ(thumb.Height(), 48);
    }
}

}  // namespace
