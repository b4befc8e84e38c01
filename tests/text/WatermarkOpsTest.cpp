/*
 * Checks the arithmetic and drawing behind a text watermark repeated over a photo, from the choice
 * of what to rebuild down to the stored macro step. The text path runs from a measured first line
 * that spans the photo's diagonal, through a layer built on the diagonal square, to a turned
 * bitmap set back on the same centre. That layer route is the yardstick for the direct full-size
 * apply. The step tests then write the same settings as text pieces and read them back for photos
 * of other widths. The tests share no state, and fake measuring functions stand in wherever exact
 * line lengths matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "automation/MacroParams.h"
#include "document/layers/MainFormLayers.h"
#include "document/layers/VqLayers.h"
#include "platform/gr32/TLayers.h"
#include "text/layer/TextLayer.h"
#include "text/watermark/WatermarkOps.h"

namespace {

// A watermark of the chosen style is kept while previewing, and one of another style is cleaned
// away first. The final step overrides both and creates, even when the built style already
// matches.
TEST(WatermarkOpsTest, NextStepPreparingTable)
{
    struct Case {
        TWaterMarkStyle built, chosen;
        bool finalStep;
        TWaterMarkCleaner want;
    } cases[] = {
        {wtmNone, wtmSquareText, false, wtmcCreate},
        {wtmSquareText, wtmSquareText, false, wtmcSkip},
        {wtmSquareText, wtmSquareText, true, wtmcCreate},
        {wtmSquareImage, wtmSquareText, false, wtmcClean},
        {wtmOneImage, wtmSquareImage, false, wtmcClean},
        {wtmOneImage, wtmSquareImage, true, wtmcCreate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextStepPreparing(c.built, c.chosen, c.finalStep), c.want) << c.built << " " << c.chosen;
}

TEST(WatermarkOpsTest, ReductionRuleAndFactors)
{
    // Each side is capped at 1024 on its own: 1920 x 1080 becomes 1024 x 1024, while 800 x 600 is
    // under the cap and stays.
    EXPECT_EQ(WatermarkPreviewBox(QSize(1920, 1080)), QSize(1024, 1024));
    EXPECT_EQ(WatermarkPreviewBox(QSize(800, 600)), QSize(800, 600));
    const QSize box(1024, 1024);
    struct Case {
        int w, h;
        bool replaying, normal;
    } cases[] = {
        {1024, 5000, false, true},   // fits across
        {5000, 1024, false, true},   // fits down
        {1025, 1025, false, false},  // larger both ways
        {1025, 1025, true, true},    // a replay keeps full size
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNormalWatermarkSize(c.w, c.h, box, c.replaying), c.normal) << c.w << "x" << c.h;

    TBitmap32 photo;
    photo.SetSize(3000, 2000);
    photo.Clear(Color32(10, 20, 30));
    // 3000 x 2000 shrinks by 1024 / 3000, which gives a height of 682.67. The tolerance of 1
    // leaves the rounding direction open.
    const TWorkingCopy reduced = MakeWorkingCopy(photo, box, false);
    EXPECT_EQ(reduced.Bitmap.Width(), 1024);
    EXPECT_NEAR(reduced.Bitmap.Height(), 683, 1);
    EXPECT_TRUE(reduced.Reduced());
    EXPECT_DOUBLE_EQ(reduced.RealSizeKoefX, 3000.0 / 1024);
    // The vertical factor comes from the height really made, not from the horizontal factor. With
    // 683 rows it is 2.9283 against 2.9297 across, so the two must not be swapped.
    EXPECT_DOUBLE_EQ(reduced.RealSizeKoefY, 2000.0 / reduced.Bitmap.Height());

    const TWorkingCopy full = MakeWorkingCopy(photo, box, true);
    EXPECT_EQ(full.Bitmap.Width(), 3000);
    EXPECT_FALSE(full.Reduced());

    TBitmap32 narrow;
    narrow.SetSize(900, 3000);
    // 900 fits across the box, so the 3000 rows stay as they are and the factor is exactly 1, not
    // merely close to it.
    const TWorkingCopy kept = MakeWorkingCopy(narrow, box, false);
    EXPECT_EQ(kept.Bitmap.Height(), 3000);
    EXPECT_EQ(kept.RealSizeKoefX, 1.0);
}

// The steps stand for shares of the line height: -0.25, -0.1, 0, 0.25, 0.5, 0.75, 1, 2, 3, 4 and
// 5. With a height of 40 they give the whole numbers listed here.
TEST(WatermarkOpsTest, DensityOffsetTable)
{
    const double h = 40;
    const int want[] = {-10, -4, 0, 10, 20, 30, 40, 80, 120, 160, 200};
    for (int step = 0; step <= 10; ++step)
        EXPECT_EQ(GetDensityOffset(step, h), want[step]) << step;
    // Steps outside 0 to 10 give no offset instead of reading past the table.
    EXPECT_EQ(GetDensityOffset(-1, h), 0);
    EXPECT_EQ(GetDensityOffset(11, h), 0);
    // Halves go to the even neighbour: 0.25 x 18 = 4.5.
    EXPECT_EQ(GetDensityOffset(3, 18), 4);
    // The slider ends: 10 overlaps by a quarter line, 1 leaves four lines.
    EXPECT_EQ(GetDensityOffset(DensityStep(10), 40), -10);
    // 160 is four lines of 40, the entry of step 9, so the slider counts against the table:
    // position 10 is step 0 and position 1 is step 9.
    EXPECT_EQ(GetDensityOffset(DensityStep(1), 40), 160);
    // 60 percent of 255 is 153. Values above 100 percent stop at 255 and so cannot wrap round in a
    // byte.
    EXPECT_EQ(OpacityToMasterAlpha(60), 153);
    EXPECT_EQ(OpacityToMasterAlpha(100), 255);
    EXPECT_EQ(OpacityToMasterAlpha(150), 255);
}

// Every character 10 pixels wide, spaces too.
double FakeWidth(const QString& s) { return 10.0 * s.size(); }

TEST(WatermarkOpsTest, WaterMarkTxtFillsTheDiagonal)
{
    int calls = 0;
    auto measure = [&](const QString& s) {
        ++calls;
        return FakeWidth(s);
    };
    // "ab" + 2 spaces, hip 95: ten characters are the first line 95 or wider.
    const TWaterMarkTxt r = GetWaterMarkTxt(QStringLiteral("ab"), 2, 95, 20, 5, measure);
    ASSERT_FALSE(r.Blank);
    const QStringList lines = r.Text.split(QLatin1Char('\r'));
    EXPECT_EQ(lines[0], QStringLiteral("ab  ab  ab"));
    // round(95 / (5 + 20)) = 4 further lines.
    EXPECT_EQ(r.LineCount, 5);
    EXPECT_EQ(lines.size(), 5);
    // Only the first line is repeated out to the diagonal. The further lines hold the text once
    // with a single space, although two spaces were asked for.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], QStringLiteral("ab "));

    // A long line costs few measurements.
    calls = 0;
    // 20000 pixels at 10 a character need 2000 characters. Growing the line one character at a
    // time would cost about 2000 calls, so the limit of 30 forces a faster search.
    const TWaterMarkTxt wide = GetWaterMarkTxt(QStringLiteral("x"), 0, 20000, 15, 0, measure);
    EXPECT_EQ(wide.Text.split(QLatin1Char('\r'))[0].size(), 2000);
    EXPECT_LT(calls, 30);

    // An empty text is one space; a unit already wider than hip stays.
    EXPECT_EQ(GetWaterMarkTxt(QString(), 0, 5, 10, 0, measure).Text.split(QLatin1Char('\r'))[0], QStringLiteral(" "));
    // The unit is 70 pixels against a hip of 40 and still goes in whole. The next case, 100
    // against 30, is cut: three characters go in front and four behind, which leaves "def".
    EXPECT_EQ(GetWaterMarkTxt(QStringLiteral("abcdef"), 1, 40, 10, 0, measure).Text.split(QLatin1Char('\r'))[0],
              QStringLiteral("abcdef "));
    // Far wider than hip: its middle, just wide enough.
    EXPECT_EQ(GetWaterMarkTxt(QStringLiteral("abcdefghij"), 0, 30, 10, 0, measure).Text.split(QLatin1Char('\r'))[0],
              QStringLiteral("def"));
}

TEST(WatermarkOpsTest, WaterMarkTxtEndsForAFontThatDrawsNothing)
{
    int calls = 0;
    // The width is 1 for whatever text is passed, so adding characters never brings the line
    // nearer to 1000. The search has to notice this and report a blank result instead of looping.
    const TWaterMarkTxt r = GetWaterMarkTxt(QStringLiteral("abc"), 4, 1000, 20, 0, [&](const QString&) {
        ++calls;
        return 1.0;  // the outline allowance alone
    });
    EXPECT_TRUE(r.Blank);
    EXPECT_LT(calls, 5);

    // A width that grows too slowly stops at the renderer's longest line.
    const TWaterMarkTxt slow =
        GetWaterMarkTxt(QStringLiteral("a"), 0, 1e9, 20, 0, [](const QString& s) { return double(s.size()); });
    // This width does grow, one pixel a character, so the font counts as drawing. Only the length
    // limits end a search that would otherwise want a billion characters.
    EXPECT_FALSE(slow.Blank);
    EXPECT_EQ(slow.Text.split(QLatin1Char('\r'))[0].size(), MaxTextLineLength);
    EXPECT_LE(slow.Text.size(), MaxTextLength);
}

TEST(WatermarkOpsTest, TenThousandCharactersStayQuick)
{
    const QString text(10000, QLatin1Char('w'));
    // The text measures 100000 pixels against a diagonal of 3000. No clock is read here; the
    // length limits are what keep the work bounded.
    const TWaterMarkTxt r = GetWaterMarkTxt(text, 4, 3000, 15, 0, FakeWidth);
    EXPECT_LE(r.Text.split(QLatin1Char('\r'))[0].size(), MaxTextLineLength);
    EXPECT_LE(r.Text.size(), MaxTextLength);

    TBitmap32 photo;
    photo.SetSize(400, 300);
    photo.Clear(clBlack32);
    TTiledTextParams p;
    p.Text = text;
    EXPECT_TRUE(ApplyTiledTextWatermark(photo, p, 15));
}

TEST(WatermarkOpsTest, LayerCoversTheDiagonalSquare)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    TTiledTextParams p;
    p.Text = QStringLiteral("Образец");
    ASSERT_TRUE(BuildTiledTextLayer(*layer, p, 30, 400, 300));
    // 400 x 300 has a diagonal of 500. A square of that side around the photo's centre still
    // covers all four corners after a turn by any angle, because they lie 250 from the centre.
    const double hip = 500;
    const TLayerRect r = layer->Location();
    EXPECT_EQ(layer->Tag, 55);
    EXPECT_GE(r.Width(), hip);
    EXPECT_GE(r.Height(), hip);
    EXPECT_NEAR((r.Left + r.Right) / 2, 200, 0.01);
    EXPECT_NEAR((r.Top + r.Bottom) / 2, 150, 0.01);
    EXPECT_EQ(layer->Bitmap().MasterAlpha(), 153);

    // Blank texts build nothing.
    p.Text = QStringLiteral("   ");
    auto* blank = new TTextLayer(&layers);
    EXPECT_FALSE(BuildTiledTextLayer(*blank, p, 30, 400, 300));
}

// The layer turned and flattened as the window's preview does it.
TBitmap32 ByLayer(const TBitmap32& photo, const TTiledTextParams& p, double font)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    EXPECT_TRUE(BuildTiledTextLayer(*layer, p, font, photo.Width(), photo.Height()));
    // The box is read before the bitmap is replaced, as its centre is what the turned bitmap must
    // be placed on.
    const TLayerRect before = layer->Location();
    TBitmap32 turned = RotateTiledBitmap(layer->Bitmap(), p.Angle);
    layer->Bitmap() = turned;
    // A turned bitmap usually has other sides than the old box. Without a new location the layer
    // would stretch it into the unturned shape.
    layer->SetLocation(RecentredTiledBox(before, turned.Width(), turned.Height()));
    TBitmap32 out;
    FlattenLayers(photo, layers, out);
    return out;
}

TEST(WatermarkOpsTest, FullSizeApplyEqualsTheTurnedLayerFlattened)
{
    TBitmap32 photo;
    photo.SetSize(320, 200);
    // Neighbouring pixels differ in red across and in green down, so text shifted by a single
    // pixel blends into different values and shows in the count.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            photo.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 90));
    for (int angle : {0, -28, 90, 135}) {
        TTiledTextParams p;
        p.Text = QStringLiteral("Quarvelink");
        p.Angle = angle;
        p.Color = 0x0000FF;  // red
        const TBitmap32 want = ByLayer(photo, p, 24);
        TBitmap32 got = photo;
        ASSERT_TRUE(ApplyTiledTextWatermark(got, p, 24));
        int differ = 0, changed = 0, worst = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const TColor32 a = got.Pixel(x, y), b = want.Pixel(x, y);
                differ += a != b;
                for (int sh : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)));
                // Counts pixels the watermark really touched. Without it, two results that both
                // left the photo alone would agree perfectly and pass.
                changed += a != photo.Pixel(x, y);
            }
        // The layer's own 1:1 paint rounds a sample now and then.
        EXPECT_LE(differ, 320 * 200 / 1000) << angle;
        EXPECT_LE(worst, 2) << angle;
        // Rows of text cover a good part of the photo, at any angle.
        EXPECT_GT(changed, 320 * 200 / 10) << angle;
    }
}

TEST(WatermarkOpsTest, RotationKeepsTheCentre)
{
    TBitmap32 bmp;
    bmp.SetSize(100, 60);
    bmp.Clear(clWhite32);
    const TBitmap32 turned = RotateTiledBitmap(bmp, -90);
    EXPECT_EQ(turned.Width(), 60);
    EXPECT_EQ(turned.Height(), 100);
    // The old centre is (60.4, 50.6). A 60 x 100 box around it would start at (30.4, 0.6), and the
    // expected corner is the whole pixel (30, 1).
    const TLayerRect box = RecentredTiledBox({10.4, 20.6, 110.4, 80.6}, turned.Width(), turned.Height());
    EXPECT_EQ(box.Left, 10 + 20);
    EXPECT_EQ(box.Top, 21 - 20);
    EXPECT_EQ(box.Width(), 60);
    EXPECT_EQ(RotateTiledBitmap(bmp, 0).Width(), 100);
}

TEST(WatermarkOpsTest, StepWritesElevenPiecesInOrder)
{
    // The order of the pieces is a contract with ReadWtmTxtSqStep, which finds them by position.
    // The last two are the photo's width and the full-size font, the latter written with a decimal
    // comma.
    TWtmTxtSqStep s;
    s.Text = QStringLiteral("Мой текст");
    s.FontName = QStringLiteral("Arial");
    s.FontSize = QStringLiteral("40");
    s.Bold = true;
    s.Color = 255;
    s.Density = 4;
    s.Opacity = 60;
    s.Angle = -28;
    s.PictureWidth = 4000;
    s.FinTxtSize = 156.25;
    const QStringList pieces = SplitMacroParams(WriteWtmTxtSqStep(s));
    EXPECT_EQ(pieces, (QStringList{"Мой текст", "Arial", "40", "1", "0", "255", "4", "60", "-28", "4000", "156,25"}));

    // A terminator in the text cannot shift the pieces.
    s.Text = QStringLiteral("a/|\\b");
    EXPECT_EQ(SplitMacroParams(WriteWtmTxtSqStep(s)).size(), 11);
}

TEST(WatermarkOpsTest, StepReplayScalesTheFont)
{
    // Piece 9 is the recorded width and piece 10 the full-size font. With "0" there, the full size
    // follows the scaled size: 100 x 2000 / 4000 = 50.
    const QStringList recorded{"Текст", "Arial", "100", "1", "0", "255", "3", "70", "45", "4000", "0"};
    struct Case {
        int width;
        int size;
        double fin;
    } cases[] = {
        {4000, 100, 100},
        {2000, 50, 50},
        {400, 15, 15},    // 10 is below 16
        {640, 16, 16},
    };
    for (const Case& c : cases) {
        const TWtmTxtSqReplay r = ReadWtmTxtSqStep(recorded, c.width);
        EXPECT_EQ(r.Params.FontSize, c.size) << c.width;
        EXPECT_DOUBLE_EQ(r.FinTxtSize, c.fin) << c.width;
    }
    const TWtmTxtSqReplay r = ReadWtmTxtSqStep(recorded, 4000);
    EXPECT_TRUE(r.Params.Bold);
    EXPECT_FALSE(r.Params.Italic);
    EXPECT_EQ(r.Params.Color, 255u);
    EXPECT_EQ(r.Params.Density, 3);
    EXPECT_EQ(r.Params.Opacity, 70);
    EXPECT_EQ(r.Params.Angle, 45);

    // A recorded full-size font scales by the widths.
    QStringList fin = recorded;
    // 234.5 x 2000 / 4000 = 117.25. The fraction is kept here, unlike the whole font size of the
    // preview.
    fin[10] = QStringLiteral("234,5");
    EXPECT_DOUBLE_EQ(ReadWtmTxtSqStep(fin, 2000).FinTxtSize, 117.25);
}

TEST(WatermarkOpsTest, StepReplayBadInput)
{
    // Not numbers: defaults; width 0: no scaling; blank text: nothing.
    const TWtmTxtSqReplay r =
        ReadWtmTxtSqStep({"x", "", "big", "yes", "no", "red", "a", "b", "c", "0", "zz"}, 1000);
    EXPECT_FALSE(r.Blank);
    EXPECT_EQ(r.Params.FontSize, 100);  // W0 div 10 at W0 = W
    EXPECT_EQ(r.Params.FontName, QStringLiteral("Arial"));
    // The word "yes" does not switch a style on; the writer stores these flags as 1 and 0.
    EXPECT_FALSE(r.Params.Bold);
    EXPECT_EQ(r.Params.Color, 16777215u);
    EXPECT_EQ(r.Params.Density, 4);
    EXPECT_EQ(r.Params.Opacity, 60);
    EXPECT_EQ(r.Params.Angle, -28);
    EXPECT_DOUBLE_EQ(r.FinTxtSize, 100);

    // Numbers out of range are clamped to the nearest end instead of replaced by defaults. The
    // list has only ten pieces and a negative width, so the font stays at 40 unscaled.
    const TWtmTxtSqReplay clamped = ReadWtmTxtSqStep({"x", "Arial", "40", "0", "0", "0", "99", "-5", "999", "-7"}, 800);
    EXPECT_EQ(clamped.Params.Density, 10);
    EXPECT_EQ(clamped.Params.Opacity, 0);
    EXPECT_EQ(clamped.Params.Angle, 180);
    EXPECT_EQ(clamped.Params.FontSize, 40);

    EXPECT_TRUE(ReadWtmTxtSqStep({"   ", "Arial"}, 800).Blank);
    // An empty list counts as blank text, so a reader must check the number of pieces before it
    // takes the first one.
    EXPECT_TRUE(ReadWtmTxtSqStep({}, 800).Blank);
}

}  // namespace
