#include <gtest/gtest.h>

#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/gr32/TImgView32.h"
#include "platform/gr32/TLayers.h"
#include "platform/imagesuite/BitmapConversions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

TBitmap32 Pattern(int w, int h)
{
    TBitmap32 bmp(w, h);
    uint32_t s = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            bmp.SetPixel(x, y, s | 0xFF000000u);
        }
    return bmp;
}

struct Named {
    const char* name;
    std::shared_ptr<TCustomResampler> resampler;
};

std::vector<Named> Resamplers()
{
    return {
        {"nearest", std::make_shared<TNearestResampler>()},
        {"linear", std::make_shared<TLinearResampler>()},
        {"draft", std::make_shared<TDraftResampler>()},
        {"cubic", std::make_shared<TKernelResampler>(std::make_shared<TCubicKernel>())},
    };
}

// Turns a W x H picture about its centre into a canvas of the turned size.
TAffineTransformation TurnAboutCentre(double w, double h, double degrees, double nw, double nh)
{
    TAffineTransformation t;
    t.Translate(-w / 2, -h / 2);
    t.Rotate(degrees);
    t.Translate(nw / 2, nh / 2);
    return t;
}

} // namespace

TEST(AffineTransformation, StepsComposeInOrderAndReverse)
{
    TAffineTransformation t;
    t.Rotate(90);  // counter-clockwise on screen: (1, 0) goes up
    QPointF p = t.Transform(QPointF(1, 0));
    EXPECT_DOUBLE_EQ(p.x(), 0);
    EXPECT_DOUBLE_EQ(p.y(), -1);

    t.Clear();
    t.Scale(2, 3);
    t.Translate(5, -1);
    t.Rotate(10, 20, 33);
    const QPointF q = t.Transform(QPointF(4, 7));
    const QPointF back = t.ReverseTransform(q);
    EXPECT_NEAR(back.x(), 4, 1e-9);
    EXPECT_NEAR(back.y(), 7, 1e-9);
    const QPointF scaled = TAffineTransformation().Transform(QPointF(4, 7));
    EXPECT_EQ(scaled, QPointF(4, 7));

    // A 400 x 300 picture turned by 10 degrees needs a 446 x 365 canvas.
    TAffineTransformation r;
    r.Rotate(-10);
    const QRectF b = r.GetTransformedBounds(QRectF(0, 0, 400, 300));
    EXPECT_EQ(qRound(b.width()), 446);
    EXPECT_EQ(qRound(b.height()), 365);

    TAffineTransformation flat;
    flat.Scale(1, 0);
    EXPECT_TRUE(flat.IsSingular());
}

TEST(Transform, IdentityAndWholePixelShiftsCopyExactly)
{
    const TBitmap32 src = Pattern(11, 7);
    for (const Named& r : Resamplers()) {
        TBitmap32 dst(11, 7);
        Transform(dst, src, TAffineTransformation(), *r.resampler);
        EXPECT_EQ(dst, src) << r.name;

        TAffineTransformation shift;
        shift.Translate(3, -2);
        TBitmap32 moved(11, 7);
        moved.Clear(clWhite32);
        Transform(moved, src, shift, *r.resampler);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x) {
                const bool covered = x >= 3 && y < 5;
                ASSERT_EQ(moved.Pixel(x, y), covered ? src.Pixel(x - 3, y + 2) : clWhite32)
                    << r.name << " " << x << "," << y;
            }
    }
}

TEST(Transform, QuarterTurnsMatchTheExactTurns)
{
    const TBitmap32 src = Pattern(6, 3);
    TBitmap32 cw = src, ccw = src, half = src;
    Rotate90(cw);
    Rotate270(ccw);
    Rotate180(half);
    ASSERT_EQ(cw.Width(), 3);
    EXPECT_EQ(cw.Pixel(2, 0), src.Pixel(0, 0));  // top-left goes to top-right
    EXPECT_EQ(ccw.Pixel(0, 5), src.Pixel(0, 0)); // and to bottom-left
    EXPECT_EQ(half.Pixel(5, 2), src.Pixel(0, 0));

    for (const Named& r : Resamplers()) {
        // Rotate(-90) turns clockwise on screen.
        TBitmap32 a(3, 6), b(3, 6), c(6, 3);
        Transform(a, src, TurnAboutCentre(6, 3, -90, 3, 6), *r.resampler);
        Transform(b, src, TurnAboutCentre(6, 3, 90, 3, 6), *r.resampler);
        Transform(c, src, TurnAboutCentre(6, 3, 180, 6, 3), *r.resampler);
        EXPECT_EQ(a, cw) << r.name;
        EXPECT_EQ(b, ccw) << r.name;
        EXPECT_EQ(c, half) << r.name;
    }
}

// A turn or a mirror only moves pixels, so a picture found opaque stays
// known to be opaque (its commit needs no pass); one with a see-through
// pixel is still made opaque by the commit, at the pixel's new place.
TEST(Transform, QuarterTurnsAndMirrorsKeepWhatIsKnownOfOpaqueness)
{
    struct TTurn {
        void (*turn)(TBitmap32&);
        QPoint corner;  // where the top-left pixel of a 6x3 picture goes
    };
    for (const TTurn t : {TTurn{Rotate90, {2, 0}}, TTurn{Rotate180, {5, 2}}, TTurn{Rotate270, {0, 5}},
                          TTurn{FlipHorizontal, {5, 0}}, TTurn{FlipVertical, {0, 2}}}) {
        TBitmap32 opaque = Pattern(6, 3);
        ASSERT_TRUE(IsOpaque(opaque));
        t.turn(opaque);
        EXPECT_TRUE(KnownOpaque(opaque));

        TBitmap32 clear = Pattern(6, 3);
        clear.SetPixel(0, 0, 0x00123456u);
        EXPECT_FALSE(IsOpaque(clear));
        t.turn(clear);
        EXPECT_FALSE(KnownOpaque(clear));
        MakeOpaque(clear);
        EXPECT_EQ(clear.Pixel(t.corner.x(), t.corner.y()), 0xFF123456u);
    }
}

// Every pixel lands where a turn puts it, for sides the fast paths take
// (result rows of whole cache lines, columns in eights, a picture large
// enough for the pool's aligned memory) and sides they leave to the plain
// one (a ragged last column group, an odd height, a small picture).
TEST(Transform, QuarterTurnsPutEveryPixelInItsPlaceForAnySides)
{
    const QSize sides[] = {{6, 3}, {37, 48}, {1030, 1024}, {1024, 1030}, {1032, 1040}};
    for (const QSize size : sides) {
        const TBitmap32 src = Pattern(size.width(), size.height());
        const int w = src.Width(), h = src.Height();
        TBitmap32 cw = src, ccw = src;
        RotateFixed(cw, 90);
        RotateFixed(ccw, 270);
        ASSERT_EQ(cw.Width(), h);
        ASSERT_EQ(ccw.Height(), w);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Clockwise the left column becomes the top row, read bottom up.
                wrong += cw.Pixel(h - 1 - y, x) != src.Pixel(x, y);
                wrong += ccw.Pixel(y, w - 1 - x) != src.Pixel(x, y);
            }
        EXPECT_EQ(wrong, 0) << size.width() << "x" << size.height();
    }
}

// The turn that also makes the view's reduced copy gives the same picture,
// and a copy equal to reducing the turned picture afresh; where the factor
// does not divide the sides (or the turn is a half one) it makes none.
TEST(Transform, TurnWithItsReducedCopyGivesWhatAFreshReductionGives)
{
    struct TCase {
        QSize size;
        int angle;
        int factor;
        bool made;
    };
    const TCase cases[] = {
        {{1024, 1536}, 90, 8, true},   {{1024, 1536}, 270, 8, true}, {{1536, 1024}, 90, 2, true},
        {{1536, 1024}, 270, 16, true}, {{1024, 1536}, 90, 32, true}, {{1536, 1024}, 270, 64, true},
        {{192, 96}, 90, 4, true},      {{96, 192}, 270, 32, true},   {{1000, 1500}, 90, 16, false},
        {{1024, 1536}, 90, 128, false}, {{1024, 1536}, 180, 8, false},
    };
    for (const TCase& c : cases) {
        const TBitmap32 src = Pattern(c.size.width(), c.size.height());
        TBitmap32 expected = src;
        RotateFixed(expected, c.angle);
        TBitmap32 fresh;
        ReduceBitmapBox(expected, c.factor, fresh);

        TBitmap32 turned = src, reduced;
        RotateFixedReducing(turned, c.angle, c.factor, reduced);
        const std::string name = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " by " +
                                 std::to_string(c.angle) + " at " + std::to_string(c.factor);
        EXPECT_EQ(turned, expected) << name;
        EXPECT_EQ(!reduced.Empty(), c.made) << name;
        if (c.made) {
            EXPECT_EQ(reduced, fresh) << name;
        }
    }
}

TEST(Transform, FreeRotationOfAFlatPictureLeavesUncoveredCornersAlone)
{
    const TColor32 colour = Color32(30, 140, 220);
    TBitmap32 src(40, 30);
    src.Clear(colour);
    for (const Named& r : Resamplers()) {
        TBitmap32 dst(46, 41);
        dst.Clear(clWhite32);
        Transform(dst, src, TurnAboutCentre(40, 30, -12.5, 46, 41), *r.resampler);
        int covered = 0;
        for (size_t i = 0; i < dst.PixelCount(); ++i) {
            ASSERT_TRUE(dst.Bits()[i] == colour || dst.Bits()[i] == clWhite32) << r.name << " " << i;
            covered += dst.Bits()[i] == colour;
        }
        EXPECT_EQ(dst.Pixel(0, 0), clWhite32);
        EXPECT_EQ(dst.Pixel(23, 20), colour);
        EXPECT_NEAR(covered, 40 * 30, 40) << r.name;  // the area is kept
    }
}

TEST(Transform, BlendModeDrawsOverTheDestination)
{
    TBitmap32 src(4, 4);
    src.Clear(Color32(255, 0, 0, 255));
    src.FillRect(0, 0, 2, 4, Color32(0, 255, 0, 0));
    src.SetDrawMode(TDrawMode::dmBlend);
    TBitmap32 dst(4, 4);
    dst.Clear(Color32(0, 0, 255));
    Transform(dst, src, TAffineTransformation(), TNearestResampler());
    EXPECT_EQ(dst.Pixel(0, 0), Color32(0, 0, 255));
    EXPECT_EQ(dst.Pixel(3, 0), Color32(255, 0, 0));

    src.SetDrawMode(TDrawMode::dmOpaque);
    Transform(dst, src, TAffineTransformation(), TNearestResampler());
    EXPECT_EQ(dst.Pixel(0, 0), Color32(0, 255, 0, 0));
}

namespace {

uint64_t Fnv(const TBitmap32& b)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < b.PixelCount(); ++i) {
        h ^= b.ConstBits()[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// The bilinear turn keeps the exact bits it had as a plain per-pixel loop
// (figures taken from that loop): opaque pixels, translucent ones blended
// over a canvas, and the border taps; a picture known to be opaque (every
// photo the history holds) gives the same bits by its shorter road.
TEST(Transform, BilinearTurnKeepsItsBits)
{
    TBitmap32 translucent = Pattern(97, 61);
    for (int y = 0; y < translucent.Height(); ++y)
        for (int x = 0; x < translucent.Width(); ++x)
            translucent.SetPixel(x, y, translucent.Pixel(x, y) & (((x * 7 + y * 3) % 256) << 24 | 0xFFFFFFu));
    const struct {
        TBitmap32 source;
        TDrawMode mode;
        bool knownOpaque;
        uint64_t expected;
    } cases[] = {
        {Pattern(97, 61), TDrawMode::dmOpaque, false, 14014336300386471161ull},
        {Pattern(97, 61), TDrawMode::dmBlend, false, 14014336300386471161ull},
        {Pattern(97, 61), TDrawMode::dmOpaque, true, 14014336300386471161ull},
        {Pattern(97, 61), TDrawMode::dmBlend, true, 14014336300386471161ull},
        // Taps of different alpha mix their colours weighted by alpha.
        {translucent, TDrawMode::dmBlend, false, 3336124071115294048ull},
    };
    for (const auto& c : cases) {
        TBitmap32 src = c.source;
        if (c.knownOpaque)
            MakeOpaque(src);
        ASSERT_EQ(KnownOpaque(src), c.knownOpaque);
        src.SetDrawMode(c.mode);
        TBitmap32 dst(130, 110);
        dst.Clear(0xFF808080u);
        TAffineTransformation t;
        t.Translate(-48.5, -30.5);
        t.Rotate(-17);
        t.Scale(1.13, 0.91);
        t.Translate(65, 55);
        Transform(dst, src, t, TLinearResampler());
        EXPECT_EQ(Fnv(dst), c.expected) << int(c.mode) << " known opaque " << c.knownOpaque;
    }
}

// Every sampler that scales or turns a picture with transparency before it
// is drawn over another: a pure red picture with a transparent margin,
// drawn over white, keeps red at 255 and green equal to blue in every pixel
// (a transparent pixel's black lends no colour to the edge).
TEST(Transform, TransparentMarginsLendNoColourToTheEdges)
{
    TBitmap32 red(40, 30);
    red.Clear(0);
    red.FillRect(5, 5, 35, 25, Color32(255, 0, 0));
    red.SetDrawMode(TDrawMode::dmBlend);
    auto over = [](const TBitmap32& layer, TBitmap32& white) {
        white.SetSize(layer.Width(), layer.Height());
        white.Clear(Color32(255, 255, 255));
        layer.DrawTo(white, 0, 0);
    };
    auto fringe = [](const TBitmap32& b) {
        int bad = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const TColor32 c = b.Pixel(x, y);
                bad += RedComponent(c) != 255 || GreenComponent(c) != BlueComponent(c);
            }
        return bad;
    };
    const struct {
        const char* what;
        std::function<TBitmap32()> draw;  // the result over white
    } cases[] = {
        {"turned and scaled (linear)",
         [&] {
             TBitmap32 out(80, 70);
             out.Clear(Color32(255, 255, 255));
             TAffineTransformation t;
             t.Translate(-20, -15);
             t.Rotate(30);
             t.Scale(1.37, 1.21);
             t.Translate(40, 35);
             Transform(out, red, t, TLinearResampler());
             return out;
         }},
        {"stretched layer (smooth)",
         [&] {
             TBitmap32 out(97, 71);
             out.Clear(Color32(255, 255, 255));
             StretchDrawLayer(out, {3.3, 2.7, 93.9, 69.1}, red, true);
             return out;
         }},
        {"resized with alpha (linear)",
         [&] {
             TBitmap32 sized, out;
             ResizeBitmap32Alpha(red, sized, 113, 77, TLinearResampler());
             sized.SetDrawMode(TDrawMode::dmBlend);
             over(sized, out);
             return out;
         }},
        {"resized with alpha (cubic)",
         [&] {
             TBitmap32 sized, out;
             ResizeBitmap32Alpha(red, sized, 23, 17, TKernelResampler());
             sized.SetDrawMode(TDrawMode::dmBlend);
             over(sized, out);
             return out;
         }},
        {"resized in place (linear)",
         [&] {
             TBitmap32 sized = red, out;
             sized.SetDrawMode(TDrawMode::dmOpaque);
             ResizeBitmap32(&sized, 91, 67, false, 0);
             sized.SetDrawMode(TDrawMode::dmBlend);
             over(sized, out);
             return out;
         }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fringe(c.draw()), 0) << c.what;
}
