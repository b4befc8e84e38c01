#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

#include "compositions/compos3d/Compos3dOps.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/parallel/ParallelFor.h"
#include "support/TestEnv.h"

namespace {

TBitmap32 Photo(int w, int h, int seed = 0)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 3 + seed), uint8_t(y * 5), uint8_t((x ^ y) + seed)));
    return b;
}

double MeanLuma(const TBitmap32& b, int y0 = 0, int y1 = -1)
{
    if (y1 < 0)
        y1 = b.Height();
    double s = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.Pixel(x, y);
            s += RedComponent(c) + GreenComponent(c) + BlueComponent(c);
        }
    return s / (3.0 * b.Width() * (y1 - y0));
}

QString ProgramFile(const char* name) { return qvtest::BuiltProgramDir() + QLatin1Char('/') + QLatin1String(name); }

TComposition3DFiles ProgramFiles()
{
    return {ProgramFile("Data/Special/Mask01.jpg"), ProgramFile("Masks/M11.jpg")};
}

}  // namespace

// The corner table: fractions of w for several vertical offsets, of h for
// others; numbers outside 0..7 leave the corners unset.
TEST(ProjectiveOps, PresetCornerTable)
{
    const double w = 1000, h = 600;
    struct Row {
        int preset;
        double c[8];
    };
    const Row rows[] = {
        {0, {150, 100, 850, 100, 970, 500, 30, 500}},
        {1, {30, 100, 970, 100, 850, 500, 150, 500}},
        {2, {30, 30, 970, 90, 970, 570, 30, 510}},
        {3, {60, 30, 940, 90, 940, 510, 60, 570}},
        {4, {60, 90, 940, 30, 940, 510, 60, 570}},
        {5, {200, 90, 800, 0, 1000, 600, 0, 510}},
        {6, {250, 90, 1000, 0, 1000, 600, 250, 510}},
        {7, {12, 12, 988, 60, 700, 588, 150, 450}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.preset);
        TQuadCorners c;
        ASSERT_TRUE(PerspectivePresetCorners(r.preset, w, h, c));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c[i].x(), r.c[2 * i], 1e-9);
            EXPECT_NEAR(c[i].y(), r.c[2 * i + 1], 1e-9);
        }
    }
    TQuadCorners untouched{QPointF(1, 2), QPointF(3, 4), QPointF(5, 6), QPointF(7, 8)};
    EXPECT_FALSE(PerspectivePresetCorners(8, w, h, untouched));
    EXPECT_FALSE(PerspectivePresetCorners(-1, w, h, untouched));
    EXPECT_EQ(untouched[3], QPointF(7, 8));
}

// The warp puts the source's corners on the target corners and leaves the
// outside alone; the identity quadrilateral copies the picture.
TEST(ProjectiveOps, WarpMapsCornersAndKeepsTheOutside)
{
    const TBitmap32 src = Photo(40, 30);
    TBitmap32 same(40, 30);
    same.Clear(0x00FFFFFFu);
    ProjectiveWarp(src, same, {QPointF(0, 0), QPointF(40, 0), QPointF(40, 30), QPointF(0, 30)});
    EXPECT_TRUE(same == src);

    TBitmap32 quarter(src);
    quarter.Clear(0xFF00FF00u);
    TBitmap32 marked = Photo(40, 30);
    marked.FillRect(0, 0, 4, 4, clWhite32);
    marked.FillRect(36, 26, 40, 30, clBlack32);
    // the picture shrunk into the top-left quarter
    ProjectiveWarp(marked, quarter, {QPointF(0, 0), QPointF(20, 0), QPointF(20, 15), QPointF(0, 15)});
    EXPECT_EQ(quarter.Pixel(0, 0), clWhite32);
    EXPECT_EQ(quarter.Pixel(19, 14), clBlack32);
    EXPECT_EQ(quarter.Pixel(25, 5), 0xFF00FF00u);
    EXPECT_EQ(quarter.Pixel(5, 20), 0xFF00FF00u);

    // a degenerate quadrilateral draws nothing
    TBitmap32 flat(40, 30);
    flat.Clear(clWhite32);
    ProjectiveWarp(src, flat, {QPointF(0, 0), QPointF(10, 0), QPointF(20, 0), QPointF(30, 0)});
    EXPECT_EQ(flat.Pixel(5, 0), clWhite32);
}

// One thread or many: the same bits.
TEST(ProjectiveOps, WarpIsTheSameOnAnyThreadCount)
{
    const TBitmap32 src = Photo(301, 207, 3);
    TQuadCorners c;
    PerspectivePresetCorners(7, 301, 207, c);
    TBitmap32 ref;
    for (int threads : {1, 3, 8}) {
        qv::SetParallelThreadCount(threads);
        TBitmap32 s = src;
        s.SetDrawMode(TDrawMode::dmBlend);
        MakeBorderTransparent(s);
        TBitmap32 out(301, 207);
        out.Clear(0x00FFFFFFu);
        ProjectiveWarp(s, out, c);
        if (ref.Empty()) {
            ref = out;
        } else {
            EXPECT_TRUE(out == ref) << threads;
        }
    }
    qv::SetParallelThreadCount(0);
}

// The glow adds 30 % of the width on both axes; the photo sits at
// round(0.15 w); the mask gives the alpha.
TEST(ProjectiveOps, GlowAddsThirtyPercentOfTheWidthBothWays)
{
    for (const auto& [w, h] : {std::pair{200, 100}, {101, 250}, {7, 3}}) {
        SCOPED_TRACE(w);
        TBitmap32 pic = Photo(w, h);
        TBitmap32 mask(10, 10);
        mask.Clear(Color32(128, 128, 128));
        AddGlow(pic, mask);
        const int m = int(std::nearbyint(0.15 * w));
        EXPECT_EQ(pic.Width(), w + int(std::nearbyint(0.3 * w)));
        EXPECT_EQ(pic.Height(), h + 2 * m);
        EXPECT_EQ(pic.Pixel(m, m) & 0x00FFFFFFu, Photo(w, h).Pixel(0, 0) & 0x00FFFFFFu);
        EXPECT_EQ(AlphaComponent(pic.Pixel(m, m)), 128);
        if (m > 0) {
            EXPECT_EQ(pic.Pixel(0, 0), 0x80FFFFFFu);
        }
    }
}

// d = round(0.0233 w), b = round(0.0467 w); the picture grows by b and a
// black shadow shows past the photo's lower right, not at the top left.
TEST(ProjectiveOps, ShadowSizesAndPlace)
{
    EXPECT_EQ(CompositionShadowSizes(300).Offset, 7);
    EXPECT_EQ(CompositionShadowSizes(300).Grow, 14);
    EXPECT_EQ(CompositionShadowSizes(1000).Offset, 23);
    EXPECT_EQ(CompositionShadowSizes(1000).Grow, 47);
    EXPECT_EQ(CompositionShadowSizes(10).Offset, 0);

    TBitmap32 layer(300, 200);
    layer.Clear(clWhite32);
    AddCompositionShadow(layer);
    ASSERT_EQ(layer.Width(), 314);
    ASSERT_EQ(layer.Height(), 214);
    EXPECT_EQ(layer.Pixel(150, 100), clWhite32);       // the photo on top
    const TColor32 below = layer.Pixel(150, 204);       // under the photo, inside the offset
    EXPECT_EQ(below & 0x00FFFFFFu, 0u);
    EXPECT_GT(AlphaComponent(below), 100);
    EXPECT_LT(AlphaComponent(layer.Pixel(313, 213)), AlphaComponent(below));
    EXPECT_LT(AlphaComponent(layer.Pixel(0, 213)), AlphaComponent(below) / 2);  // fades left of the offset
}

// Rounded corners and shadow keep the glow off; the glow keeps them off.
TEST(ProjectiveOps, DecorationExclusionRules)
{
    struct Case {
        bool r, s, g;
        bool er, es, eg;
    };
    const Case cases[] = {
        {false, false, true, false, false, true},  {true, false, false, true, false, false},
        {false, true, false, false, true, false},  {true, true, false, true, true, false},
        {true, false, true, false, false, false},  {true, true, true, false, false, false},
        {false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const TDecorationFlags f = EffectiveDecorations(c.r, c.s, c.g);
        EXPECT_EQ(f.Round, c.er);
        EXPECT_EQ(f.Shadow, c.es);
        EXPECT_EQ(f.Glow, c.eg);
    }
}

// Preset 5 with the glow on a gradient: the picture grows by the glow, the
// corners it leaves show the gradient, the middle shows the photo.
TEST(ProjectiveOps, CompositionWithGlowAndGradient)
{
    TBitmap32 pic = Photo(200, 150);
    TComposition3DParams p;
    p.Preset = 5;
    p.Decorations = EffectiveDecorations(false, false, true);
    p.Background = TComposition3DBackground::Gradient;
    p.GradientIndex = 3;
    QString error;
    ASSERT_TRUE(Compose3D(pic, p, ProgramFiles(), &error)) << error.toStdString();
    EXPECT_EQ(pic.Width(), 260);
    EXPECT_EQ(pic.Height(), 210);
    EXPECT_TRUE(IsOpaque(pic));
    TBitmap32 flatColour = Photo(200, 150);
    p.Background = TComposition3DBackground::Solid;
    p.Color = Color32(10, 200, 30);
    ASSERT_TRUE(Compose3D(flatColour, p, ProgramFiles(), &error));
    EXPECT_EQ(flatColour.Pixel(2, 2), Color32(10, 200, 30));  // outside the warped panel
    EXPECT_NE(pic.Pixel(2, 2), Color32(10, 200, 30));
}

// A catalogue picture that is gone falls back to the plain colour; a
// missing mask fails and keeps the picture.
TEST(ProjectiveOps, CompositionFallbacksAndMissingMask)
{
    TBitmap32 pic = Photo(120, 90);
    TComposition3DParams p;
    p.Background = TComposition3DBackground::Catalogue;
    p.BackFile = QStringLiteral("/nonexistent/back.jpg");
    p.Color = Color32(1, 2, 3);
    QString error;
    ASSERT_TRUE(Compose3D(pic, p, ProgramFiles(), &error));
    EXPECT_EQ(pic.Pixel(119, 0), Color32(1, 2, 3));

    TBitmap32 kept = Photo(120, 90);
    p.Decorations.Round = true;
    EXPECT_FALSE(Compose3D(kept, p, {QStringLiteral("/nonexistent/Mask01.jpg"), QString()}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Mask01.jpg")));
    EXPECT_TRUE(kept == Photo(120, 90));
}

// The reflection: round(1.6 h) tall, the width kept, the reflection from
// h - 0.14 w; its opacity shows in the pixels under the photo.
TEST(ProjectiveOps, ReflectionHeightPlaceAndOpacity)
{
    EXPECT_EQ(ReflectionHeight(100, 75), 120);
    EXPECT_EQ(ReflectionHeight(10, 5), 8);
    EXPECT_EQ(ReflectionTop(100, 75), 61);
    const QString mask = ProgramFile("Data/Special/MaskRef01.jpg");
    TBitmap32 dark(200, 150);
    dark.Clear(Color32(20, 20, 20));
    TBitmap32 faint = dark, strong = dark;
    QString error;
    ASSERT_TRUE(Reflect3D(faint, {30, clWhite32}, mask, &error)) << error.toStdString();
    ASSERT_TRUE(Reflect3D(strong, {190, clWhite32}, mask, &error));
    EXPECT_EQ(faint.Width(), 200);
    EXPECT_EQ(faint.Height(), 240);
    const int top = ReflectionTop(200, 150) + 10;
    EXPECT_GT(MeanLuma(faint, 150, 200) - MeanLuma(strong, 150, 200), 20.0);
    EXPECT_EQ(faint.Pixel(199, 239), clWhite32);  // the background colour
    EXPECT_EQ(faint.Pixel(20, 40) & 0x00FFFFFFu, 0x00141414u);
    EXPECT_LT(MeanLuma(strong, top, top + 5), 250.0);
    TBitmap32 kept = dark;
    EXPECT_FALSE(Reflect3D(kept, {150, clWhite32}, QStringLiteral("/nonexistent/MaskRef01.jpg"), &error));
    EXPECT_TRUE(kept == dark);
}
