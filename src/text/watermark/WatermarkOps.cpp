/*
 * Lays a repeated line of text over a picture and writes and reads the macro step that records it,
 * with small helpers for choosing a preview step and a reduced working copy. BuildTiledTextLayer
 * turns clamped parameters into an unturned text block centred on the picture, with
 * GetWaterMarkTxt working out how long the line and how many the rows must be. The turn comes
 * afterwards: RotateTiledBitmap with RecentredTiledBox makes a turned bitmap and its box, while
 * ApplyTiledTextWatermark draws straight into the photo through the same TiledTurn.
 * ReadWtmTxtSqStep rescales recorded sizes to the current picture width. No state is kept between
 * calls.
 */
#include "text/watermark/WatermarkOps.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "automation/MacroParams.h"
#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/Resamplers.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/win/TIniFile.h"
#include "text/layer/TextLayer.h"

namespace {

// Halves to the even neighbour, the program's rounding.
double RoundEven(double v) { return std::nearbyint(v); }

// The longest row count a layer could need: more rows than pixels never show.
constexpr int kMaxRows = MaxTextLayerSide;

}  // namespace

TWaterMarkCleaner NextStepPreparing(TWaterMarkStyle built, TWaterMarkStyle chosen, bool finalStep)
{
    // Tested before the equality check, so a final step creates the watermark again even when the
    // chosen style is already built.
    if (built == wtmNone || finalStep)
        return wtmcCreate;
    if (built == chosen)
        return wtmcSkip;
    return wtmcClean;
}

QSize WatermarkPreviewBox(QSize screen)
{
    return QSize(std::clamp(screen.width(), 1, 1024), std::clamp(screen.height(), 1, 1024));
}

bool IsNormalWatermarkSize(int width, int height, QSize box, bool replaying)
{
    // One fitting side is enough: with a 1024x768 box a 4000x700 picture counts as normal, and
    // MakeWorkingCopy then leaves it at full size.
    return box.width() >= width || box.height() >= height || replaying;
}

TWorkingCopy MakeWorkingCopy(const TBitmap32& photo, QSize box, bool fullSize)
{
    TWorkingCopy c;
    c.Bitmap = photo;  // shared until written
    if (fullSize || photo.Empty() || IsNormalWatermarkSize(photo.Width(), photo.Height(), box, false))
        return c;
    const int w = photo.Width(), h = photo.Height();
    ResizeBitmap32(&c.Bitmap, box.width(), box.height(), true, 0);
    // The factors come from the size the bitmap really got, not from the box: 4000 pixels reduced
    // to 1000 give 4.0. The test keeps a failed resize from dividing by zero.
    if (c.Bitmap.Width() > 0 && c.Bitmap.Height() > 0) {
        c.RealSizeKoefX = double(w) / c.Bitmap.Width();
        c.RealSizeKoefY = double(h) / c.Bitmap.Height();
    }
    return c;
}

// ---- Tiled text ------------------------------------------------------------------------------

TTiledTextParams ClampTiledTextParams(TTiledTextParams p)
{
    p.FontSize = std::clamp(p.FontSize, 15, int(MaxTextFontHeight));
    p.Density = std::clamp(p.Density, 1, 10);
    p.Opacity = std::clamp(p.Opacity, 0, 100);
    p.Angle = std::clamp(p.Angle, -180, 180);
    p.Color &= 0xFFFFFFu;
    if (p.FontName.trimmed().isEmpty())
        p.FontName = QStringLiteral("Arial");
    return p;
}

// Only the space character counts as blank, so a tab or line break passes as text.
// BuildTiledTextLayer therefore turns tabs into spaces before asking.
bool IsNotNilTxt(const QString& text)
{
    for (const QChar ch : text)
        if (ch != QLatin1Char(' '))
            return true;
    return false;
}

// Reverses the slider: position 10 gives step 0, the tightest, and position 1 gives step 9, the
// loosest. The step is used both as the number of spaces after each repeat and as the key to the
// row gap.
int DensityStep(int sliderPosition) { return 10 - std::clamp(sliderPosition, 1, 10); }

// Gap added to the font height between rows; a negative one makes rows overlap. For a height of
// 40, step 0 gives -10, step 2 gives 0, step 5 gives 30 and step 9 gives 160.
int GetDensityOffset(int densityStep, double fontHeight)
{
    const double h = RoundEven(fontHeight);
    switch (densityStep) {
    case 0: return int(RoundEven(-0.25 * h));
    case 1: return int(RoundEven(-0.1 * h));
    case 2: return 0;
    case 3: return int(RoundEven(0.25 * h));
    case 4: return int(RoundEven(0.5 * h));
    case 5: return int(RoundEven(0.75 * h));
    case 6:
    case 7:
    case 8:
    case 9:
    case 10: return int(h * (densityStep - 5));
    default: return 0;
    }
}

uint8_t OpacityToMasterAlpha(int percent)
{
    // For example, 60 percent gives 153 and 100 percent gives 255.
    return uint8_t(std::clamp(RoundEven(std::clamp(percent, 0, 100) * 2.55), 0.0, 255.0));
}

// Builds a first line at least hip wide, unless the length limit stops it, then adds rows until
// the block is about hip high. The lineWidth callback is the only source of measurements, so the
// searches below try to call it few times.
TWaterMarkTxt GetWaterMarkTxt(const QString& text, int densityStep, double hip, double fontHeight, int rowGap,
                              const std::function<double(const QString&)>& lineWidth)
{
    TWaterMarkTxt r;
    QString unit = text.isEmpty() ? QStringLiteral(" ") : text;
    // The edit is one line; breaks from elsewhere would start new rows.
    unit.replace(QLatin1Char('\r'), QLatin1Char(' '));
    unit.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The unit now holds at least one character, because empty text became a space above. Without
    // that, prefix() would never reach its length and would loop forever.
    unit += QString(std::max(densityStep, 0), QLatin1Char(' '));
    unit.truncate(MaxTextLineLength);
    int unitLen = int(unit.size());

    auto prefix = [&](int len) {
        QString s;
        s.reserve(len);
        while (s.size() < len)
            s += unit.left(len - s.size());
        return s;
    };
    // With hip at 0 no line is widened and no further rows are added.
    if (!std::isfinite(hip))
        hip = 0;

    // The smallest length whose line is at least hip wide: widths only grow
    // as characters are appended, so double until one is, then halve.
    int len = unitLen;
    double w = lineWidth(prefix(len));
    if (w > 2 * hip && unitLen > 1) {
        // A text far wider than the square: only its middle shows there
        // (the line is centred), so the line is that middle, just wide
        // enough, and every row costs a fraction of the glyphs.
        auto middle = [&](int n) { return unit.mid((unitLen - n) / 2, n); };
        // hi is always a length known to be wide enough, and lo one that is not. Each longer
        // middle contains the shorter ones, which is what makes halving valid.
        int lo = 0, hi = unitLen;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (lineWidth(middle(mid)) >= hip)
                hi = mid;
            else
                lo = mid;
        }
        // The cut piece is already at least hip wide, so the widening below is skipped and
        // prefix(len) returns exactly this piece.
        unit = middle(hi);
        len = hi;
        w = lineWidth(unit);
    }
    // Suppose 8 characters measure 100 and hip is 350, with even spacing. Doubling tries 16 (200)
    // and 32 (400), then halving between them settles on 28, which measures 350.
    if (hip > w) {
        int lo = len;
        double wLo = w;
        int hi = -1;
        while (hi < 0) {
            if (lo >= MaxTextLineLength)
                break;  // the renderer draws no longer line
            const int next = std::min(lo * 2, MaxTextLineLength);
            const double wn = lineWidth(prefix(next));
            if (wn >= hip) {
                // Written as a negation so that a width that is not a number also ends the search
                // here.
                hi = next;
            } else if (!(wn > wLo)) {
                // At least one whole unit more and no wider: a font that
                // draws nothing. Nothing would ever cover the picture.
                r.Blank = true;
                return r;
            } else {
                lo = next;
                wLo = wn;
            }
        }
        // No permitted length reached hip, so the line keeps the maximum length and stays narrower
        // than the square.
        if (hi < 0) {
            len = lo;
        } else {
            while (hi - lo > 1) {
                const int mid = lo + (hi - lo) / 2;
                if (lineWidth(prefix(mid)) >= hip)
                    hi = mid;
                else
                    lo = mid;
            }
            len = hi;
        }
    }
    const QString line = prefix(len);

    // Further lines: each character of the line once (the same glyph box
    // height as the line itself).
    QString rowText;
    QSet<QChar> seen;
    for (const QChar ch : line)
        if (!seen.contains(ch)) {
            seen.insert(ch);
            rowText += ch;
        }
    // With height 40, gap 0 and hip 500 the quotient is 12.5, which rounds to 12 further rows and
    // a LineCount of 13. The clamp comes before the conversion to int, so a huge quotient cannot
    // overflow it.
    const double step = rowGap + fontHeight;
    double n = step > 0 ? RoundEven(hip / step) : 0;
    n = std::clamp(n, 0.0, double(kMaxRows));
    // Each further row costs its characters plus one carriage return. Rows that would push the
    // text past MaxTextLength are dropped, and a negative room counts as none.
    const qsizetype room = (MaxTextLength - line.size()) / (rowText.size() + 1);
    const int rows = int(std::min<double>(n, double(std::max<qsizetype>(room, 0))));

    r.Text.reserve(line.size() + rows * (rowText.size() + 1));
    r.Text = line;
    for (int i = 0; i < rows; ++i) {
        r.Text += QLatin1Char('\r');
        r.Text += rowText;
    }
    r.LineCount = rows + 1;
    return r;
}

// Used as the side of the text square because no corner lies farther than half of it from the
// centre, so the square covers the picture at any angle: 800x600 gives 1000. The casts come before
// the products, which could overflow an int.
double Diagonal(int width, int height) { return std::sqrt(double(width) * width + double(height) * height); }

// Returns false for text of only spaces and tabs, or for a font that draws nothing; the layer's
// settings have already been changed by then. The size comes from fontHeight, not from the
// FontSize in the parameters, and the Angle is left to the caller.
bool BuildTiledTextLayer(TTextLayer& layer, const TTiledTextParams& in, double fontHeight, int width, int height)
{
    const TTiledTextParams p = ClampTiledTextParams(in);
    TGR32_Text& t = layer.Text;
    layer.Tag = 55;
    layer.Proportionality = true;
    layer.ProportionalValue = 1.0;
    t.SetFontScale({1, 1});
    t.SetFontName(p.FontName);
    t.SetFontHeight(fontHeight);
    TFontStyles style = 0;
    if (p.Bold)
        style |= fsBold;
    if (p.Italic)
        style |= fsItalic;
    t.SetFontStyle(style);
    t.SetFillMode(tfmSolid);
    t.SetFillSolid(WinColorToColor32(p.Color));
    t.SetCoreAngle(0);
    t.SetContureEnable(false);
    t.SetShadowEnable(false);
    t.SetBackgroundTransparent(true);
    t.SetCoreHAlign(tahCenter);
    t.SetCoreVAlign(tavCenter);

    const double hip = Diagonal(width, height);
    const int step = DensityStep(p.Density);
    const int gap = GetDensityOffset(step, t.FontHeight());
    t.Density = step;
    t.DensityOffset = gap;

    QString text = p.Text;
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (!IsNotNilTxt(text))
        return false;
    // Measuring writes every trial line into t itself, so font, style and scale must be set before
    // this call, and t is left holding the last line tried.
    const TWaterMarkTxt lines = GetWaterMarkTxt(text, step, hip, t.FontHeight(), gap, [&t](const QString& line) {
        t.SetText(line);
        double w = 0, h = 0;
        t.FullSize(w, h, true);
        return w;
    });
    if (lines.Blank)
        return false;
    layer.OriginalText = lines.Text;

    // The square of side hip centred on the picture; the rendered block is
    // centred on it.
    const double cx = width / 2.0, cy = height / 2.0;
    layer.SetLocation({cx - hip / 2, cy - hip / 2, cx + hip / 2, cy + hip / 2});
    layer.RepaintText();
    const double bw = layer.Bitmap().Width(), bh = layer.Bitmap().Height();
    // The box is shrunk or grown to the bitmap's own size so it is not stretched. A 1100x1040
    // bitmap on an 800x600 picture runs from -150 to 950 and from -220 to 820.
    layer.SetLocation({cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2});
    layer.Bitmap().SetMasterAlpha(OpacityToMasterAlpha(p.Opacity));
    return true;
}

namespace {

// The turn of a view's bitmap layer by its angle (-layerAngle) about the
// bitmap's centre, moved so the turned bounds start at the origin; the
// turned bitmap's size is the bounds rounded.
TAffineTransformation TiledTurn(int w, int h, int layerAngle, QSize& turnedSize)
{
    TAffineTransformation t;
    if (layerAngle != 0)
        t.Rotate(w / 2.0, h / 2.0, -layerAngle);
    QRectF b = t.GetTransformedBounds(QRectF(0, 0, w, h));
    // A 200x100 bitmap turned by 90 degrees spans 50 to 150 across and -50 to 150 down. This shift
    // brings it to the origin, with a size of 100x200.
    t.Translate(-b.left(), -b.top());
    b = t.GetTransformedBounds(QRectF(0, 0, w, h));
    turnedSize = QSize(int(std::lround(b.width())), int(std::lround(b.height())));
    return t;
}

}  // namespace

TBitmap32 RotateTiledBitmap(const TBitmap32& unrotated, int layerAngle)
{
    if (layerAngle == 0 || unrotated.Empty())
        return unrotated;
    QSize size;
    const TAffineTransformation t = TiledTurn(unrotated.Width(), unrotated.Height(), layerAngle, size);
    TBitmap32 src = unrotated;  // shares the pixels; only the draw mode differs
    // Opaque mode copies the text pixels with their alpha instead of blending them into the empty
    // target. Blending and the master alpha are set on the result, for when it is drawn later.
    src.SetDrawMode(TDrawMode::dmOpaque);
    TBitmap32 out;
    out.SetSize(size.width(), size.height());
    Transform(out, src, t, TDraftResampler());
    out.SetDrawMode(TDrawMode::dmBlend);
    out.SetMasterAlpha(unrotated.MasterAlpha());
    return out;
}

// Keeps the old centre to within a pixel and puts the box on whole pixels. A box from -150 to 950
// that becomes 1300 wide starts at -250; an odd difference is halved towards zero.
TLayerRect RecentredTiledBox(const TLayerRect& oldBox, int turnedWidth, int turnedHeight)
{
    const int oldLeft = int(RoundEven(oldBox.Left)), oldTop = int(RoundEven(oldBox.Top));
    const int oldW = int(RoundEven(oldBox.Width())), oldH = int(RoundEven(oldBox.Height()));
    const int left = oldLeft - (turnedWidth - oldW) / 2;
    const int top = oldTop - (turnedHeight - oldH) / 2;
    return {double(left), double(top), double(left + turnedWidth), double(top + turnedHeight)};
}

// The photo is written only by the last Transform, so each false return leaves it unchanged.
bool ApplyTiledTextWatermark(TBitmap32& photo, const TTiledTextParams& p, double fontHeight)
{
    if (photo.Empty())
        return false;
    TLayerCollection layers;
    auto* layer = new TTextLayer(&layers);
    if (!BuildTiledTextLayer(*layer, p, fontHeight, photo.Width(), photo.Height()))
        return false;
    TBitmap32 src = layer->Bitmap();
    if (src.Empty())
        return false;
    // The turned layer is never made: each photo pixel samples the unturned
    // text where the turned, re-centred layer would have put it.
    QSize turned;
    // The angle is clamped here again because BuildTiledTextLayer clamps only its own copy of the
    // parameters.
    TAffineTransformation t = TiledTurn(src.Width(), src.Height(), ClampTiledTextParams(p).Angle, turned);
    const TLayerRect box = RecentredTiledBox(layer->Location(), turned.width(), turned.height());
    t.Translate(box.Left, box.Top);
    src.SetDrawMode(TDrawMode::dmBlend);
    Transform(photo, src, t, TDraftResampler());
    return true;
}

// ---- Macro operation 47 ----------------------------------------------------------------------

QString WriteWtmTxtSqStep(const TWtmTxtSqStep& s)
{
    // The order is the format: ReadWtmTxtSqStep fetches these eleven pieces by position, counting
    // from 1, so a piece added or moved here must change there too.
    QStringList p;
    p << s.Text << s.FontName << s.FontSize;
    p << (s.Bold ? QStringLiteral("1") : QStringLiteral("0")) << (s.Italic ? QStringLiteral("1") : QStringLiteral("0"));
    p << QString::number(s.Color & 0xFFFFFFu);
    p << FormatDecimalComma(s.Density) << FormatDecimalComma(s.Opacity) << FormatDecimalComma(s.Angle);
    p << QString::number(s.PictureWidth) << FormatDecimalComma(s.FinTxtSize);
    return JoinMacroPieces(p);
}

namespace {

// Counts from 1. A missing piece reads as empty, so a short step falls back to defaults instead of
// failing.
QString Piece(const QStringList& pieces, int n) { return n >= 1 && n <= pieces.size() ? pieces[n - 1] : QString(); }

// Leaves out untouched on failure; callers rely on this to keep the default they stored
// beforehand.
bool ReadNumber(const QStringList& pieces, int n, double& out)
{
    double v = 0;
    if (!ParseDecimal(Piece(pieces, n).trimmed(), v) || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Limits the value before converting it, so a huge number ends at hi rather than overflowing. The
// default is returned as given, without limits.
int ReadInt(const QStringList& pieces, int n, int def, int lo, int hi)
{
    double v = 0;
    if (!ReadNumber(pieces, n, v))
        return def;
    return int(std::clamp(RoundEven(v), double(lo), double(hi)));
}

}  // namespace

// Rebuilds the parameters for a picture of another width. A step recorded at width 2000 with size
// 80 and replayed at 1000 gets a scale of 0.5 and a size of 40. For blank text only Blank and the
// text are filled in.
TWtmTxtSqReplay ReadWtmTxtSqStep(const QStringList& pieces, int currentWidth)
{
    TWtmTxtSqReplay r;
    TTiledTextParams& p = r.Params;
    p.Text = Piece(pieces, 1);
    if (!IsNotNilTxt(p.Text)) {
        r.Blank = true;
        return r;
    }
    p.FontName = Piece(pieces, 2);

    const double W = std::max(currentWidth, 1);
    double W0 = W;
    double stored = 0;
    // A width of 0 (or a damaged one) replays at the recorded sizes.
    if (ReadNumber(pieces, 10, stored) && stored >= 1)
        W0 = stored;
    const double t = W / W0;
    // Without a usable recorded size, a tenth of the recorded width stands in and is then scaled
    // like any other size.
    double s0 = std::trunc(W0 / 10);
    double v = 0;
    if (ReadNumber(pieces, 3, v) && v > 0)
        s0 = v;
    double size = RoundEven(s0 * t);
    if (size < 16)
        size = 15;
    size = std::min(size, double(MaxTextFontHeight));
    p.FontSize = int(size);
    double fin = 0;
    // Scaled without rounding, and allowed below the 15 that limits FontSize. A missing, zero or
    // negative value takes the font size just worked out.
    if (ReadNumber(pieces, 11, fin) && fin != 0 && fin > 0)
        r.FinTxtSize = std::min(fin * t, double(MaxTextFontHeight));
    else
        r.FinTxtSize = size;
    // Never below the smallest size the page takes.
    r.FinTxtSize = std::max(r.FinTxtSize, 1.0);

    p.Bold = Piece(pieces, 4) == QLatin1String("1");
    p.Italic = Piece(pieces, 5) == QLatin1String("1");
    double c = 0;
    // A missing or out-of-range colour becomes white.
    p.Color = ReadNumber(pieces, 6, c) && c >= 0 && c <= 16777215 ? uint32_t(c) : 16777215u;
    p.Density = ReadInt(pieces, 7, 4, 1, 10);
    p.Opacity = ReadInt(pieces, 8, 60, 0, 100);
    p.Angle = ReadInt(pieces, 9, -28, -180, 180);
    // Most ranges already hold here; this call also supplies Arial when the font name is blank.
    p = ClampTiledTextParams(p);
    return r;
}
