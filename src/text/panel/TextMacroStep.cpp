/*
 * Carries a text layer through a macro line and back. Recording goes from the layer to a TTextStep
 * and then to joined pieces; replay reads the pieces into a TTextStep and applies it to a layer.
 * Pieces are found by position alone, so the writer and the reader must keep the same order. The
 * reader replaces missing or unreadable pieces by defaults and limits most numbers, so a short or
 * damaged line still gives a complete step.
 */
#include "text/panel/TextMacroStep.h"

#include <algorithm>
#include <cmath>

#include "automation/MacroParams.h"
#include "platform/win/TIniFile.h"
#include "text/layer/TextLayer.h"

namespace {

// The colours the defaults name (Windows colour values).
constexpr TColorWin kDefBackground = 15780518, kDefContour = 65280, kDefShadow = 0, kDefSolid = 0,
                    kDefGradient1 = 16711680, kDefGradient2 = 16777215;

// True is written as -1, not 1.
QString Bool(bool v) { return v ? QStringLiteral("-1") : QStringLiteral("0"); }
QString Real(double v) { return FormatDecimalComma(v); }
QString Colour(uint32_t c) { return QString::number(c); }

// A piece as the player sees it: empty when the line is shorter.
QString Piece(const QStringList& pieces, int n) { return n >= 1 && n <= pieces.size() ? pieces[n - 1] : QString(); }

double ReadReal(const QStringList& pieces, int n, double def)
{
    // Infinity and NaN count as unreadable too, so they never reach the layer's coordinates or
    // scales.
    double v = 0;
    if (!ParseDecimal(Piece(pieces, n), v) || !std::isfinite(v))
        return def;
    return v;
}

// Whole numbers only: "4,5" or "x" give the default.
int ReadInt(const QStringList& pieces, int n, int def)
{
    bool ok = false;
    // A number too large for int also fails here and gives the default, not the nearest limit.
    const int v = Piece(pieces, n).trimmed().toInt(&ok);
    return ok ? v : def;
}

bool ReadBool(const QStringList& pieces, int n, bool def)
{
    bool v = def;
    if (ParseMacroBool(Piece(pieces, n), v))
        return v;
    return def;
}

TColor32 ReadColour(const QStringList& pieces, int n, TColorWin def)
{
    // The default is a Windows colour and needs converting, while a number in the piece is taken
    // as it stands.
    const TColor32 fallback = WinColorToColor32(def);
    if (!pieces.isEmpty() && n <= pieces.size())
        return ParseTextStepColor(pieces[n - 1], fallback);
    return fallback;
}

}  // namespace

// Reads a decimal colour number; out is written only on success, so callers keep their earlier
// value otherwise. A leading minus is skipped, so "-5" reads as 5, while an empty piece, a lone
// "-" or any other character fails.
bool ReadColourPiece(const QString& piece, uint32_t& out)
{
    QStringView s(piece);
    if (s.startsWith(QLatin1Char('-')))
        s = s.mid(1);
    if (s.isEmpty())
        return false;
    uint32_t v = 0;
    for (const QChar ch : s) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
        // Unsigned arithmetic wraps without an error: "4294967296" gives 0.
        v = v * 10u + uint32_t(ch.unicode() - u'0');
    }
    out = v;
    return true;
}

uint32_t ParseTextStepColor(const QString& piece, uint32_t defaultValue)
{
    uint32_t v = defaultValue;
    return ReadColourPiece(piece, v) ? v : defaultValue;
}

// Takes a snapshot of the layer for recording; the picture size and the backing come from the
// caller because the layer does not hold them. Fractional outline widths, angles and font heights
// are rounded to whole numbers, ties to even, so 2.5 is recorded as 2.
TTextStep TextStepFromLayer(const TTextLayer& layer, int pictureWidth, int pictureHeight,
                            const TTextStepBacking& backing)
{
    const TGR32_Text& t = layer.Text;
    TTextStep s;
    s.Location = layer.Location();
    s.ProportionalValue = layer.ProportionalValue;
    s.Proportionality = layer.Proportionality;
    s.FontScaleX = t.FontScale().X;
    s.FontScaleY = t.FontScale().Y;
    s.Text = layer.OriginalText;
    s.BackgroundTransparent = t.BackgroundTransparent();
    s.BackgroundColor = t.BackgroundColor();
    s.MasterAlpha = int(layer.Bitmap().MasterAlpha());
    s.ContourOn = t.ContureEnable();
    s.ContourWidth = int(std::nearbyint(t.ContureLength()));
    s.ContourColor = t.ContureColor();
    s.ShadowOn = t.ShadowEnable();
    s.ShadowColor = t.ShadowColor();
    s.Angle = int(std::nearbyint(t.CoreAngle()));
    s.FontName = t.FontName();
    s.FontHeight = int(std::nearbyint(t.FontHeight()));
    s.Alignment = int(t.CoreHAlign());
    s.SolidColor = t.FillSolid();
    s.GradientColor1 = t.FillGradient().Color1();
    s.GradientColor2 = t.FillGradient().Color2();
    s.TextureFile = t.FillTextureName();
    s.FillMode = int(t.FillMode());
    s.Bold = (t.FontStyle() & fsBold) != 0;
    s.Italic = (t.FontStyle() & fsItalic) != 0;
    s.PictureHeight = pictureHeight;
    s.PictureWidth = pictureWidth;
    // Three cases: an unchecked backing writes a single 0, a checked one with a sticker writes -1
    // and its details, and a checked one without a sticker writes no backing piece at all.
    s.HasBackingPiece = !(backing.Checked && !backing.HasSticker);
    s.Backing = backing.Checked && backing.HasSticker;
    s.StickerFile = backing.StickerFile;
    s.BackingLocation = backing.Location;
    s.HasBackingColour = s.Backing && backing.Colour;
    s.BackingColour = backing.ColourValue;
    return s;
}

QString WriteTextStep(const TTextStep& s)
{
    QString text = s.Text;
    // The pair must go first; replacing single characters first would turn one "\r\n" into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), kMacroLineBreak);
    // A lone break of either kind is a line break too.
    text.replace(QLatin1Char('\n'), kMacroLineBreak);
    text.replace(QLatin1Char('\r'), kMacroLineBreak);
    QStringList p;
    // The order fixes the numbers ReadTextStep uses, counted from 1: the location is 1 to 4, the
    // text 9, the font name 19 and the picture width 30. Inserting a piece would shift everything
    // after it.
    p << Real(s.Location.Left) << Real(s.Location.Top) << Real(s.Location.Right) << Real(s.Location.Bottom);
    p << Real(s.ProportionalValue) << Bool(s.Proportionality);
    p << Real(s.FontScaleX) << Real(s.FontScaleY);
    p << text;
    p << Bool(s.BackgroundTransparent) << Colour(s.BackgroundColor) << QString::number(s.MasterAlpha);
    p << Bool(s.ContourOn) << Real(s.ContourWidth) << Colour(s.ContourColor);
    p << Bool(s.ShadowOn) << Colour(s.ShadowColor);
    p << Real(s.Angle) << s.FontName << Real(s.FontHeight) << QString::number(s.Alignment);
    p << Colour(s.SolidColor) << Colour(s.GradientColor1) << Colour(s.GradientColor2);
    p << s.TextureFile << QString::number(s.FillMode) << Bool(s.Bold) << Bool(s.Italic);
    p << QString::number(s.PictureHeight) << QString::number(s.PictureWidth);
    // The line ends after 30 pieces without a backing piece, after 31 when it is off, and after 36
    // or 37 when it is on.
    if (s.HasBackingPiece) {
        p << Bool(s.Backing);
        if (s.Backing) {
            p << s.StickerFile;
            p << Real(s.BackingLocation.Left) << Real(s.BackingLocation.Top) << Real(s.BackingLocation.Right)
              << Real(s.BackingLocation.Bottom);
            if (s.HasBackingColour)
                p << Colour(s.BackingColour);
        }
    }
    return JoinMacroPieces(p);
}

// Rebuilds a step from pieces numbered from 1. The current picture's width serves only to derive a
// font height when piece 20 is missing or unreadable.
TTextStep ReadTextStep(const QStringList& pieces, int currentPictureWidth)
{
    TTextStep s;
    s.Location = {ReadReal(pieces, 1, 1), ReadReal(pieces, 2, 1), ReadReal(pieces, 3, 1), ReadReal(pieces, 4, 1)};
    // Piece 5 is passed over: the value is 1 whatever was recorded, and ApplyTextStep sets 1 as
    // well.
    s.ProportionalValue = 1;
    s.Proportionality = ReadBool(pieces, 6, false);
    // The glyph scales are read as the numbers the recorder wrote: a
    // proportion of 1,5 replays as 1.5 (a whole-number reading would lose
    // every proportion but 1 and 2).
    auto scale = [&](int n) {
        // A scale out of range falls back to 1 and is not limited: 12 gives 1, not 10.
        const double v = ReadReal(pieces, n, 1);
        return v > 0 && v <= 10 ? v : 1.0;
    };
    s.FontScaleX = scale(7);
    s.FontScaleY = scale(8);
    QString text = Piece(pieces, 9);
    // Each break comes back as "\r\n", even one that was a lone "\n" or "\r" when recorded.
    text.replace(kMacroLineBreak, QStringLiteral("\r\n"), Qt::CaseInsensitive);
    s.Text = text;
    s.BackgroundTransparent = ReadBool(pieces, 10, true);
    s.BackgroundColor = ReadColour(pieces, 11, kDefBackground);
    // The range matters because ApplyTextStep narrows the value to 8 bits, where 256 would become
    // 0.
    s.MasterAlpha = std::clamp(ReadInt(pieces, 12, 255), 0, 255);
    s.ContourOn = ReadBool(pieces, 13, false);
    // The default 4 is for a missing or unreadable piece; a readable 0 becomes 1 and 9 becomes 7.
    s.ContourWidth = std::clamp(ReadInt(pieces, 14, 4), 1, 7);
    s.ContourColor = ReadColour(pieces, 15, kDefContour);
    s.ShadowOn = ReadBool(pieces, 16, false);
    s.ShadowColor = ReadColour(pieces, 17, kDefShadow);
    s.Angle = std::clamp(ReadInt(pieces, 18, 0), -180, 180);
    // Trimming only tests for a blank name; a real name keeps its surrounding spaces.
    s.FontName = Piece(pieces, 19).trimmed().isEmpty() ? QStringLiteral("Arial") : Piece(pieces, 19);
    // A twentieth of the width, ties to even: 1000 gives 50, and 1010 gives 50.5 and so 50 too.
    // The clamp below raises a result of 0 to 1.
    const int defHeight = int(std::nearbyint(currentPictureWidth / 20.0));
    s.FontHeight = std::clamp(ReadInt(pieces, 20, defHeight), 1, int(MaxTextFontHeight));
    // Unknown values become 0, since ApplyTextStep casts the number straight to the alignment
    // enum; the fill mode below is handled alike.
    const int align = ReadInt(pieces, 21, 0);
    s.Alignment = align >= 0 && align <= 2 ? align : 0;
    s.SolidColor = ReadColour(pieces, 22, kDefSolid);
    s.GradientColor1 = ReadColour(pieces, 23, kDefGradient1);
    s.GradientColor2 = ReadColour(pieces, 24, kDefGradient2);
    s.TextureFile = Piece(pieces, 25);
    const int mode = ReadInt(pieces, 26, 0);
    s.FillMode = mode >= 0 && mode <= 2 ? mode : 0;
    s.Bold = ReadBool(pieces, 27, false);
    s.Italic = ReadBool(pieces, 28, false);
    s.PictureHeight = ReadInt(pieces, 29, 100);
    s.PictureWidth = ReadInt(pieces, 30, 100);
    // Zero and negative sizes are replaced, so both picture sides are positive in every step read
    // here.
    if (s.PictureHeight <= 0)
        s.PictureHeight = 100;
    if (s.PictureWidth <= 0)
        s.PictureWidth = 100;
    // Tells a line that stops before the backing from one that says it is off; Backing is false in
    // both.
    s.HasBackingPiece = pieces.size() >= 31;
    s.Backing = ReadBool(pieces, 31, false);
    s.StickerFile = Piece(pieces, 32);
    s.BackingLocation = {ReadReal(pieces, 33, 1), ReadReal(pieces, 34, 1), ReadReal(pieces, 35, 1),
                         ReadReal(pieces, 36, 1)};
    // Only a colour the colour parser takes: a damaged piece means no colour.
    s.HasBackingColour = s.Backing && pieces.size() >= 37 && ReadColourPiece(pieces[36], s.BackingColour);
    return s;
}

// Sets up the layer and its renderer but does not render: RepaintText has to follow before the
// bitmap shows the step. The picture size and the backing fields of the step are not used here.
void ApplyTextStep(TTextLayer& layer, const TTextStep& s)
{
    TGR32_Text& t = layer.Text;
    // Stored as recorded, with no scaling to the current picture.
    layer.SetLocation(s.Location);
    layer.ProportionalValue = 1;
    layer.Proportionality = s.Proportionality;
    t.SetFontScale({s.FontScaleX, s.FontScaleY});
    layer.OriginalText = s.Text;
    t.SetBackgroundTransparent(s.BackgroundTransparent);
    t.SetBackgroundColor(Color32ToWinColor(s.BackgroundColor));
    layer.Bitmap().SetMasterAlpha(uint8_t(s.MasterAlpha));
    t.SetContureEnable(s.ContourOn);
    t.SetContureLength(s.ContourWidth);
    t.SetContureColor(s.ContourColor);
    t.SetShadowEnable(s.ShadowOn);
    t.SetShadowColor(s.ShadowColor);
    t.SetCoreAngle(s.Angle);
    t.SetFontName(s.FontName);
    t.SetFontHeight(s.FontHeight);
    t.SetCoreHAlign(TGR32_TextHAlign(s.Alignment));
    t.SetFillSolid(s.SolidColor);
    t.FillGradient().SetColor1(s.GradientColor1);
    t.FillGradient().SetColor2(s.GradientColor2);
    // An empty name leaves the texture the layer already has.
    if (!s.TextureFile.isEmpty())
        t.SetFillTextureName(s.TextureFile);
    t.SetFillMode(TGR32_TextFillMode(s.FillMode));
    // Built from nothing, so bold or italic left from the layer's earlier style does not survive.
    TFontStyles style = 0;
    if (s.Bold)
        style |= fsBold;
    if (s.Italic)
        style |= fsItalic;
    t.SetFontStyle(style);
}
