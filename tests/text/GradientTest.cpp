/*
 * Checks the gradient class from its settings to its pictures: shift, rotation, reverse and the
 * two colours shape a ramp of 256 entries, Draw lays the ramp out as the style's pattern, and Draw
 * with a target stretches that pattern over a rectangle. Most tests use ramps between black and
 * white, where a grey level can be worked out by hand from the entry number. The last ones compare
 * the styles with each other and go through the form that holds a gradient.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

#include "text/render/Gradient.h"

namespace {

// One channel is enough for ramps between black and white, where all three are equal.
uint8_t Grey(TColor32 c) { return BlueComponent(c); }

TEST(GradientTest, DefaultsAndClamping)
{
    TGR32_Gradient g;
    EXPECT_EQ(g.Color1(), clWhite32);
    EXPECT_EQ(g.Color2(), clBlack32);
    EXPECT_EQ(g.Style(), gsLinearV);
    EXPECT_EQ(g.Shift(), 0);
    EXPECT_FALSE(g.Reverse());
    EXPECT_TRUE(g.Bitmap().Empty());
    // Shift and rotation are pushed past opposite limits, so a mix-up of the two would show as a
    // wrong sign.
    g.SetShift(-120);
    g.SetRotation(120);
    EXPECT_EQ(g.Shift(), -100);
    EXPECT_EQ(g.Rotation(), 100);
    g.SetShift(120);
    g.SetRotation(-120);
    EXPECT_EQ(g.Shift(), 100);
    EXPECT_EQ(g.Rotation(), -100);
}

TEST(GradientTest, MulDivRoundsHalvesAwayFromZero)
{
    // -255 * 50 / 100 is -127.5 and becomes -128. The shift cases below expect greys that fit
    // this: 255 - 128 = 127 and 0 + 128 = 128.
    EXPECT_EQ(MulDivRound(-255, 50, 100), -128);
    EXPECT_EQ(MulDivRound(255, 50, 100), 128);
    EXPECT_EQ(MulDivRound(255, 100, 100), 255);
    EXPECT_EQ(MulDivRound(10, 1, 3), 3);
    EXPECT_EQ(MulDivRound(-10, 1, 3), -3);
}

TEST(GradientTest, DefaultRampAndPicture)
{
    TGR32_Gradient g;
    g.Draw();
    ASSERT_EQ(g.Bitmap().Width(), 1);
    ASSERT_EQ(g.Bitmap().Height(), 256);
    for (int i = 0; i < 256; ++i) {
        const TColor32 c = g.Bitmap().Pixel(0, i);
        EXPECT_EQ(AlphaComponent(c), 255);
        // From white to black this comes to 255 - i, so each entry has a grey of its own.
        EXPECT_EQ(Grey(c), 255 - 255 * i / 255) << i;
        EXPECT_EQ(RedComponent(c), GreenComponent(c));
    }
    // Stretched to 100 rows: every row one of the ramp's, top white, bottom near black, falling.
    TBitmap32 dest;
    g.Draw(dest, QRect(0, 0, 7, 100));
    ASSERT_EQ(dest.Width(), 7);
    ASSERT_EQ(dest.Height(), 100);
    // Each row covers 2.56 entries of the ramp, so two neighbouring rows cannot share one and the
    // fall must be strict.
    for (int y = 1; y < 100; ++y) {
        EXPECT_LT(Grey(dest.Pixel(0, y)), Grey(dest.Pixel(0, y - 1)));
        EXPECT_EQ(dest.Pixel(6, y), dest.Pixel(0, y));
    }
    // Row 0 shows entry 1, not entry 0: the middle of the row lies at 0.5 * 256 / 100 = 1.28 in
    // the pattern.
    EXPECT_EQ(dest.Pixel(0, 0), g.Bitmap().Pixel(0, 1));
}

TEST(GradientTest, ShiftRotationReverse)
{
    // Greys expected at the two ends and near the middle of the default white to black ramp. For
    // shift 50 the ramp runs from 127 to 0, and entry 127 is 127 - 127 * 127 / 255 = 127 - 63 =
    // 64.
    struct Case {
        int shift, rotation;
        bool reverse;
        int at0, at127, at255;
    } cases[] = {
        {50, 0, false, 127, 64, 0},     // start moves to grey 127
        {-50, 0, false, 255, 192, 128}, // end moves to grey 128
        {0, 100, false, 0, 128, 255},   // reversed ramp
        {0, 50, false, 255, 0, 255},    // turns back at entry 127
        {0, 0, true, 0, 127, 255},      // black first
        {0, -100, false, 0, 127, 255},
    };
    for (const Case& c : cases) {
        TGR32_Gradient g;
        g.SetShift(c.shift);
        g.SetRotation(c.rotation);
        g.SetReverse(c.reverse);
        const auto ramp = g.Ramp();
        EXPECT_EQ(Grey(ramp[0]), c.at0) << c.shift << " " << c.rotation;
        // The ends must match exactly; the middle may be one grey off, since the cut quotient
        // depends on the direction the ramp runs in.
        EXPECT_NEAR(Grey(ramp[127]), c.at127, 1) << c.shift << " " << c.rotation;
        EXPECT_EQ(Grey(ramp[255]), c.at255) << c.shift << " " << c.rotation;
    }
    // Rotation 50: rising over 0..126 towards the end colour, the end colour at 127.
    TGR32_Gradient g;
    g.SetColor1(clBlack32);
    g.SetColor2(clWhite32);
    g.SetRotation(50);
    const auto ramp = g.Ramp();
    EXPECT_EQ(Grey(ramp[127]), 255);
    EXPECT_EQ(Grey(ramp[0]), 0);
    EXPECT_EQ(Grey(ramp[255]), 0);
    // The loop stops at 126 because entry 127 is checked by itself above; from there the ramp
    // falls back to the start colour.
    for (int i = 1; i < 127; ++i)
        EXPECT_GE(Grey(ramp[size_t(i)]), Grey(ramp[size_t(i - 1)]));
}

TEST(GradientTest, ColoursKeepOnlyTheirChannelsAndThePictureIsOpaque)
{
    TGR32_Gradient g;
    // The alphas 0x10 and 0x20 must not get into the ramp, whose entries come out with alpha 0xFF.
    g.SetColor1(0x10FF0000u);
    g.SetColor2(0x200000FFu);
    const auto ramp = g.Ramp();
    EXPECT_EQ(ramp[0], 0xFFFF0000u);
    EXPECT_EQ(ramp[255], 0xFF0000FFu);
}

// The ramp between two colours, each channel f + (t - f) * i / 255 with the
// quotient cut towards zero, worked out by hand for (200, 100, 0) to
// (0, 50, 250); the vertical pattern in use lays entry i on row i.
TEST(GradientTest, TwoColourRampByHand)
{
    TGR32_Gradient g;
    g.SetColor1(Color32(200, 100, 0));
    g.SetColor2(Color32(0, 50, 250));
    // The falling channels tell cutting towards zero from rounding down: at entry 64 red is 200 -
    // 50 = 150, where rounding down would give 149.
    const struct {
        int i;
        TColor32 expected;
    } entries[] = {
        {0, Color32(200, 100, 0)},
        {64, Color32(150, 88, 62)},    // -12800 / 255 = -50.2, -3200 / 255 = -12.5, 16000 / 255 = 62.7
        {128, Color32(100, 75, 125)},  // -100.4, -25.1, 125.5
        {255, Color32(0, 50, 250)},
    };
    g.Draw();
    ASSERT_EQ(g.Bitmap().Height(), 256);
    const auto ramp = g.Ramp();
    for (const auto& e : entries) {
        EXPECT_EQ(ramp[size_t(e.i)], e.expected) << e.i;
        EXPECT_EQ(g.Bitmap().Pixel(0, e.i), e.expected) << e.i;
    }
}

TEST(GradientTest, EveryStyleHasItsSizeAndSpansTheRamp)
{
    // The radial sizes follow from the ramp's length. In a quarter of 181 pixels the offsets run
    // from 0 to 180, and the far corner lies 254.6 from the centre, which rounds to entry 255;
    // with 180 pixels it would reach only 253. A full circle is two quarters wide, 362.
    struct Size {
        TGR32_GradientStyle s;
        int w, h;
    } sizes[] = {
        {gsRadialC, 362, 362},   {gsRadialT, 362, 181},    {gsRadialB, 362, 181},    {gsRadialL, 181, 362},
        {gsRadialR, 181, 362},   {gsRadialTL, 181, 181},   {gsRadialTR, 181, 181},   {gsRadialBL, 181, 181},
        {gsRadialBR, 181, 181},  {gsLinearH, 256, 1},      {gsLinearV, 1, 256},      {gsReflectedH, 1, 512},
        {gsReflectedV, 512, 1},  {gsDiagonalLF, 128, 129}, {gsDiagonalLB, 128, 129}, {gsDiagonalRF, 256, 256},
        {gsDiagonalRB, 256, 256}, {gsArrowL, 129, 256},    {gsArrowR, 129, 256},     {gsArrowU, 256, 129},
        {gsArrowD, 256, 129},    {gsDiamond, 256, 256},    {gsButterfly, 256, 256},
    };
    // A style added to the enumeration stops the test here until its size is listed.
    ASSERT_EQ(std::size(sizes), size_t(GradientStyleCount));
    for (const Size& s : sizes) {
        TGR32_Gradient g;
        g.SetStyle(s.s);
        g.Draw();
        ASSERT_EQ(g.Bitmap().Width(), s.w) << GradientStyleName(s.s);
        ASSERT_EQ(g.Bitmap().Height(), s.h) << GradientStyleName(s.s);
        // Both start at the opposite end, so the first pixel replaces them.
        int lo = 255, hi = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                lo = std::min<int>(lo, Grey(g.Bitmap().Pixel(x, y)));
                hi = std::max<int>(hi, Grey(g.Bitmap().Pixel(x, y)));
            }
        // Every style reaches (nearly) both ends of the ramp.
        EXPECT_LE(lo, 2) << GradientStyleName(s.s);
        EXPECT_GE(hi, 253) << GradientStyleName(s.s);
    }
    // A few index formulas at their corners.
    TGR32_Gradient g;
    // From black to white, entry i has grey i, so the greys below are the entry numbers the
    // style's formula picked.
    g.SetColor1(clBlack32);
    g.SetColor2(clWhite32);
    g.SetStyle(gsRadialC);
    g.Draw();
    EXPECT_EQ(Grey(g.Bitmap().Pixel(180, 180)), 0);  // centre is entry 0
    EXPECT_EQ(Grey(g.Bitmap().Pixel(0, 0)), 255);    // round(sqrt(2) * 180) = 255
    g.SetStyle(gsDiamond);
    g.Draw();
    EXPECT_EQ(Grey(g.Bitmap().Pixel(0, 0)), 255);
    EXPECT_EQ(Grey(g.Bitmap().Pixel(127, 127)), 1);
    EXPECT_EQ(Grey(g.Bitmap().Pixel(255, 255)), 255);
}

TEST(GradientTest, AssignAndCopyFrom)
{
    TGR32_Gradient a;
    a.SetColor1(0xFF112233u);
    a.SetStyle(gsDiamond);
    a.SetShift(10);
    a.SetRotation(-20);
    a.SetReverse(true);
    // Drawn before the copies are made, so that a has a picture: Assign must take over the
    // settings and leave it behind, while CopyFrom must bring it along.
    a.Draw();
    TGR32_Gradient b;
    b.Assign(a);
    EXPECT_EQ(b.Color1(), a.Color1());
    EXPECT_EQ(b.Style(), gsDiamond);
    EXPECT_EQ(b.Shift(), 10);
    EXPECT_EQ(b.Rotation(), -20);
    EXPECT_TRUE(b.Reverse());
    EXPECT_TRUE(b.Bitmap().Empty());
    TGR32_Gradient c;
    c.CopyFrom(a);
    EXPECT_EQ(c.Bitmap(), a.Bitmap());
}

}  // namespace

namespace {

// Every style stretched over a tile, named under it: the contact sheet kept
// in docs/gradient-styles.png (QV_WRITE_GRADIENT_SHEET=<file> rewrites it).
TEST(GradientTest, ContactSheetOfEveryStyle)
{
    constexpr int tile = 120, label = 18, cols = 6;
    // Rounded up so that a last row that is not full still gets its place: 23 styles in 6 columns
    // need 28 / 6 = 4 rows.
    const int rows = (GradientStyleCount + cols - 1) / cols;
    QImage sheet(cols * (tile + 8) + 8, rows * (tile + label + 8) + 8, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    std::vector<TBitmap32> tiles;
    for (int s = 0; s < GradientStyleCount; ++s) {
        TGR32_Gradient g;
        g.SetColor1(0xFF1E3C96u);
        g.SetColor2(0xFFF5E6A0u);
        g.SetStyle(TGR32_GradientStyle(s));
        TBitmap32 b;
        g.Draw(b, QRect(0, 0, tile, tile));
        // Tiles fill the sheet row by row, 8 pixels apart. Style 7 stands in column 1 of row 1, at
        // x = 8 + 128 = 136 and y = 8 + 146 = 154.
        const int x = 8 + (s % cols) * (tile + 8), y = 8 + (s / cols) * (tile + label + 8);
        p.drawImage(x, y, b.ToQImage());
        p.setPen(Qt::black);
        p.drawText(QRect(x, y + tile, tile, label), Qt::AlignCenter, QLatin1String(GradientStyleName(TGR32_GradientStyle(s))));
        // Moved away only after it has been painted on the sheet; the pictures are kept for the
        // comparison below.
        tiles.push_back(std::move(b));
    }
    // The painter has to let go of the sheet before it is saved.
    p.end();
    // No two styles draw the same picture.
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Starting at i + 1 compares each pair once and no picture with itself.
        for (size_t j = i + 1; j < tiles.size(); ++j)
            EXPECT_NE(tiles[i], tiles[j]) << i << " " << j;
    }
    // Without the variable nothing is written, and the test is only the comparison above.
    if (const char* out = std::getenv("QV_WRITE_GRADIENT_SHEET")) {
        EXPECT_TRUE(sheet.save(QString::fromLocal8Bit(out), "PNG"));
    }
}

}  // namespace

#include "text/render/TFormGD.h"

namespace {

TEST(GradientTest, GradientHolderFormPaintsCalendarBackgrounds)
{
    TFormGD form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("FormGD"));
    EXPECT_EQ(form.GDE.Color1(), 0xFF0000FFu);
    EXPECT_EQ(form.GDE.Style(), gsArrowD);
    // The style and colours are replaced so that the expected pixels are plain: black on the left,
    // white on the right, no change from top to bottom.
    form.GDE.SetStyle(gsLinearH);
    form.GDE.SetColor1(clBlack32);
    form.GDE.SetColor2(clWhite32);
    TBitmap32 b;
    form.CopyPattern(b, 640, 480);
    ASSERT_EQ(b.Width(), 640);
    ASSERT_EQ(b.Height(), 480);
    // Here the pattern is enlarged, 256 entries over 640 columns, so both ends of the ramp show:
    // the middle of the first column lies at 0.2 and that of the last at 255.8, entries 0 and 255.
    EXPECT_EQ(b.Pixel(0, 0), clBlack32);
    EXPECT_EQ(b.Pixel(639, 479), clWhite32);
    EXPECT_EQ(b.Pixel(320, 0), b.Pixel(320, 479));
}

}  // namespace
