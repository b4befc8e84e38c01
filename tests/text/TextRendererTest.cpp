/*
 * Exercises TGR32_Text from the outside: a test sets properties, then either reads them back,
 * measures the block with CallSize and FullSize, or draws into a TBitmap32 and looks at the
 * pixels. Most drawing checks reduce the bitmap to an ink rectangle or to runs of inked rows, so
 * they rest on alpha rather than on exact glyph shapes, and they allow a few pixels of tolerance.
 * Exact colours are compared only where antialiasing cannot reach. Two tests touch state shared by
 * the whole process, the fill band width and the registered application fonts, and put it back
 * when they are done.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "text/render/TextRenderer.h"

namespace {

// The rows and columns holding any pixel with alpha above the threshold.
struct Ink {
    // Bounds are inclusive pixel positions. -1 in left means no ink was found, which is what Any()
    // reads.
    int left = -1, top = -1, right = -1, bottom = -1;
    bool Any() const { return left >= 0; }
    // With nothing found this gives -1 - (-1) + 1 = 1, not 0, so check Any() before trusting a
    // size.
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// The comparison is strict: at the default threshold alpha 64 does not count and 65 does, which
// drops the faintest antialiased fringe.
Ink FindInk(const TBitmap32& b, int threshold = 64)
{
    Ink ink;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (AlphaComponent(b.Pixel(x, y)) > threshold) {
                // The first hit has to seed left, because std::min against the initial -1 would
                // keep -1 for good.
                if (!ink.Any()) {
                    ink.left = ink.right = x;
                    ink.top = y;
                }
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                // Rows are visited downwards, so the latest hit is the lowest one and needs no
                // std::max; top is fixed by the first hit for the same reason.
                ink.bottom = y;
            }
    return ink;
}

// Runs of rows that hold ink.
int InkBands(const TBitmap32& b)
{
    int bands = 0;
    // Remembers whether the previous row had ink. A band is counted only on the change from empty
    // to inked, so rows inked 0,1,1,0,1 make two bands, and one touching the bottom edge counts
    // too.
    bool in = false;
    for (int y = 0; y < b.Height(); ++y) {
        bool any = false;
        for (int x = 0; x < b.Width() && !any; ++x)
            any = AlphaComponent(b.Pixel(x, y)) > 64;
        if (any && !in)
            ++bands;
        in = any;
    }
    return bands;
}

TEST(TextRendererTest, DefaultsAndAssignmentRules)
{
    TGR32_Text t;
    EXPECT_EQ(t.FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(t.FontHeight(), 10);
    EXPECT_EQ(t.CoreHAlign(), tahCenter);
    EXPECT_EQ(t.FillSolid(), clBlack32);
    EXPECT_EQ(t.ContureColor(), clWhite32);
    EXPECT_EQ(t.BackgroundColor(), 255u);
    EXPECT_EQ(t.StringsCount(), 0);
    t.SetText(QString());
    EXPECT_EQ(t.StringsCount(), 0);  // not different: nothing changes

    // Heights above 2999 are cut to 2999, while 0 is accepted as it stands.
    t.SetFontHeight(5000);
    EXPECT_EQ(t.FontHeight(), 2999);
    t.SetFontHeight(0);
    EXPECT_EQ(t.FontHeight(), 0);

    t.SetBackgroundColor(0x00332211u);  // Windows colour: blue 0x33, green 0x22, red 0x11
    // While the background is transparent the getter answers 255, whatever was set. The colour is
    // still remembered, and turning transparency off reveals it with red and blue swapped into
    // place and full alpha.
    EXPECT_EQ(t.BackgroundColor(), 255u);
    t.SetBackgroundTransparent(false);
    EXPECT_EQ(t.BackgroundColor(), 0xFF112233u);
}

// A \r\n pair is one break, not two. A break at the very end opens no further line, so "one\r\n"
// has one line, yet a lone "\n" still yields one empty line.
TEST(TextRendererTest, TextSplitsIntoLines)
{
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("a\r\nb\rc\nd"), {"a", "b", "c", "d"}},
        {QStringLiteral("one\r\n"), {"one"}},
        {QStringLiteral("a\n\nb"), {"a", "", "b"}},
        {QStringLiteral("\n"), {""}},
    };
    for (const Case& c : cases) {
        TGR32_Text t;
        t.SetText(c.text);
        EXPECT_EQ(t.Lines(), c.lines) << qPrintable(c.text);
    }
    TGR32_Text t;
    t.SetText(QStringLiteral("x"));
    // Clearing a text that was set differs from never setting one: the result is a single line
    // holding a space, where a new object has no lines at all.
    t.SetText(QString());
    EXPECT_EQ(t.Lines(), QStringList{QStringLiteral(" ")});
    t.SetText(QString(MaxTextLength + 50, QLatin1Char('a')));
    EXPECT_EQ(t.Text().size(), MaxTextLength);
}

TEST(TextRendererTest, FontFallbackFollowsTheRequestedName)
{
    // One object is reused on purpose: each name must be resolved from the request alone, even
    // right after another fallback was in effect.
    TGR32_Text t;
    t.SetFontName(QStringLiteral("Liberation Serif"));
    EXPECT_EQ(t.FontName(), QStringLiteral("Liberation Serif"));
    t.SetFontName(QStringLiteral("No Such Face 123"));
    EXPECT_EQ(t.FontName(), QStringLiteral("Arial"));
    t.SetFontName(QStringLiteral("VENECIA"));
    EXPECT_EQ(t.FontName(), QStringLiteral("Majestic"));
    t.SetFontName(QStringLiteral("Elzevir"));
    EXPECT_EQ(t.FontName(), QStringLiteral("Veltrane"));
    // The previous name no longer decides.
    t.SetFontName(QStringLiteral("Nothing Like It"));
    EXPECT_EQ(t.FontName(), QStringLiteral("Arial"));
    EXPECT_TRUE(IsFontInstalled(QStringLiteral("Majestic")));
}

TEST(TextRendererTest, MeasuresBoxesAndOutlineAllowance)
{
    TGR32_Text t;
    // Starting at -1 shows that CallSize really writes zeros for an empty text instead of leaving
    // its arguments alone.
    double w = -1, h = -1;
    t.CallSize(w, h, true);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    t.SetFontHeight(100);
    t.SetText(QStringLiteral("Пример"));
    double w1, h1, fw, fh;
    t.CallSize(w1, h1, true);
    t.FullSize(fw, fh, true);
    EXPECT_GT(w1, 150);
    EXPECT_GT(h1, 50);
    EXPECT_LT(h1, 130);
    // FullSize adds one pixel to the measured text; an outline adds its own width as well, here 3
    // % of 100 = 3, which makes 1 + 3 = 4 in both directions.
    EXPECT_DOUBLE_EQ(fw, w1 + 1);
    EXPECT_DOUBLE_EQ(fh, h1 + 1);
    t.SetContureEnable(true);  // 3 % of L = 100
    t.FullSize(fw, fh, true);
    EXPECT_DOUBLE_EQ(fw, w1 + 4);
    EXPECT_DOUBLE_EQ(fh, h1 + 4);

    // A second line adds the line height and its extent below the baseline.
    t.SetText(QStringLiteral("Пример\r\nПример"));
    double w2, h2;
    t.CallSize(w2, h2, true);
    // The width is that of the widest line, and both lines are the same, so only the height may
    // grow.
    EXPECT_DOUBLE_EQ(w2, w1);
    EXPECT_GT(h2, h1 + 100);
    EXPECT_LT(h2, h1 + 130);

    // Scaling counts only when asked for.
    t.SetFontScale({2, 2});
    double ws, hs, wu, hu;
    t.CallSize(ws, hs, true);
    t.CallSize(wu, hu, false);
    // The tolerance is wider here because glyphs measured at twice the size need not be exactly
    // twice as wide.
    EXPECT_NEAR(ws, 2 * w2, 2);
    EXPECT_NEAR(wu, w2, 0.01);

    // The height goes from 100 to 3000, past the 2999 at which SetFontHeight stops. The object
    // without text below keeps its 2000.
    t.AdaptiveFontHeight(30);
    EXPECT_EQ(t.FontHeight(), 3000);
    TGR32_Text empty;
    empty.SetFontHeight(2000);
    empty.AdaptiveFontHeight(3);
    EXPECT_EQ(empty.FontHeight(), 2000);
}

TEST(TextRendererTest, TextureTiles)
{
    // The tile keeps the 2:1 proportions of the texture, and swapping the sides of the area halves
    // it, so orientation matters and not just the area.
    EXPECT_EQ(TextureTileSize(1000, 600, 200, 100), QSize(180, 90));
    EXPECT_EQ(TextureTileSize(600, 1000, 200, 100), QSize(90, 45));
}

TEST(TextRendererTest, ClearColourRule)
{
    // The buffer is cleared to alpha 0 but with a chosen colour underneath: the solid fill colour
    // for a solid fill, white for a gradient or texture, and the outline colour in the outlined
    // case.
    struct Case {
        TGR32_TextFillMode mode;
        bool outline;
        TColor32 expected;
    } cases[] = {
        {tfmSolid, false, 0x00123456u},
        {tfmGradient, false, 0x00FFFFFFu},
        {tfmTexture, false, 0x00FFFFFFu},
        {tfmGradient, true, 0x00ABCDEFu},
    };
    for (const Case& c : cases) {
        TGR32_Text t;
        t.SetFillSolid(0xFF123456u);
        t.SetContureColor(0xFFABCDEFu);
        t.SetContureEnable(c.outline);
        t.SetFillMode(c.mode);
        TBitmap32 b(20, 10);
        // Opaque black matches none of the expected values, so a Draw that skipped clearing would
        // be noticed.
        b.Clear(clBlack32);
        t.Draw(b, {0, 0, 20, 10});  // no text: only the cleared buffer
        EXPECT_EQ(b.Pixel(3, 3), c.expected) << int(c.mode);
    }
    TGR32_Text t;
    t.SetBackgroundTransparent(false);
    // Red sits in the lowest byte of a Windows colour, so 0x000000FF comes out as opaque red,
    // 0xFFFF0000.
    t.SetBackgroundColor(0x000000FFu);
    TBitmap32 b(5, 5);
    t.Draw(b, {0, 0, 5, 5});
    EXPECT_EQ(b.Pixel(2, 2), 0xFFFF0000u);
}

// The colours a text is drawn in: inside a full block glyph the solid fill
// colour exactly, opaque; with an outline, the outline colour exactly where
// the glyph alone has no ink, and the fill still inside; a gradient fill
// row by row.
TEST(TextRendererTest, FillAndOutlineColoursAreDrawnAsChosen)
{
    const TColor32 fill = Color32(200, 100, 40), outline = Color32(10, 220, 90);
    TGR32_Text t;
    t.SetFontName(QStringLiteral("Tahoma"));
    t.SetFontHeight(80);
    t.SetFillSolid(fill);
    t.SetContureColor(outline);
    t.SetText(QString(QChar(0x2588)));  // a full block
    t.SetContureEnable(true);
    t.SetContureLength(6);
    double w, h;
    t.FullSize(w, h, true);
    // Both bitmaps take the size measured with the outline on, so the outline fits and a pixel
    // position means the same place in either one.
    const int bw = int(std::lround(w)) + 4, bh = int(std::lround(h)) + 4;
    TBitmap32 outlined(bw, bh), plain(bw, bh);
    t.Draw(outlined, {0, 0, double(bw), double(bh)});
    t.SetContureEnable(false);
    t.Draw(plain, {0, 0, double(bw), double(bh)});

    const Ink ink = FindInk(plain);
    ASSERT_TRUE(ink.Any());
    ASSERT_GT(ink.Width(), 20);
    // The glyph is a filled block, so the middle of its ink is certain to lie inside it; with a
    // letter this point could fall in a gap.
    const int cx = ink.left + ink.Width() / 2, cy = ink.top + ink.Height() / 2;
    EXPECT_EQ(plain.Pixel(cx, cy), fill);
    EXPECT_EQ(outlined.Pixel(cx, cy), fill);
    int outlinePixels = 0, outlineInside = 0;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            if (outlined.Pixel(x, y) == outline) {
                ++outlinePixels;
                // Adds 1 where the glyph drawn without an outline is already fully opaque, that
                // is, where the outline colour covers the inside.
                outlineInside += AlphaComponent(plain.Pixel(x, y)) == 255;
            }
    // An outline just one pixel wide down the left and right sides would already give two pixels
    // per ink row, so the count has to exceed that.
    EXPECT_GT(outlinePixels, 2 * ink.Height()) << "the outline colour is not drawn as chosen";
    EXPECT_LT(outlineInside, outlinePixels);

    // A gradient fill from (0, 100, 255) to (255, 100, 0) over a buffer 256
    // rows high: the ramp's entry i is (i, 100, 255 - i) and row y of the
    // buffer shows entry y, so the glyph's inside is (y, 100, 255 - y).
    t.SetFillMode(tfmGradient);
    t.FillGradient().SetColor1(Color32(0, 100, 255));
    t.FillGradient().SetColor2(Color32(255, 100, 0));
    TBitmap32 graded(bw, 256);
    t.Draw(graded, {0, 0, double(bw), 256.0});
    const Ink gradedInk = FindInk(graded);
    ASSERT_TRUE(gradedInk.Any());
    int rows = 0;
    // Three rows are left out at either end, where antialiasing or the glyph's edge could mix the
    // colour.
    for (int y = gradedInk.top + 3; y <= gradedInk.bottom - 3; ++y) {
        const TColor32 inside = graded.Pixel(gradedInk.left + gradedInk.Width() / 2, y);
        ASSERT_EQ(AlphaComponent(inside), 255) << y;
        EXPECT_EQ(inside, Color32(uint8_t(y), 100, uint8_t(255 - y))) << y;
        ++rows;
    }
    // Guards against a loop that ran over few rows or none and so proved nothing.
    EXPECT_GT(rows, 40);
}

TEST(TextRendererTest, DrawsInsideTheMeasuredBlockWithItsAlignment)
{
    TGR32_Text t;
    t.SetFontHeight(60);
    t.SetFillSolid(clWhite32);
    t.SetText(QStringLiteral("Текст"));
    double w, h;
    t.FullSize(w, h, true);
    const int bw = int(std::lround(w)), bh = int(std::lround(h));

    TBitmap32 b(bw, bh);
    // The rectangle is exactly the measured size, so the ink has to come within a few pixels of
    // all four sides; a measurement too large or too small would show.
    t.Draw(b, {0, 0, w, h});
    const Ink ink = FindInk(b);
    ASSERT_TRUE(ink.Any());
    EXPECT_LE(ink.left, 2);
    EXPECT_GE(ink.right, bw - 3);
    EXPECT_LE(ink.top, 2);
    EXPECT_GE(ink.bottom, bh - 4);
    // Alpha is masked off: this row may hold ink or only the cleared background, and with a white
    // solid fill the colour part is white in both cases.
    EXPECT_EQ(b.Pixel(ink.left + ink.Width() / 2, 0) & 0x00FFFFFFu, 0x00FFFFFFu);

    // In a wider rectangle the alignment places the line.
    TBitmap32 wide(bw * 3, bh);
    // The rectangle is three blocks wide, which leaves 2 * bw free: none of it goes to the left of
    // the line, half of it, or all of it. Reusing the bitmap relies on Draw clearing it, since ink
    // left from the first pass would hold FindInk at 0.
    for (auto [align, expectLeft] : {std::pair{tahLeft, 0}, {tahCenter, bw}, {tahRight, 2 * bw}}) {
        t.SetCoreHAlign(align);
        t.Draw(wide, {0, 0, double(wide.Width()), double(bh)});
        EXPECT_NEAR(FindInk(wide).left, expectLeft, 3) << int(align);
    }
}

TEST(TextRendererTest, MirroredAndInvertedRectanglesFlipTheBlock)
{
    TGR32_Text t;
    t.SetFontHeight(40);
    // Left alignment with two lines of different length makes the block lopsided, so a missing
    // flip cannot pass for a correct one.
    t.SetCoreHAlign(tahLeft);
    t.SetText(QStringLiteral("Первая строка\nи вторая"));
    TBitmap32 upright(400, 200), mirrored(400, 200), inverted(400, 200);
    t.Draw(upright, {0, 0, 400, 200});
    // Swapping left and right in the rectangle asks for the mirror image, swapping top and bottom
    // for the upside-down one. Column x then lands on 399 - x, and row y on 199 - y.
    t.Draw(mirrored, {400, 0, 0, 200});
    t.Draw(inverted, {0, 200, 400, 0});
    const Ink u = FindInk(upright), m = FindInk(mirrored), v = FindInk(inverted);

    EXPECT_NEAR(m.left, 399 - u.right, 2);
    EXPECT_NEAR(m.right, 399 - u.left, 2);
    EXPECT_NEAR(m.top, u.top, 1);
    EXPECT_NEAR(v.top, 199 - u.bottom, 2);
    EXPECT_NEAR(v.left, u.left, 1);
    // Pixel for pixel the mirror image, up to antialiasing.
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
            differing += std::abs(int(AlphaComponent(upright.Pixel(x, y))) -
                                  int(AlphaComponent(mirrored.Pixel(399 - x, y)))) > 128;
    // A pixel counts only when its alpha differs by more than half the range, and a few such
    // pixels along glyph edges are tolerated.
    EXPECT_LT(differing, 40);
}

TEST(TextRendererTest, RepeatLayoutDrawsTheFirstLineDownTheRectangle)
{
    TGR32_Text t;
    t.SetFontHeight(40);
    // The letters "ooo" have no tall or hanging strokes, so empty rows separate the repeats and
    // InkBands can count them.
    t.SetText(QStringLiteral("ooo\nsecond"));
    t.Density = 0;
    t.DensityOffset = 10;
    TBitmap32 b(200, 500);
    t.SetCoreVAlign(tavTop);
    t.Draw(b, {0, 0, 200, 500});
    // 500 / (10 + 40) = 10, drawn 12 times; those below the bottom are cut.
    const int bands = InkBands(b);
    EXPECT_GE(bands, 9);
    EXPECT_LE(bands, 12);
}

TEST(TextRendererTest, ShadowGrowsTheBuffer)
{
    TGR32_Text t;
    t.SetFontHeight(150);  // offset 5, radius 3
    t.SetText(QStringLiteral("Тень"));
    t.SetShadowEnable(true);
    t.SetShadowColor(0xFF000000u);
    TBitmap32 b(300, 200);
    t.Draw(b, {0, 0, 300, 200});
    // Draw enlarges the bitmap it is given by shadow offset plus radius, here to 308 x 208, so
    // callers must read the size again afterwards.
    EXPECT_EQ(b.Width(), 300 + 5 + 3);
    EXPECT_EQ(b.Height(), 200 + 5 + 3);
}

TEST(TextRendererTest, AssignAndCopyFromTakeTheirSubsets)
{
    // The source gets values that differ from the defaults, so a property that was copied can be
    // told from one left alone.
    TGR32_Text a;
    a.SetFontName(QStringLiteral("Liberation Serif"));
    a.SetFontHeight(33);
    a.SetFontScale({2, 3});
    a.SetFontSkew({0.5, 0});
    a.SetCoreAngle(12);
    a.SetFillMode(tfmGradient);
    a.FillGradient().SetColor1(0xFF00FF00u);
    a.SetShadowEnable(true);
    a.SetShadowColor(0xFF0000FFu);
    a.SetBackgroundTransparent(false);
    a.SetBackgroundColor(0x00FF0000u);
    a.SetText(QStringLiteral("a\nb"));
    a.Density = 3;

    TGR32_Text b;
    b.Assign(a);
    EXPECT_EQ(b.FontName(), a.FontName());
    EXPECT_EQ(b.FontHeight(), 33);
    EXPECT_EQ(b.CoreAngle(), 12);
    EXPECT_EQ(b.FillMode(), tfmGradient);
    EXPECT_EQ(b.FillGradient().Color1(), 0xFF00FF00u);
    EXPECT_TRUE(b.ShadowEnable());
    EXPECT_EQ(b.StringsCount(), 2);
    // From here on the values are those of a new object: Assign passes over scale, shadow colour,
    // background and Density, though it does take the switch that enables the shadow.
    EXPECT_EQ(b.FontScale(), (TTextPoint{1, 1}));
    EXPECT_EQ(b.ShadowColor(), 0u);
    EXPECT_TRUE(b.BackgroundTransparent());
    EXPECT_EQ(b.Density, -1);

    TGR32_Text c;
    // CopyFrom also brings scale, skew, shadow colour and background, but Density stays behind
    // here too.
    c.CopyFrom(a);
    EXPECT_EQ(c.FontScale(), (TTextPoint{2, 3}));
    EXPECT_EQ(c.FontSkew(), (TTextPoint{0.5, 0}));
    EXPECT_EQ(c.ShadowColor(), 0xFF0000FFu);
    EXPECT_FALSE(c.BackgroundTransparent());
    // The Windows colour 0x00FF0000 is blue, hence 0xFF0000FF once converted.
    EXPECT_EQ(c.BackgroundColor(), 0xFF0000FFu);
    EXPECT_EQ(c.Text(), a.Text());
    EXPECT_EQ(c.Density, -1);
}

TEST(TextRendererTest, HostileSettingsDoNotBreakDrawing)
{
    // Zero, negative and oversized heights are combined with control characters in the text.
    // Nothing is asked of the picture, only that drawing returns and the measured sizes are
    // finite.
    for (double height : {0.0, -20.0, 5000.0}) {
        TGR32_Text t;
        t.SetFontHeight(height);
        t.SetText(QStringLiteral("\x01\x02 ok\t\x7f"));
        t.SetContureEnable(true);
        TBitmap32 b(64, 64);
        t.Draw(b, {0, 0, 64, 64});
        double w, h;
        t.FullSize(w, h, true);
        EXPECT_TRUE(std::isfinite(w) && std::isfinite(h));
    }
    TGR32_Text t;
    t.SetText(QStringLiteral("x"));
    t.SetFillMode(tfmTexture);
    // A texture that cannot be loaded leaves FillTexture() empty, and the text is then drawn in
    // the solid fill colour.
    t.SetFillTextureName(QStringLiteral("/no/such/texture.jpg"));
    t.SetFillSolid(0xFF00FF00u);
    t.SetFontHeight(40);
    TBitmap32 b(60, 60);
    t.Draw(b, {0, 0, 60, 60});
    int opaque = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (AlphaComponent(b.Pixel(x, y)) == 255) {
                // Only fully opaque pixels are compared, as edge pixels carry partial alpha. The
                // count makes sure that some text was drawn at all.
                ++opaque;
                EXPECT_EQ(b.Pixel(x, y), 0xFF00FF00u);
            }
    EXPECT_GT(opaque, 20);
    EXPECT_TRUE(t.FillTexture().Empty());
}

}  // namespace

#include <QFontDatabase>
#include <QFileInfo>
#include <QFontInfo>

#include "support/TestEnv.h"

namespace {

// The first-run form's label asks for "Roboto Medium": the program folder
// ships it, with its licence, and registered it answers that name.
TEST(TextRendererTest, ProgramFontsShipRobotoMedium)
{
    const QString fonts = qvtest::BuiltProgramDir() + QStringLiteral("/Resources/Fonts/");
    ASSERT_TRUE(QFileInfo::exists(fonts + QStringLiteral("Roboto-LICENSE-Apache-2.0.txt")));
    // addApplicationFont returns -1 when the file cannot be loaded, so 0 is already a valid id.
    const int id = QFontDatabase::addApplicationFont(fonts + QStringLiteral("Roboto-Medium.ttf"));
    ASSERT_GE(id, 0);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).join(QLatin1Char(',')).contains(QStringLiteral("Roboto")));
    // QFontInfo reports the font that was really matched, not the name requested, so a silent
    // substitution would show up here.
    const QFontInfo info(QFont(QStringLiteral("Roboto Medium")));
    EXPECT_TRUE(info.family().startsWith(QStringLiteral("Roboto"))) << qPrintable(info.family());
    // Registration lasts for the whole process; removing the font keeps it from affecting font
    // matching in tests that run later.
    QFontDatabase::removeApplicationFont(id);
}

}  // namespace

namespace {

// A line far wider than a band: filling in bands gives the very pixels of
// one pass, with the outline, a gradient and a turn.
TEST(TextRendererBandsTest, BandedFillIsTheSameAsOnePass)
{
    TGR32_Text t;
    t.SetFontHeight(40);
    t.SetText(QStringLiteral("Широкая строка текста, шире полосы заливки WWWW"));
    t.SetContureEnable(true);
    t.SetContureLength(5);
    t.SetContureColor(0xFF2040A0u);
    t.SetFillMode(tfmGradient);
    t.SetCoreAngle(-7);
    double w = 0, h = 0;
    t.FullSize(w, h, true);
    // The text must span several bands or the comparison means little: above 700 pixels, width 64
    // needs at least 11 bands and width 173 at least 5.
    ASSERT_GT(w, 700);
    auto render = [&](int band) {
        // TextFillBandWidth is a global that other drawing reads as well, so the old value is
        // restored before the lambda returns.
        const int saved = TextFillBandWidth;
        TextFillBandWidth = band;
        TBitmap32 out(int(w) + 20, int(h) + 80);
        t.Draw(out, {10, 40, 10 + w, 40 + h});
        TextFillBandWidth = saved;
        return out;
    };
    // A band width of 0 fills everything in one pass and serves as the reference.
    const TBitmap32 onePass = render(0);
    EXPECT_TRUE(render(64) == onePass);
    // A second width puts the seams at other columns, and the bitmaps must match exactly, with no
    // tolerance at the seams.
    EXPECT_TRUE(render(173) == onePass);
}

// Lines are drawn up to their first MaxTextLineLength characters; the text
// itself is kept whole.
TEST(TextRendererBandsTest, LongLinesAreDrawnUpToTheirLimit)
{
    TGR32_Text t;
    const QString longLine(MaxTextLineLength + 500, QLatin1Char('W'));
    t.SetText(QStringLiteral("короткая\r\n") + longLine);
    ASSERT_EQ(t.StringsCount(), 2);
    EXPECT_EQ(t.Lines()[0], QStringLiteral("короткая"));
    EXPECT_EQ(t.Lines()[1].size(), MaxTextLineLength);
    // Eight letters, two characters for \r\n and the uncut long line: the limit shortens what
    // Lines() returns, not what Text() keeps.
    EXPECT_EQ(t.Text().size(), 8 + 2 + longLine.size());
}

}  // namespace
