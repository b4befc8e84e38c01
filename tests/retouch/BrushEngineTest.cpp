#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <vector>

#include "platform/gr32/DrawFilledEllipse.h"
#include "retouch/brushes/BrushLayer.h"
#include "retouch/brushes/BrushSet.h"
#include "retouch/brushes/BrushTip.h"
#include "retouch/brushes/GTBrush.h"

namespace {

TBitmap32 Solid(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// A picture whose every pixel differs: (x, y) -> red x*10, green y*10.
TBitmap32 Ramp(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 10), uint8_t(y * 10), 50));
    return b;
}

TEST(BrushCombine, TableOfWeights)
{
    const struct {
        TColor32 f, b, m, expected;
    } cases[] = {
        {0xFF102030u, 0xFF102030u, 255, 0xFF102030u},  // equal pixels stay
        {0xFF000000u, 0xFF808080u, 0, 0xFF808080u},    // no weight
        {0x00FFFFFFu, 0xFF808080u, 255, 0xFF808080u},  // transparent patch pixel
        {0xFF000000u, 0xFF808080u, 255, 0xFF010101u},  // full weight keeps 2/256
        {0xFFFFFFFFu, 0xFF000000u, 255, 0xFFFDFDFDu},
        {0xFFFF0000u, 0xFF0000FFu, 0x180, 0xFF7E0080u},  // only M's low byte: a = 127
    };
    for (const auto& c : cases) {
        TColor32 b = c.b;
        BrushPixelCombine(c.f, b, c.m);
        EXPECT_EQ(b, c.expected) << std::hex << c.f << " " << c.b << " " << c.m;
    }
}

TEST(BrushPaint, PaintBrushBlendsTwiceAndStaysInsideThePicture)
{
    TBitmap32 picture = Solid(8, 8, Color32(200, 200, 200));
    TBitmap32 mask = Solid(5, 5, clBlack32);
    TPaintBrush brush;
    brush.SetMask(mask);
    brush.SetColor(0xFF0000FFu);
    brush.SetSource(picture);
    brush.Paint(picture, 0, 0, 0, 0);
    // Weight 254/256 twice: blue (255*254 + 200*2) >> 8 = 254, then
    // (254*254 + 200*2) >> 8 = 253; red 200 -> 1 -> 2.
    EXPECT_EQ(picture.Pixel(0, 0), Color32(2, 2, 253));
    EXPECT_EQ(picture.Pixel(2, 2), Color32(2, 2, 253));
    EXPECT_EQ(picture.Pixel(3, 0), Color32(200, 200, 200));
    EXPECT_EQ(picture.Pixel(0, 3), Color32(200, 200, 200));

    // A dab hanging over the far corner.
    brush.SetSource(picture);
    brush.Paint(picture, 8, 8, 8, 8);
    EXPECT_EQ(picture.Pixel(7, 7), Color32(2, 2, 253));
    EXPECT_EQ(picture.Pixel(5, 7), Color32(200, 200, 200));
}

TEST(BrushPaint, WhiteMaskAndPartialOpacity)
{
    TBitmap32 picture = Solid(6, 6, Color32(100, 100, 100));
    TPaintBrush brush;
    brush.SetMask(Solid(3, 3, clWhite32));
    brush.SetColor(clWhite32);
    brush.SetSource(picture);
    brush.Paint(picture, 3, 3, 3, 3);
    EXPECT_EQ(picture, Solid(6, 6, Color32(100, 100, 100)));

    brush.SetMask(Solid(3, 3, clBlack32));
    brush.SetOpacity(128);
    brush.SetSource(picture);
    brush.Paint(picture, 3, 3, 3, 3);
    // a = 127: (255*127 + 100*129) >> 8 = 176, then (176*254 + 100*2) >> 8 = 175.
    EXPECT_EQ(picture.Pixel(3, 3), Color32(175, 175, 175));
}

TEST(BrushFilters, BurnTablesAtTheEnds)
{
    const struct {
        TDodgeBurnMode mode;
        bool burn;
        int t0, t128, t255;
    } cases[] = {
        {TDodgeBurnMode::dbmHighlights, true, 0, 86, 171},   {TDodgeBurnMode::dbmHighlights, false, 0, 171, 255},
        {TDodgeBurnMode::dbmMidtones, true, 0, 102, 255},    {TDodgeBurnMode::dbmMidtones, false, 0, 181, 255},
        {TDodgeBurnMode::dbmShadows, true, 0, 65, 255},      {TDodgeBurnMode::dbmShadows, false, 85, 171, 255},
    };
    for (const auto& c : cases) {
        uint8_t t[256];
        BuildBurnTable(t, 100, c.mode, c.burn);
        EXPECT_EQ(t[0], c.t0) << int(c.mode) << c.burn;
        EXPECT_EQ(t[128], c.t128) << int(c.mode) << c.burn;
        EXPECT_EQ(t[255], c.t255) << int(c.mode) << c.burn;
    }
    // Exposure 0: 255 * v + 0.5 rounded half to even, so odd levels step up by one.
    uint8_t t[256];
    BuildBurnTable(t, 0, TDodgeBurnMode::dbmMidtones, true);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(t[i], i % 2 ? i + 1 : i) << i;
}

TEST(BrushFilters, BurnBrushRebuildsOnChangeOnly)
{
    TBurnBrush brush;
    EXPECT_EQ(brush.Table()[128], 102);  // burn, midtones, 100
    brush.SetBurn(false);
    EXPECT_EQ(brush.Table()[128], 181);
    brush.SetExposure(0);
    EXPECT_EQ(brush.Table()[128], 128);
    brush.SetExposure(200);  // stored as 100, the table built with 200
    EXPECT_EQ(brush.Exposure(), 100);
    uint8_t t[256];
    BuildBurnTable(t, 200, TDodgeBurnMode::dbmMidtones, false);
    EXPECT_EQ(brush.Table()[128], t[128]);
    brush.SetMode(TDodgeBurnMode::dbmShadows);
    EXPECT_EQ(brush.Table()[0], 85);
}

TEST(BrushFilters, SharpenChangesInteriorPixelsOnly)
{
    TBitmap32 patch = Solid(5, 4, Color32(100, 100, 100, 10));
    patch.SetPixel(2, 1, Color32(160, 100, 40, 10));
    const TBitmap32 before = patch;
    SharpenPatch(patch, 100);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool interior = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            if (!interior)
                EXPECT_EQ(patch.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
            else
                EXPECT_EQ(AlphaComponent(patch.Pixel(x, y)), 255) << x << "," << y;
        }
    // Centre: 8*60 / 1150*100 -> Round(41.7) = 42 above; neighbours -60 * 100/1150 -> -5.
    EXPECT_EQ(RedComponent(patch.Pixel(2, 1)), 202);
    EXPECT_EQ(BlueComponent(patch.Pixel(2, 1)), 0);  // 40 - 42 clamped
    EXPECT_EQ(RedComponent(patch.Pixel(1, 1)), 95);
    EXPECT_EQ(GreenComponent(patch.Pixel(2, 1)), 100);
}

TEST(BrushFilters, ContrastPullsAndPushes)
{
    const struct {
        int strength, v, expected;
    } cases[] = {{-100, 0, 49}, {-100, 255, 205}, {-100, 127, 127}, {100, 0, 0}, {100, 200, 228}, {100, 128, 128}};
    for (const auto& c : cases) {
        TBitmap32 p = Solid(1, 1, Color32(uint8_t(c.v), uint8_t(c.v), uint8_t(c.v), 77));
        ContrastPatch(p, c.strength);
        EXPECT_EQ(p.Pixel(0, 0), Color32(uint8_t(c.expected), uint8_t(c.expected), uint8_t(c.expected), 77))
            << c.strength << " " << c.v;
    }
    TContrastBrush b;
    b.SetStrength(-300);
    EXPECT_EQ(b.Strength(), -100);
}

TEST(BrushFilters, HslRoundTripSaturationAndColorize)
{
    for (TColor32 c : {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF12A0C8u, 0xFF808081u, 0xFF7F3F1Fu}) {
        float h, s, l;
        RGBtoHSL(c, h, s, l);
        EXPECT_EQ(HSLtoRGB(h, s, l), c) << std::hex << c;
    }
    TBitmap32 p = Solid(2, 1, Color32(200, 40, 40, 0));
    SaturationPatch(p, -255);
    const TColor32 grey = p.Pixel(0, 0);
    EXPECT_EQ(RedComponent(grey), GreenComponent(grey));
    EXPECT_EQ(GreenComponent(grey), BlueComponent(grey));
    EXPECT_EQ(AlphaComponent(grey), 255);
    p = Solid(1, 1, Color32(128, 128, 128));
    ColorizePatch(p, 120, 255, 0);  // pure green hue at the same lightness
    EXPECT_EQ(RedComponent(p.Pixel(0, 0)), BlueComponent(p.Pixel(0, 0)));
    EXPECT_GT(GreenComponent(p.Pixel(0, 0)), 250);
    ColorizePatch(p, 0, 0, 255);  // lightness +255/512
    EXPECT_GE(RedComponent(p.Pixel(0, 0)), 254);
}

TEST(BrushProperties, RangesAndWraps)
{
    TColorizeBrush c;
    const struct {
        int in, out;
    } hues[] = {{370, 10}, {-20, 340}, {360, 360}, {0, 0}, {725, 5}};
    for (const auto& h : hues) {
        c.SetHue(h.in);
        EXPECT_EQ(c.Hue(), h.out) << h.in;
    }
    c.SetLightness(-999);
    EXPECT_EQ(c.Lightness(), -255);
    TSaturationBrush s;
    s.SetSaturation(300);
    EXPECT_EQ(s.Saturation(), 255);
    TBlurBrush blur;
    blur.SetStrength(200);
    EXPECT_EQ(blur.Strength(), 100);

    TBrushSet set;
    EXPECT_FALSE(set.b03->IsTexture);
    EXPECT_TRUE(set.b02->IsTexture);
    EXPECT_FALSE(set.b02->IsReady());
    PassBrushValue(set, 80);
    EXPECT_EQ(set.b04->Strength(), 80);
    EXPECT_EQ(set.b05->Strength(), 80);
    EXPECT_EQ(set.b06->Exposure(), 80);
    EXPECT_EQ(set.b07->Strength(), 60);
    EXPECT_EQ(set.b12->Saturation(), 80);
    PassBrushValue(set, -255);
    EXPECT_EQ(set.b12->Saturation(), -255);
    EXPECT_EQ(set.b07->Strength(), -100);
    EXPECT_EQ(set.b04->Strength(), 1);  // the low byte of -255
    PassBrushValue(set, 30);
    EXPECT_EQ(set.b07->Strength(), -40);
}

TEST(BrushPatches, ClippedWrappedAndMirroredCopies)
{
    const TBitmap32 src = Ramp(4, 3);
    TBitmap32 dst(3, 2);
    CopyPatchClipped(src, dst, 2, 2);
    EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(2, 2));
    EXPECT_EQ(dst.Pixel(1, 0), src.Pixel(3, 2));
    EXPECT_EQ(dst.Pixel(2, 0), 0u);
    EXPECT_EQ(dst.Pixel(0, 1), 0u);
    CopyPatchWrapped(src, dst, 2, 2);
    EXPECT_EQ(dst.Pixel(2, 0), src.Pixel(0, 2));
    EXPECT_EQ(dst.Pixel(0, 1), src.Pixel(2, 0));
    CopyPatchWrapped(src, dst, -1, -1);
    EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(3, 2));
    CopyPatchMirrored(src, dst, -1, 2);
    EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(1, 2));
    EXPECT_EQ(dst.Pixel(0, 1), src.Pixel(1, 2));  // 2*3 - 3 - 1 = 2
}

TEST(BrushStamp, NotReadyKeepsBufferThenCopiesWithTheOffset)
{
    TBitmap32 picture = Ramp(20, 20);
    const TBitmap32 original = picture;
    TCloneStampBrush stamp;
    stamp.SetMask(Solid(1, 1, clBlack32));
    stamp.SetPattern(picture);
    stamp.SetSource(picture);
    const TBitmap32 buffer = stamp.Buffer();
    stamp.FillBuffer(picture, 5, 5, 5, 5);
    EXPECT_EQ(stamp.Buffer(), buffer);

    stamp.SetAltPoint(2, 3);
    EXPECT_TRUE(stamp.IsReady());
    stamp.SetWorkSize(20, 20);
    EXPECT_TRUE(stamp.IsNormaiWorkSize(20, 20));
    EXPECT_FALSE(stamp.IsNormaiWorkSize(20, 21));
    // The first dab ties (10, 10) to the source point; the next keeps the offset.
    stamp.Paint(picture, 10, 10, 10, 10);
    EXPECT_EQ(stamp.Offset(), QPoint(-8, -7));
    // Two blends of weight 254/256 over the old pixel round back to the copied one here.
    EXPECT_EQ(picture.Pixel(10, 10), original.Pixel(2, 3));
    stamp.Paint(picture, 12, 11, 12, 11);
    EXPECT_EQ(picture.Pixel(12, 11), original.Pixel(4, 4));

    // A new stroke without the fixed source keeps the offset...
    stamp.SetFixAndDown(false);
    stamp.Paint(picture, 15, 15, 15, 15);
    EXPECT_EQ(stamp.Offset(), QPoint(-8, -7));
    // ...with it, every stroke starts again at the source point.
    stamp.SetFixSource(true);
    stamp.SetFixAndDown(false);
    stamp.Paint(picture, 16, 14, 16, 14);
    EXPECT_EQ(stamp.Offset(), QPoint(-14, -11));
    stamp.Paint(picture, 17, 14, 17, 14);
    EXPECT_EQ(stamp.Offset(), QPoint(-14, -11));
    stamp.SetFixAndDown(false);
    stamp.Paint(picture, 5, 5, 5, 5);
    EXPECT_EQ(stamp.Offset(), QPoint(-3, -2));
}

TEST(BrushStamp, UndoBrushPaintsFromThePattern)
{
    const TBitmap32 opened = Ramp(10, 10);
    TBitmap32 picture = Solid(10, 10, Color32(0, 0, 0));
    TBrushSet set;
    set.b03->SetMask(Solid(3, 3, clBlack32));
    set.b03->SetPattern(opened);
    set.b03->SetSource(picture);
    set.b03->Paint(picture, 9, 5, 9, 5);
    // (x*10*254 + 0) >> 8 twice.
    const auto twice = [](int v) { return ((((v * 254) >> 8) * 254) >> 8); };
    EXPECT_EQ(RedComponent(picture.Pixel(8, 5)), twice(80));
    EXPECT_EQ(GreenComponent(picture.Pixel(9, 4)), twice(40));
    EXPECT_EQ(picture.Pixel(7, 5), Color32(0, 0, 0));
}

TEST(BrushTip, LineOfDabsCarriesTheRemainder)
{
    std::vector<QPoint> dabs;
    auto dab = [&](QPoint p) { dabs.push_back(p); };
    QPoint start(0, 0);
    BrushLine(start, QPoint(10, 0), 4, dab);
    EXPECT_EQ(dabs, (std::vector<QPoint>{{4, 0}, {8, 0}}));
    EXPECT_EQ(start, QPoint(8, 0));
    dabs.clear();
    BrushLine(start, QPoint(13, 3), 4, dab);
    EXPECT_EQ(dabs, (std::vector<QPoint>{{12, 2}}));
    EXPECT_EQ(start, QPoint(12, 2));
    dabs.clear();
    start = QPoint(3, 3);
    BrushLine(start, QPoint(3, 5), 0, dab);
    EXPECT_EQ(dabs, (std::vector<QPoint>{{3, 3}, {3, 4}, {3, 5}}));
    dabs.clear();
    start = QPoint(0, 0);
    BrushLine(start, QPoint(1, 7), 2.5, dab);  // steep: y steps every time
    EXPECT_EQ(dabs, (std::vector<QPoint>{{0, 3}, {1, 6}}));
}

TEST(BrushTip, EllipseTipAndGreyShapes)
{
    TBitmap32 b = Solid(21, 21, clWhite32);
    DrawFilledEllipse(b, clBlack32, 10.5, 10.5, 8, 8);
    EXPECT_EQ(b.Pixel(10, 10), clBlack32);
    EXPECT_EQ(b.Pixel(0, 0), clWhite32);
    EXPECT_EQ(b.Pixel(10, 1), clWhite32);

    TBitmap32 mask;
    BuildBrushTip(mask, 45, 99);
    EXPECT_EQ(mask.Width(), 45);
    EXPECT_LT(BlueComponent(mask.Pixel(22, 22)), 5);
    EXPECT_GT(BlueComponent(mask.Pixel(0, 0)), 250);
    BuildBrushTip(mask, 250, 0);  // soft: 0.55 of the size, blurred by ~25.6
    EXPECT_LT(BlueComponent(mask.Pixel(125, 125)), 40);
    EXPECT_GT(BlueComponent(mask.Pixel(5, 125)), 240);
    EXPECT_GT(BlueComponent(mask.Pixel(40, 125)), BlueComponent(mask.Pixel(60, 125)));

    TBitmap32 shape = Solid(4, 4, clWhite32);
    shape.SetPixel(1, 1, Color32(255, 0, 0));
    shape.SetPixel(2, 2, 0x00FF0000u);  // transparent: left alone
    Bitmap32ToGrayscale(shape);
    EXPECT_EQ(shape.Pixel(1, 1), Color32(76, 76, 76));
    EXPECT_EQ(shape.Pixel(2, 2), 0x00FF0000u);
    EXPECT_EQ(shape.Pixel(0, 0), clWhite32);

    TBitmap32 black = Solid(8, 8, clBlack32);
    BuildBrushTip(mask, 40, 50, &black);  // drawn over 4..36, blurred by 2.05
    EXPECT_LT(BlueComponent(mask.Pixel(20, 20)), 5);
    EXPECT_GT(BlueComponent(mask.Pixel(0, 0)), 200);
}

TEST(BrushTip, ShapeFileErrorsNameTheFile)
{
    TBitmap32 shape = Solid(2, 2, clBlack32);
    QString error;
    EXPECT_FALSE(LoadBrushShape(QStringLiteral("/nonexistent/star.png"), shape, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/star.png")));
    EXPECT_TRUE(shape.Empty());
    const QString damaged = QDir::temp().filePath(QStringLiteral("damaged.png"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\nbroken");
    }
    EXPECT_FALSE(LoadBrushShape(damaged, shape, &error));
    EXPECT_TRUE(error.contains(damaged));
    EXPECT_FALSE(LoadBrushShape(QDir::tempPath(), shape, &error));  // a folder
}

TEST(BrushRing, SegmentsFollowTheRadius)
{
    EXPECT_EQ(TBrushLayer::SegmentCount(5), 10);
    EXPECT_EQ(TBrushLayer::SegmentCount(125), 130);
    EXPECT_EQ(TBrushLayer::SegmentCount(4), 8);
}

}  // namespace
