/*
 * Checks the text form in which a caption is stored as a macro step. WriteTextStep joins the
 * fields of a TTextStep into one string, SplitMacroParams cuts it into pieces, and ReadTextStep
 * rebuilds the step by piece position, putting a default where a piece is bad or absent.
 * TextStepFromLayer and ApplyTextStep connect the step to a live layer. Since the position gives a
 * piece its meaning, the tests pin down both indices and list lengths.
 */
#include <gtest/gtest.h>

#include "automation/MacroParams.h"
#include "platform/gr32/TLayers.h"
#include "text/layer/TextLayer.h"
#include "text/panel/TextMacroStep.h"

namespace {

TEST(TextMacroStepTest, ColourPiecesHaveTheirOwnParser)
{
    // The default passed to the parser is 7, a value that none of the valid pieces yields, so a
    // fallback can be told from a parsed number.
    struct Case {
        const char* piece;
        uint32_t expected;
    } cases[] = {
        {"255", 255},
        {"-255", 255},               // the minus is dropped
        {"12a", 7},                  // not all digits: the default
        {"", 7},                     // empty: the default
        {"-", 7},
        {" 12", 7},                  // a blank is not a digit
        {"4278190080", 4278190080u}, // opaque black as the renderer holds it
        {"4294967296", 0},           // wraps in 32 bits
        {"4294967297", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTextStepColor(QString::fromLatin1(c.piece), 7), c.expected) << c.piece;
}

// Builds a step whose values mostly differ from the reader's defaults, so a lost piece shows up:
// contour width 6 against 4, master alpha 200 against 255. Fields not set here, such as Italic and
// Backing, keep the values the struct starts with.
TTextStep SampleStep()
{
    TTextStep s;
    s.Location = {10.5, 20, 300.25, 80};
    s.Proportionality = true;
    s.ProportionalValue = 1.5;
    s.FontScaleX = 1.5;
    s.Text = QStringLiteral("Первая\r\nвторая");
    s.MasterAlpha = 200;
    s.ContourOn = true;
    s.ContourWidth = 6;
    s.ContourColor = 0xFF00FF00u;
    s.ShadowOn = true;
    s.ShadowColor = 0xFF101010u;
    s.Angle = -30;
    s.FontName = QStringLiteral("DejaVu Serif");
    s.FontHeight = 48;
    s.Alignment = 2;
    s.SolidColor = 0xFFAA0000u;
    s.GradientColor1 = 0xFF0000FFu;
    s.GradientColor2 = 0xFFFFFFFFu;
    s.TextureFile = QStringLiteral("/data/Textures/01.jpg");
    s.FillMode = 1;
    s.Bold = true;
    s.PictureHeight = 300;
    s.PictureWidth = 400;
    return s;
}

TEST(TextMacroStepTest, WrittenStepReadsBack)
{
    const TTextStep s = SampleStep();
    const QString text = WriteTextStep(s);
    const QStringList pieces = SplitMacroParams(text);
    // An assert rather than an expect, because the indexed reads below need the full list.
    ASSERT_EQ(pieces.size(), 31);  // no backing: the box's "0" ends the list
    // Fractions are written with a decimal comma, true flags as -1, and line breaks as "_||" so
    // that the text stays one piece.
    EXPECT_EQ(pieces[0], QStringLiteral("10,5"));
    EXPECT_EQ(pieces[5], QStringLiteral("-1"));
    EXPECT_EQ(pieces[8], QStringLiteral("Первая_||вторая"));
    // The contour colour 0xFF00FF00 as an unsigned decimal: 4278190080 + 65280 = 4278255360.
    EXPECT_EQ(pieces[14], QStringLiteral("4278255360"));
    EXPECT_EQ(pieces[30], QStringLiteral("0"));

    // The second argument feeds the default font height, a twentieth of it. Here that would be 50,
    // so reading 48 proves that the piece itself was used.
    const TTextStep r = ReadTextStep(pieces, 1000);
    EXPECT_EQ(r.Location, s.Location);
    EXPECT_TRUE(r.Proportionality);
    // The stretch still survives, because it travels in FontScaleX.
    EXPECT_EQ(r.ProportionalValue, 1.0);  // not read back
    EXPECT_DOUBLE_EQ(r.FontScaleX, 1.5);
    EXPECT_EQ(r.Text, s.Text);
    EXPECT_EQ(r.MasterAlpha, 200);
    EXPECT_TRUE(r.ContourOn);
    EXPECT_EQ(r.ContourWidth, 6);
    EXPECT_EQ(r.ContourColor, s.ContourColor);
    EXPECT_EQ(r.ShadowColor, s.ShadowColor);
    EXPECT_EQ(r.Angle, -30);
    EXPECT_EQ(r.FontName, s.FontName);
    EXPECT_EQ(r.FontHeight, 48);
    EXPECT_EQ(r.Alignment, 2);
    EXPECT_EQ(r.SolidColor, s.SolidColor);
    EXPECT_EQ(r.GradientColor1, s.GradientColor1);
    EXPECT_EQ(r.TextureFile, s.TextureFile);
    EXPECT_EQ(r.FillMode, 1);
    EXPECT_TRUE(r.Bold);
    EXPECT_FALSE(r.Italic);
    EXPECT_EQ(r.PictureHeight, 300);
    EXPECT_EQ(r.PictureWidth, 400);
    EXPECT_FALSE(r.Backing);
}

TEST(TextMacroStepTest, BackingPiecesFollowTheBox)
{
    TTextStep s = SampleStep();
    // Checked without a sticker definition: the list ends after the width.
    s.HasBackingPiece = false;
    QStringList pieces = SplitMacroParams(WriteTextStep(s));
    EXPECT_EQ(pieces.size(), 30);
    TTextStep r = ReadTextStep(pieces, 1000);
    EXPECT_FALSE(r.HasBackingPiece);
    EXPECT_FALSE(r.Backing);
    // With a sticker: 36 pieces.
    s.HasBackingPiece = true;
    s.Backing = true;
    s.StickerFile = QStringLiteral("$APPDIR#Stickers/1.xml");
    s.BackingLocation = {1, 2, 3, 4};
    pieces = SplitMacroParams(WriteTextStep(s));
    // The 30 common pieces, the backing flag, the sticker file and four coordinates: 30 + 1 + 1 +
    // 4 = 36.
    ASSERT_EQ(pieces.size(), 36);
    r = ReadTextStep(pieces, 1000);
    EXPECT_TRUE(r.Backing);
    EXPECT_EQ(r.StickerFile, s.StickerFile);
    EXPECT_EQ(r.BackingLocation, (TLayerRect{1, 2, 3, 4}));
}

TEST(TextMacroStepTest, BadPiecesTakeTheDefaults)
{
    QStringList pieces;
    for (int i = 0; i < 31; ++i)
        pieces << QStringLiteral("x");
    pieces[8] = QStringLiteral("a_||B_||c");
    // The font name has to be empty to reach its default, since "x" would pass as a name.
    pieces[18] = QString();
    const TTextStep r = ReadTextStep(pieces, 801);
    EXPECT_EQ(r.Location, (TLayerRect{1, 1, 1, 1}));
    EXPECT_EQ(r.FontScaleX, 1.0);
    EXPECT_EQ(r.Text, QStringLiteral("a\r\nB\r\nc"));
    // An unreadable piece turns this flag on, so a default is not the same as false.
    EXPECT_TRUE(r.BackgroundTransparent);
    EXPECT_EQ(r.MasterAlpha, 255);
    EXPECT_EQ(r.ContourWidth, 4);
    // The colour defaults are Windows colour numbers, so they have to be converted before they are
    // compared with the renderer's format.
    EXPECT_EQ(r.ContourColor, WinColorToColor32(65280));
    EXPECT_EQ(r.SolidColor, WinColorToColor32(0));
    EXPECT_EQ(r.GradientColor1, WinColorToColor32(16711680));
    EXPECT_EQ(r.FontName, QStringLiteral("Arial"));
    EXPECT_EQ(r.FontHeight, 40);  // 801 / 20, rounded
    EXPECT_EQ(r.PictureWidth, 100);
    EXPECT_EQ(r.PictureHeight, 100);

    // Out of their lists: left and solid; whole numbers only.
    QStringList more = pieces;
    more[20] = QStringLiteral("7");
    more[25] = QStringLiteral("-1");
    // A fraction is not rounded but refused, so the height falls back to 801 / 20 = 40 instead of
    // 37 or 38.
    more[19] = QStringLiteral("37,5");
    // An angle out of range is brought to the nearest limit, 180, while the negative picture
    // height below falls back to 100.
    more[17] = QStringLiteral("999");
    more[28] = QStringLiteral("-5");
    const TTextStep m = ReadTextStep(more, 801);
    EXPECT_EQ(m.Alignment, 0);
    EXPECT_EQ(m.FillMode, 0);
    EXPECT_EQ(m.FontHeight, 40);
    EXPECT_EQ(m.Angle, 180);
    EXPECT_EQ(m.PictureHeight, 100);
    // The "_||" mark in any letter case.
    more[8] = QStringLiteral("a_||b");
    EXPECT_EQ(ReadTextStep(more, 801).Text, QStringLiteral("a\r\nb"));

    // No pieces at all.
    const TTextStep e = ReadTextStep({}, 100);
    EXPECT_EQ(e.FontHeight, 5);
    EXPECT_FALSE(e.HasBackingPiece);
}

TEST(TextMacroStepTest, LayerRoundTrip)
{
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    layer->SetLocation({5, 6, 70, 40});
    layer->OriginalText = QStringLiteral("Привет\r\nмир");
    // The default for a width of 640 would be 640 / 20 = 32, so 33 cannot come from a lost piece.
    layer->Text.SetFontHeight(33);
    layer->Text.SetContureEnable(true);
    layer->Text.SetContureLength(3);
    layer->Text.SetCoreAngle(-45);
    layer->Text.SetFillMode(tfmGradient);
    layer->Text.SetFontStyle(fsItalic);
    layer->Bitmap().SetMasterAlpha(128);
    // The whole chain runs here: layer to step, step to string, string to pieces, and from the
    // pieces into a second layer.
    const QStringList pieces = SplitMacroParams(WriteTextStep(TextStepFromLayer(*layer, 640, 480)));
    auto* copy = new TTextLayer(&layers);
    ApplyTextStep(*copy, ReadTextStep(pieces, 640));
    EXPECT_EQ(copy->Location(), layer->Location());
    EXPECT_EQ(copy->OriginalText, layer->OriginalText);
    EXPECT_EQ(copy->Text.FontHeight(), 33);
    EXPECT_TRUE(copy->Text.ContureEnable());
    EXPECT_EQ(copy->Text.ContureLength(), 3);
    EXPECT_EQ(copy->Text.CoreAngle(), -45);
    EXPECT_EQ(copy->Text.FillMode(), tfmGradient);
    EXPECT_EQ(copy->Text.FontStyle(), TFontStyles(fsItalic));
    EXPECT_EQ(copy->Bitmap().MasterAlpha(), 128);
    // These colours were not set above, so the comparison shows that the layer's own defaults make
    // the trip too.
    EXPECT_EQ(copy->Text.FillSolid(), layer->Text.FillSolid());
    EXPECT_EQ(copy->Text.ContureColor(), layer->Text.ContureColor());
}

}  // namespace
