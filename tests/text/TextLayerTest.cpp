/*
 * Checks how a text layer turns its text and font settings into a bitmap and a rectangle on the
 * picture. The tests fill OriginalText and the Text renderer, then RepaintText redraws the bitmap
 * and refits Location; until it runs, the old bitmap stays. Sizes are compared with measured ones,
 * since glyph widths depend on the installed fonts. AdaptiveText works the other way round: it
 * derives a font height from a rectangle and the current bitmap, so a render has to come first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/layers/VqLayers.h"
#include "platform/gr32/TLayers.h"
#include "text/layer/TextLayer.h"

namespace {

TEST(TextLayerTest, Defaults)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    EXPECT_FALSE(layer->AlphaHit);
    EXPECT_TRUE(layer->Scaled);
    EXPECT_TRUE(layer->Cropped);
    EXPECT_EQ(layer->Text.FontHeight(), 72);
    EXPECT_EQ(layer->Text.CoreHAlign(), tahLeft);
    EXPECT_EQ(layer->Text.FillSolid(), clWhite32);
    EXPECT_FALSE(layer->Text.ContureEnable());
    EXPECT_EQ(layer->Bitmap().DrawMode(), TDrawMode::dmBlend);
    EXPECT_TRUE(layer->OriginalText.isEmpty());
    EXPECT_EQ(layer->ProportionalValue, 1.0);
}

TEST(TextLayerTest, EmptyTextIsAtLeastAZero)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    layer->RepaintText();
    // A separate renderer measures "0" at the layer's default height of 72, which gives a lower
    // bound for whatever font is installed.
    TGR32_Text zero;
    zero.SetFontHeight(72);
    zero.SetText(QStringLiteral("0"));
    double w, h;
    zero.FullSize(w, h, true);
    EXPECT_GE(layer->Bitmap().Width(), int(std::nearbyint(w)));
    EXPECT_GE(layer->Bitmap().Height(), int(std::nearbyint(h)));
}

TEST(TextLayerTest, FirstRenderAnchorsTheRightEdgeLaterOnesKeepTheCentre)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    // A rectangle without size marks a single point. The first render puts the top right corner
    // there, so a bitmap 180 wide gives Left = 100 - 180 = -80.
    layer->SetLocation({100, 50, 100, 50});
    layer->OriginalText = QStringLiteral("Текст");
    layer->RepaintText();
    // Kept as a copy, because the next render moves the layer's own rectangle.
    const TLayerRect first = layer->Location();
    EXPECT_DOUBLE_EQ(first.Right, 100);
    EXPECT_DOUBLE_EQ(first.Top, 50);
    EXPECT_DOUBLE_EQ(first.Width(), layer->Bitmap().Width());
    EXPECT_DOUBLE_EQ(first.Height(), layer->Bitmap().Height());

    layer->OriginalText = QStringLiteral("Текст подлиннее\nв две строки");
    layer->RepaintText();
    const TLayerRect second = layer->Location();
    EXPECT_GT(second.Width(), first.Width());
    EXPECT_GT(second.Height(), first.Height());
    // Later renders grow the box evenly around the old centre; half a pixel is left for rounding.
    EXPECT_NEAR((second.Left + second.Right) / 2, (first.Left + first.Right) / 2, 0.5);
    EXPECT_NEAR((second.Top + second.Bottom) / 2, (first.Top + first.Bottom) / 2, 0.5);
    // One picture pixel per bitmap pixel.
    EXPECT_DOUBLE_EQ(second.Width(), layer->Bitmap().Width());
}

TEST(TextLayerTest, TurnedTextGetsItsBoundingBox)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    // Identical glyphs: the turned block's ink is symmetric about its centre.
    layer->OriginalText = QStringLiteral("ОООО");
    layer->RepaintText();
    // The upright size has to be read before the angle is set, as the next render changes the
    // bitmap.
    const int w = layer->Bitmap().Width(), h = layer->Bitmap().Height();
    layer->Text.SetCoreAngle(30);
    layer->RepaintText();
    const double a = 30 * 3.14159265358979323846 / 180;
    // Bounding box of a turned rectangle: 200 x 80 at 30 degrees needs 200 * 0.866 + 80 * 0.5 =
    // 213 across and 200 * 0.5 + 80 * 0.866 = 169 down.
    EXPECT_NEAR(layer->Bitmap().Width(), w * std::cos(a) + h * std::sin(a), 2);
    EXPECT_NEAR(layer->Bitmap().Height(), w * std::sin(a) + h * std::cos(a), 2);
    // The block is centred in the box.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    const TBitmap32& b = layer->Bitmap();
    // Finds the extent of the ink, leaving out pixels with an alpha of 64 or less, such as faint
    // glyph edges. Without ink minX stays at 1 << 30 and the checks below fail.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (AlphaComponent(b.Pixel(x, y)) > 64) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    // Left margin against right margin: in a box 213 wide, ink from 10 to 202 leaves 213 - 1 - 202
    // = 10.
    EXPECT_NEAR(minX, b.Width() - 1 - maxX, 6);
    EXPECT_NEAR(minY, b.Height() - 1 - maxY, 6);
}

TEST(TextLayerTest, ResizeByAHandleScalesTheFont)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    auto* band = new TVqRubberbandLayer(&layers);
    layer->SetLocation({0, 0, 0, 0});
    layer->OriginalText = QStringLiteral("Масштаб");
    layer->RepaintText();
    band->SetChildLayer(layer);
    const TLayerRect before = layer->Location();
    const int h0 = layer->Bitmap().Height();

    // The bottom-right handle pulled down and right to twice the height.
    TLayerRect proposed = band->ProposeDrag(before, TDragState::SizeBR, before.Width(), before.Height());
    layer->AdaptiveText(proposed);
    layer->RepaintText();
    // The font grows by the new rectangle's height over the bitmap's: with h0 = 80 and 160
    // proposed, 72 * 160 / 80 = 144.
    EXPECT_DOUBLE_EQ(layer->Text.FontHeight(), 72.0 * proposed.Height() / h0);
    EXPECT_NEAR(layer->Bitmap().Height(), 2 * h0, h0 * 0.1);

    // Beyond the renderer's cap for assigned heights.
    layer->Text.SetFontHeight(2000);
    // Needed before AdaptiveText, which takes its ratio against the height of the rendered bitmap.
    layer->RepaintText();
    TLayerRect twice = layer->Location();
    twice.Bottom = twice.Top + 2 * layer->Bitmap().Height();
    layer->AdaptiveText(twice);
    EXPECT_DOUBLE_EQ(layer->Text.FontHeight(), 4000);
}

TEST(TextLayerTest, AdaptiveTextOnAnEmptyBitmapDoesNothing)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    layer->OriginalText = QStringLiteral("x");
    layer->Text.SetText(QStringLiteral("x"));
    // No render has run, so there is no bitmap height to divide by and the font has to stay as it
    // was.
    layer->AdaptiveText({0, 0, 100, 100});
    EXPECT_EQ(layer->Text.FontHeight(), 72);
}

TEST(TextLayerTest, CopyFrom)
{
    TLayerCollection layers;
    auto* source = new TTextLayer(&layers);
    source->SetLocation({10, 20, 10, 20});
    source->OriginalText = QStringLiteral("Копия");
    source->Text.SetFontScale({1.5, 1});
    source->Text.SetShadowColor(0xFF112233u);
    source->Proportionality = true;
    source->ProportionalValue = 1.5;
    source->RepaintText();
    // Master alpha sits on the bitmap, not in Text, so copying Text alone would lose it.
    source->Bitmap().SetMasterAlpha(128);

    auto* target = new TTextLayer(&layers);
    target->OriginalText = QStringLiteral("old");
    target->RepaintText();
    const TBitmap32 oldPicture = target->Bitmap();

    // Any other layer: nothing changes.
    auto* picture = new TVqBitmapLayer(&layers);
    target->CopyFrom(picture, false);
    EXPECT_EQ(target->OriginalText, QStringLiteral("old"));

    target->CopyFrom(source, true);
    EXPECT_EQ(target->OriginalText, QStringLiteral("Копия"));
    EXPECT_EQ(target->Location(), source->Location());
    EXPECT_TRUE(target->Proportionality);
    EXPECT_EQ(target->ProportionalValue, 1.5);
    EXPECT_EQ(target->Bitmap().MasterAlpha(), 128);
    EXPECT_EQ(target->Text.FontScale(), (TTextPoint{1.5, 1}));
    EXPECT_EQ(target->Text.ShadowColor(), 0xFF112233u);
    EXPECT_TRUE(target->Bitmap() == oldPicture);  // no repaint yet

    target->RepaintText();
    EXPECT_EQ(target->Bitmap().Width(), source->Bitmap().Width());
    EXPECT_EQ(target->Bitmap().Height(), source->Bitmap().Height());
}

TEST(TextLayerTest, HugeTextsAreCutToTheLargestBitmap)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    layer->Text.SetFontHeight(300);
    layer->OriginalText = QString(1500, QChar(0x0416));
    layer->RepaintText();
    // Even at 100 pixels a glyph, 1500 glyphs on one line would need 150000 pixels; the layer has
    // to stop at its cap and still produce a bitmap.
    EXPECT_LE(layer->Bitmap().Width(), MaxTextLayerSide);
    EXPECT_GT(layer->Bitmap().Height(), 0);
}

}  // namespace
