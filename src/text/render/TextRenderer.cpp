/*
 * Lays out lines of text as glyph outlines and paints them into a 32-bit bitmap. The setters
 * compare values and pass changes on to virtual Change methods, which substitute fonts, split text
 * into lines and convert colours. Measuring and drawing share MakeFont, GlyphTransform and the
 * cached LineBoxes, so the size CallSize reports is the one Draw aligns by. Draw paints on a
 * premultiplied canvas, converts that to straight alpha in the caller's buffer and adds the shadow
 * last. The box cache changes inside const methods, so one object must not be measured from two
 * threads at once.
 */
#include "text/render/TextRenderer.h"

#include <new>
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPalette>
#include <QTransform>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/LayerFinishing.h"
#include "platform/parallel/ParallelFor.h"

// Both defaults can change at run time: a new TGR32_Text copies them, while FallbackFontName reads
// the name at every call.
QString GR32TextDefaultFontName = QStringLiteral("Arial");
double GR32TextDefaultFontHeight = 10;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Halves to the even neighbour, the program's rounding.
double RoundEven(double v) { return std::nearbyint(v); }

// The faces the program asks for by name, and the open faces installed with
// it that stand in for them: metric twins where they exist, else the nearest
// in spirit ("Majestic" is a decorative script, "Veltrane" an old-style serif).
void InstallSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const struct {
        const char* name;
        const char* substitute;
    } table[] = {
        {"Arial", "Liberation Sans"},   {"Arial Cyr", "Liberation Sans"}, {"Tahoma", "DejaVu Sans"},
        {"Times New Roman", "Liberation Serif"}, {"Times New Roman Cyr", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},      {"Majestic", "Z003"},  {"Veltrane", "P052"},
    };
    // A substitution that is already registered for a name wins; the table only fills the gaps.
    for (const auto& t : table)
        if (QFont::substitutes(QLatin1String(t.name)).isEmpty())
            QFont::insertSubstitution(QLatin1String(t.name), QLatin1String(t.substitute));
}

// The glyph transform of the outline service: scale, then skew, then the
// mirror and invert flips, then the turn (positive counter-clockwise on
// screen), all about the insertion point.
QTransform GlyphTransform(TTextPoint scale, TTextPoint skew, bool mirrored, bool inverted, double angleDeg)
{
    // Qt applies the left factor of a product first, so the order written is the order of effect.
    // With y pointing down, the turn needs -s in the first row: at 90 degrees the point (1, 0)
    // goes to (0, -1), which is up on screen.
    const double a = angleDeg * kPi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return QTransform(scale.X, 0, 0, scale.Y, 0, 0) * QTransform(1, skew.Y, skew.X, 1, 0, 0) *
           QTransform(mirrored ? -1 : 1, 0, 0, inverted ? -1 : 1, 0, 0) * QTransform(c, -s, s, c, 0, 0);
}

// The outlines of one line with its insertion point (start of the baseline)
// at the origin, y down.
QPainterPath LinePath(const QString& line, const QFont& font, const QTransform& t)
{
    QPainterPath p;
    p.addText(0, 0, font, line);
    p = t.map(p);
    // Overlapping contours stay filled under the winding rule; the odd-even rule would punch holes
    // where they cross.
    p.setFillRule(Qt::WindingFill);
    return p;
}

// Measures the ink, not the advance width, so r.left() is the first glyph's bearing and r.top() is
// normally negative. A line without ink gives a zero box at the origin.
QRectF LineBox(const QString& line, const QFont& font, const QTransform& t)
{
    const QRectF r = LinePath(line, font, t).boundingRect();
    return r.isNull() ? QRectF() : r;
}

// fromRgba keeps the alpha byte; constructing a QColor directly from the number would make
// translucent colours opaque.
QColor ToQColor(TColor32 c) { return QColor::fromRgba(c); }

}  // namespace

TColor32 WinColorToColor32(TColorWin c)
{
    // Any non-zero top byte marks a system colour and the low byte selects it: 0xFF00000F has
    // index 15, the button face. Indexes not listed get the window colour.
    if (c & 0xFF000000u) {
        // A system colour: its current value from the palette.
        const QPalette pal = QGuiApplication::palette();
        QColor q;
        switch (c & 0xFFu) {
        case 5: q = pal.color(QPalette::Base); break;            // window
        case 8: q = pal.color(QPalette::Text); break;            // window text
        case 15: q = pal.color(QPalette::Button); break;         // button face
        case 18: q = pal.color(QPalette::ButtonText); break;     // button text
        case 13: q = pal.color(QPalette::Highlight); break;      // highlight
        case 14: q = pal.color(QPalette::HighlightedText); break;
        default: q = pal.color(QPalette::Window); break;
        }
        return Color32(uint8_t(q.red()), uint8_t(q.green()), uint8_t(q.blue()));
    }
    // Red sits in the lowest byte of a Windows colour, so 0x00FF0000 gives red 0, green 0, blue
    // 255.
    return Color32(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
}

TColorWin Color32ToWinColor(TColor32 c)
{
    // The alpha is dropped, so a translucent colour does not survive the way there and back.
    return TColorWin(RedComponent(c)) | (TColorWin(GreenComponent(c)) << 8) | (TColorWin(BlueComponent(c)) << 16);
}

QSize TextureTileSize(int bufferW, int bufferH, int pictureW, int pictureH)
{
    if (pictureW <= 0 || pictureH <= 0)
        return QSize(1, 1);
    // The shorter side of the buffer sets the tile and q derives the other side. An 800 x 400
    // buffer with a 200 x 100 picture has q = 0.5, th = 60 and tw = 120. A square buffer goes by
    // its height.
    const double q = double(pictureH) / pictureW;
    double tw, th;
    if (bufferW < bufferH) {
        tw = RoundEven(bufferW / 100.0 * 15);
        th = RoundEven(tw * q);
    } else {
        th = RoundEven(bufferH / 100.0 * 15);
        tw = RoundEven(th / q);
    }
    // A tiny buffer rounds to nothing (3 pixels give 0.45, then 0), and a tile without area could
    // not be painted, hence the lower bound of 1.
    return QSize(int(std::clamp(tw, 1.0, 32767.0)), int(std::clamp(th, 1.0, 32767.0)));
}

bool IsFontInstalled(const QString& family)
{
    // The substitutes must be registered before the query below, as this can be called before any
    // TGR32_Text exists.
    InstallSubstitutes();
    if (family.isEmpty())
        return false;
    // A name with a registered substitute counts as installed even when the substitute's own
    // family is absent.
    return QFontDatabase::hasFamily(family) || !QFont::substitutes(family).isEmpty();
}

bool IsSerifFaceName(const QString& name)
{
    const QString lower = name.toLower();
    // Tested first because names such as "Sans Serif" contain "serif" as well.
    if (lower.contains(QLatin1String("sans")))
        return false;
    // Matched as fragments anywhere in the lower-cased name, so entries must be lower case; "Times
    // New Roman Cyr" is caught by "times".
    static const char* const kSerifWords[] = {"serif",   "times",   "roman",       "georgia",    "garamond",
                                              "antiqua", "palatino", "cambria",    "constantia", "bookman",
                                              "baskerville", "bodoni", "didot",    "caslon",     "schoolbook"};
    for (const char* word : kSerifWords)
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

QString FallbackFontName(const QString& requested)
{
    // The two exact names go before the general serif test. Every literal name returned here is in
    // the table of InstallSubstitutes, so IsFontInstalled accepts it afterwards.
    const QString lower = requested.toLower();
    if (lower == QLatin1String("venecia"))
        return QStringLiteral("Majestic");
    if (lower == QLatin1String("elzevir"))
        return QStringLiteral("Veltrane");
    // A serif face keeps serifs: it is drawn with the serif twin.
    if (IsSerifFaceName(requested))
        return QStringLiteral("Times New Roman");
    return GR32TextDefaultFontName;
}

QString InstalledFontFamily(const QString& name)
{
    QString n = name;
    // This call also registers the substitutes that the lookup further down relies on.
    if (!IsFontInstalled(n))
        n = FallbackFontName(n);
    if (QFontDatabase::hasFamily(n))
        return n;
    // The substitution table keeps names in lower case; the list's own spelling is given.
    const QString substitute = QFont::substitute(n);
    for (const QString& family : QFontDatabase::families())
        if (family.compare(substitute, Qt::CaseInsensitive) == 0)
            return family;
    // Reached when neither the name nor its substitute is in the font list; the caller then gets
    // the name, not an empty string.
    return n;
}

TGR32_Text::TGR32_Text()
    : m_fontName(GR32TextDefaultFontName), m_fontHeight(GR32TextDefaultFontHeight),
      m_gradient(std::make_unique<TGR32_Gradient>())
{
    InstallSubstitutes();
}

TGR32_Text::~TGR32_Text() = default;

// The comparison is with the stored name, which may be a fallback: asking again for a font that is
// not installed runs ChangeFontName again. SetFontHeight behaves alike for heights above the cap.
void TGR32_Text::SetFontName(const QString& name) { if (name != m_fontName) ChangeFontName(name); }
void TGR32_Text::SetFontHeight(double h) { if (h != m_fontHeight) ChangeFontHeight(h); }
void TGR32_Text::SetFontStyle(TFontStyles s) { if (s != m_fontStyle) ChangeFontStyle(s); }
void TGR32_Text::SetFontScale(TTextPoint p) { if (!(p == m_fontScale)) ChangeFontScale(p); }
void TGR32_Text::SetFontSkew(TTextPoint p) { if (!(p == m_fontSkew)) ChangeFontSkew(p); }
void TGR32_Text::SetCoreAngle(double a) { if (a != m_coreAngle) ChangeCoreAngle(a); }
void TGR32_Text::SetCoreHAlign(TGR32_TextHAlign a) { if (a != m_hAlign) ChangeCoreHAlign(a); }
void TGR32_Text::SetCoreVAlign(TGR32_TextVAlign a) { if (a != m_vAlign) ChangeCoreVAlign(a); }
void TGR32_Text::SetFillMode(TGR32_TextFillMode m) { if (m != m_fillMode) ChangeFillMode(m); }
void TGR32_Text::SetFillSolid(TColor32 c) { if (c != m_fillSolid) ChangeFillSolid(c); }
void TGR32_Text::SetFillTextureName(const QString& n) { if (n != m_fillTextureName) ChangeFillTextureName(n); }
void TGR32_Text::SetContureEnable(bool on) { if (on != m_contureEnable) ChangeContureEnable(on); }
void TGR32_Text::SetContureLength(double len) { if (len != m_contureLength) ChangeContureLength(len); }
void TGR32_Text::SetContureColor(TColor32 c) { if (c != m_contureColor) ChangeContureColor(c); }
void TGR32_Text::SetShadowEnable(bool on) { if (on != m_shadowEnable) ChangeShadowEnable(on); }
void TGR32_Text::SetShadowColor(TColor32 c) { if (c != m_shadowColor) ChangeShadowColor(c); }
void TGR32_Text::SetBackgroundColor(TColorWin c)
{
    // While the background is transparent BackgroundColor() answers 255, so the new colour is
    // compared with that and not with the remembered one.
    if (WinColorToColor32(c) != BackgroundColor())
        ChangeBackgroundColor(c);
}
void TGR32_Text::SetBackgroundTransparent(bool on)
{
    if (on != m_backgroundTransparent)
        ChangeBackgroundTransparent(on);
}
void TGR32_Text::SetText(const QString& text) { if (text != m_text) ChangeText(text); }

void TGR32_Text::ChangeFontName(const QString& name)
{
    // The requested name is stored even if Qt draws it with a substitute: "Arial" stays "Arial"
    // here.
    if (IsFontInstalled(name)) {
        m_fontName = name;
        return;
    }
    // The substitute follows the name asked for, not the one held before.
    m_fontName = FallbackFontName(name);
    qInfo("Font \"%s\" is not installed; \"%s\" is used instead", qPrintable(name), qPrintable(m_fontName));
}

void TGR32_Text::ChangeBackgroundColor(TColorWin c) { m_backgroundColor = WinColorToColor32(c) | 0xFF000000u; }

void TGR32_Text::ChangeText(const QString& text)
{
    m_text = text.left(MaxTextLength);
    m_lines.clear();
    // Clearing a text leaves one line holding a space, so the block keeps a line. A new object has
    // no lines at all, and SetText with an empty string leaves it so, because the stored text is
    // already equal.
    if (m_text.isEmpty()) {
        m_lines << QStringLiteral(" ");
        return;
    }
    QString current;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QChar ch = m_text.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            m_lines << current;
            current.clear();
            // A CR LF pair is one break: "a\r\n\r\nb" gives the three lines "a", "" and "b".
            if (ch == QLatin1Char('\r') && i + 1 < m_text.size() && m_text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += ch;
        }
    }
    // A break at the very end opens no further line, so "a\n" is the single line "a".
    if (!current.isEmpty())
        m_lines << current;
    if (m_lines.isEmpty())
        m_lines << QString();
    // What lies past a line's first MaxTextLineLength characters could not
    // show in the largest bitmap even at the smallest size; drawing it
    // would only cost time.
    for (QString& line : m_lines)
        if (line.size() > MaxTextLineLength)
            line.truncate(MaxTextLineLength);
}

void TGR32_Text::ChangeFillTextureName(const QString& name)
{
    m_fillTextureName = name;
    QString error;
    // The name stays stored whether or not the picture loads; Draw loads it again by that name at
    // the buffer's size.
    LoadPictureToBitmap32(&m_fillTexture, name, -1, -1, false, false, error);
}

void TGR32_Text::Assign(const TGR32_Text& src)
{
    if (&src == this)
        return;
    SetFontName(src.m_fontName);
    // Written directly, past the cap in ChangeFontHeight, so that a height raised by
    // AdaptiveFontHeight survives: 2000 scaled by 2 is copied as 4000, where the virtual method
    // would store 2999. The direct writes here also bypass overridden Change methods in derived
    // classes.
    m_fontHeight = src.m_fontHeight;
    m_fontStyle = src.m_fontStyle;
    m_coreAngle = src.m_coreAngle;
    m_hAlign = src.m_hAlign;
    m_vAlign = src.m_vAlign;
    m_fillMode = src.m_fillMode;
    m_fillSolid = src.m_fillSolid;
    m_gradient->Assign(*src.m_gradient);
    m_fillTexture = src.m_fillTexture;
    m_fillTextureName = src.m_fillTextureName;
    m_contureEnable = src.m_contureEnable;
    m_contureLength = src.m_contureLength;
    m_contureColor = src.m_contureColor;
    m_shadowEnable = src.m_shadowEnable;
    m_text = src.m_text;
    // Copied together with the text, because ChangeText, which normally splits it, does not run
    // here.
    m_lines = src.m_lines;
}

void TGR32_Text::CopyFrom(const TGR32_Text& src)
{
    if (&src == this)
        return;
    SetFontName(src.m_fontName);
    SetFontHeight(src.m_fontHeight);
    SetFontStyle(src.m_fontStyle);
    SetFontScale(src.m_fontScale);
    SetFontSkew(src.m_fontSkew);
    SetCoreAngle(src.m_coreAngle);
    SetCoreHAlign(src.m_hAlign);
    SetCoreVAlign(src.m_vAlign);
    SetFillMode(src.m_fillMode);
    SetFillSolid(src.m_fillSolid);
    m_gradient->CopyFrom(*src.m_gradient);
    m_fillTexture = src.m_fillTexture;
    // A differing name makes the setter load the picture afresh over the copy just taken; with
    // equal names the copy stays.
    SetFillTextureName(src.m_fillTextureName);
    SetContureEnable(src.m_contureEnable);
    SetContureLength(src.m_contureLength);
    SetContureColor(src.m_contureColor);
    SetShadowEnable(src.m_shadowEnable);
    SetShadowColor(src.m_shadowColor);
    SetBackgroundTransparent(src.m_backgroundTransparent);
    SetBackgroundColor(Color32ToWinColor(src.BackgroundColor()));
    SetText(src.m_text);
}

QFont TGR32_Text::MakeFont() const
{
    QFont font(m_fontName);
    // Qt takes no pixel size below 1 or absurdly large; the stored height
    // keeps its value.
    const double h = std::isfinite(m_fontHeight) ? RoundEven(m_fontHeight) : 1.0;
    // Only the font gets the rounded height: 10.5 becomes 10 pixels and 11.5 becomes 12, while
    // line spacing goes on using m_fontHeight. An infinite or NaN height is drawn at 1 pixel.
    font.setPixelSize(int(std::clamp(h, 1.0, 100000.0)));
    font.setBold((m_fontStyle & fsBold) != 0);
    font.setItalic((m_fontStyle & fsItalic) != 0);
    font.setUnderline((m_fontStyle & fsUnderline) != 0);
    font.setStrikeOut((m_fontStyle & fsStrikeOut) != 0);
    // Without hinting the outlines are not snapped to the pixel grid, so they keep their shape
    // when GlyphTransform scales and turns them.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::ForceOutline));
    return font;
}

const std::vector<QRectF>& TGR32_Text::LineBoxes(const QFont& font, const QTransform& t) const
{
    // The key holds all that shapes a box: font, matrix and lines. Seventeen digits tell any two
    // doubles apart. The translation is left out, since callers measure at the origin. ChangeText
    // removes line breaks from the lines, so joining them with a newline is unambiguous.
    QString key = font.key();
    for (double v : {t.m11(), t.m12(), t.m21(), t.m22()})
        key += QLatin1Char('|') + QString::number(v, 'g', 17);
    key += QLatin1Char('|') + m_lines.join(QLatin1Char('\n'));
    // The count is compared too, because no lines and one empty line join to the same string. The
    // returned reference holds until a call with another key rebuilds the boxes.
    if (key != m_boxKey || m_boxes.size() != size_t(m_lines.size())) {
        m_boxes.clear();
        for (const QString& line : m_lines)
            m_boxes.push_back(LineBox(line, font, t));
        m_boxKey = key;
    }
    return m_boxes;
}

void TGR32_Text::CallSize(double& w, double& h, bool scaled) const
{
    w = 0;
    h = 0;
    if (m_lines.isEmpty())
        return;
    const QFont font = MakeFont();
    // Flips and angle are left out: this is the size of the upright block, before Draw turns it.
    const QTransform t = GlyphTransform(scaled ? m_fontScale : TTextPoint{1, 1}, m_fontSkew, false, false, 0);
    const double lineHeight = scaled ? m_fontHeight * m_fontScale.Y : m_fontHeight;
    const double gap = Density >= 0 ? DensityOffset : 0;
    const std::vector<QRectF>& boxes = LineBoxes(font, t);
    for (int i = 0; i < m_lines.size(); ++i) {
        const QRectF& r = boxes[size_t(i)];
        w = std::max(w, r.width());
        // Cancels the line height and gap added just below, so the first line counts only its ink
        // height. With a line height of 20, no gap and boxes from -15 to 4, the first line gives
        // 19 and the second adds 20 + 4, making 43.
        if (i == 0)
            h -= lineHeight + r.top() + gap;
        h += lineHeight + r.bottom() + gap;
    }
}

void TGR32_Text::FullSize(double& w, double& h, bool scaled) const
{
    CallSize(w, h, scaled);
    if (m_contureEnable) {
        const double lineHeight = scaled ? m_fontHeight * m_fontScale.Y : m_fontHeight;
        // The outline length is a percentage of the line height: 3 at a height of 200 is a 6 pixel
        // stroke. Centred on the glyph edge, it sticks out 3 pixels on each side, hence k once per
        // dimension.
        const double k = lineHeight / 100 * m_contureLength;
        w += k;
        h += k;
    }
    w += 1;
    h += 1;
}

void TGR32_Text::AdaptiveFontHeight(double scale)
{
    if (!m_lines.isEmpty())
        m_fontHeight = m_fontHeight * scale;
}

int TextFillBandWidth = 2048;

namespace {

// The antialiasing rasterizer keeps every row's cells in a list sorted by
// x, so a path covering thousands of columns of the canvas costs the square
// of that width. A wide path is therefore filled band by band, each band a
// canvas of its own (what the canvas holds there, the path moved by the
// band's offset), then copied back: the same pixels, in time linear in the
// width.
void FillInBands(QPainter& painter, const QPainterPath& path, const QBrush& brush, int bw, int bh)
{
    const QRectF box = path.boundingRect();
    const int x0 = std::max(0, int(std::floor(box.left())));
    // The extra column leaves room for the antialiased edge, and the limits keep the bands inside
    // the canvas.
    const int x1 = std::min(bw, int(std::ceil(box.right())) + 1);
    const int band = TextFillBandWidth;
    auto* canvas = dynamic_cast<QImage*>(painter.device());
    // Narrow paths, and those wholly off the canvas, whose x1 - x0 is not positive, take the
    // direct route, as does a painter whose device is not a QImage.
    if (band <= 0 || x1 - x0 <= band || !canvas) {
        painter.fillPath(path, brush);
        return;
    }
    const int y0 = std::max(0, int(std::floor(box.top()))), y1 = std::min(bh, int(std::ceil(box.bottom())) + 1);
    if (y0 >= y1)
        return;
    // A path 5000 pixels wide is filled in bands of 2048, 2048 and 904.
    for (int x = x0; x < x1; x += band) {
        const QRect part(x, y0, std::min(band, x1 - x), y1 - y0);
        // The band starts from what is already painted there, so the path blends over earlier
        // lines as it would on the canvas.
        QImage piece = canvas->copy(part);
        {
            QPainter p(&piece);
            p.setRenderHints(painter.renderHints());
            p.setPen(Qt::NoPen);
            // Moving by whole pixels leaves the edge coverage unchanged, and the brush moves
            // along, so its pattern still starts at the canvas origin and shows no seams between
            // bands.
            p.translate(-part.x(), -part.y());
            p.fillPath(path, brush);
        }
        // The rows replace the canvas pixels, since the band already contains the background;
        // painting it over would blend translucent pixels twice. The factor 4 requires a 32-bit
        // canvas format. The band's painter has ended by now, so its pixels are complete.
        for (int row = 0; row < part.height(); ++row)
            std::memcpy(canvas->scanLine(part.y() + row) + size_t(part.x()) * 4, piece.constScanLine(row),
                        size_t(part.width()) * 4);
    }
}

}  // namespace

void TGR32_Text::Draw(TBitmap32& buffer, const TTextRect& rect)
{
    // This becomes the colour beneath fully transparent pixels: the outline's if there is one,
    // otherwise the fill's, with white for a texture. It matches what borders the text, so later
    // interpolation across the edge mixes in no unrelated hue.
    TColor32 clearRgb = clWhite32;
    if (m_contureEnable)
        clearRgb = m_contureColor;
    else if (m_fillMode == tfmSolid)
        clearRgb = m_fillSolid;
    else if (m_fillMode == tfmGradient)
        clearRgb = m_gradient->Color1();
    clearRgb &= 0x00FFFFFFu;
    buffer.Clear(clearRgb);
    if (!m_backgroundTransparent)
        buffer.Clear(BackgroundColor() | 0xFF000000u);
    // The clears above are the whole result for an object without lines; otherwise the last loop
    // overwrites every pixel.
    if (m_lines.isEmpty() || buffer.Empty())
        return;
    const int bw = buffer.Width(), bh = buffer.Height();

    // The fill pattern, tiled from the buffer's origin.
    QBrush brush(ToQColor(m_fillSolid));
    if (m_fillMode == tfmGradient) {
        TBitmap32 pattern;
        // The gradient spans the whole buffer, not rect, so moving the text shows another part of
        // it.
        m_gradient->Draw(pattern, QRect(0, 0, bw, bh));
        brush = QBrush(pattern.ToQImage());
    } else if (m_fillMode == tfmTexture) {
        QString error;
        m_fillTexture.Delete();
        if (!m_fillTextureName.isEmpty())
            LoadPictureToBitmap32(&m_fillTexture, m_fillTextureName, bw, bh, false, false, error);
        // If no picture was loaded, the brush keeps the solid fill colour set above.
        if (!m_fillTexture.Empty()) {
            const QSize tile = TextureTileSize(bw, bh, m_fillTexture.Width(), m_fillTexture.Height());
            const int tw = tile.width(), th = tile.height();
            brush = QBrush(m_fillTexture.ToQImage().scaled(tw, th, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        m_fillTexture.Delete();
    }

    // The block is laid out in the upright rectangle; a mirrored or inverted
    // rectangle shows that layout flipped about its centre.
    const bool mirrored = rect.Right < rect.Left, inverted = rect.Bottom < rect.Top;
    const double left = std::min(rect.Left, rect.Right), right = std::max(rect.Left, rect.Right);
    const double top = std::min(rect.Top, rect.Bottom), bottom = std::max(rect.Top, rect.Bottom);
    const double lineHeight = m_fontHeight * m_fontScale.Y;
    double blockW = 0, blockH = 0;
    CallSize(blockW, blockH, true);
    // Zero without an outline, which both skips the stroke and removes the k / 2 shift of the line
    // start.
    const double k = m_contureEnable ? lineHeight / 100 * m_contureLength : 0;
    const double cx = left + (right - left) / 2, cy = top + (bottom - top) / 2;

    const QFont font = MakeFont();
    // Lines are placed by upright boxes; the second transform, with flips and turn, only shapes
    // the outlines finally painted.
    const QTransform measure = GlyphTransform(m_fontScale, m_fontSkew, false, false, 0);
    const QTransform glyphs = GlyphTransform(m_fontScale, m_fontSkew, mirrored, inverted, RoundEven(m_coreAngle));
    const double a = m_coreAngle * kPi / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double gap = Density >= 0 ? DensityOffset : 0;

    std::vector<int> order;
    if (Density < 0) {
        for (int i = 0; i < m_lines.size(); ++i)
            order.push_back(i);
    } else {
        const double step = DensityOffset + lineHeight;
        double n = step > 0 ? std::trunc((bottom - top) / step) : 0;
        n = std::clamp(n, 0.0, 10000.0);
        order.assign(size_t(n) + 2, 0);
    }

    QImage canvas(bw, bh, QImage::Format_ARGB32_Premultiplied);
    // Qt answers a failed allocation with a null picture, which nothing
    // below may read or write.
    if (canvas.isNull())
        throw std::bad_alloc();
    if (m_backgroundTransparent)
        canvas.fill(Qt::transparent);
    else
        canvas.fill(ToQColor(BackgroundColor() | 0xFF000000u));
    {
        // The painter lives in its own block so that it has finished before the canvas is read
        // below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QPainterPathStroker stroker;
        stroker.setWidth(k);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        double y = 0;
        bool first = true;
        for (int index : order) {
            const QString& line = m_lines.at(index);
            const QRectF r = LineBoxes(font, measure)[size_t(index)];
            const double lw = r.width();
            // Lifts the first line so that its ink, not its line height, starts at the top. In
            // repeat layout every index is 0, so the flag limits this to the first pass.
            if (index == 0 && first) {
                y -= lineHeight + r.top();
                first = false;
            }
            y += lineHeight;
            double x = left;
            if (m_hAlign == tahCenter)
                x = cx - lw / 2;
            else if (m_hAlign == tahRight)
                x = right - lw;
            double py = top + y;
            if (m_vAlign == tavCenter)
                py = y + cy - blockH / 2;
            else if (m_vAlign == tavBottom)
                py = y + bottom - blockH;
            // Advances as CallSize does, and the two must change together or centre and bottom
            // alignment drift. With its example figures the baselines fall at 15 and 39 and the
            // block ends at 43.
            y += r.bottom() + gap;
            // Make the line start where its box starts (glyph bearings).
            double sx = x - r.left() - cx + k / 2, sy = py - cy + k / 2;
            // The glyph transform flips each outline about its own start; negating the offset from
            // the centre flips the line's place as well.
            if (mirrored)
                sx = -sx;
            if (inverted)
                sy = -sy;
            // Turns the start about the rectangle's centre in the same sense as GlyphTransform: at
            // 90 degrees the offset (10, 0) becomes (0, -10), above the centre.
            const QPointF start(sx * ca + sy * sa + cx, -sx * sa + sy * ca + cy);
            const QPainterPath path = LinePath(line, font, glyphs * QTransform::fromTranslate(start.x(), start.y()));
            // A blank line paints nothing, but y has already moved past it.
            if (path.isEmpty())
                continue;
            // The stroke goes first, so the fill covers its inner half and only the k / 2 outside
            // the glyph shows.
            if (k > 0)
                FillInBands(painter, stroker.createStroke(path), QBrush(ToQColor(m_contureColor)), bw, bh);
            FillInBands(painter, path, brush, bw, bh);
        }
    }

    // Back to straight alpha; fully transparent pixels keep the clear colour.
    TColor32* out = buffer.Bits();
    // Each row is read and written by one worker only, so the rows can be converted in parallel.
    qv::ParallelFor(bh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            TColor32* d = out + size_t(y) * size_t(bw);
            for (int x = 0; x < bw; ++x) {
                const QRgb p = s[x];
                const uint32_t al = qAlpha(p);
                if (al == 0) {
                    d[x] = clearRgb;
                } else if (al == 255) {
                    d[x] = p;
                } else {
                    // Divides the alpha back out, with al / 2 for rounding: a stored red of 64 at
                    // alpha 128 gives (16320 + 64) / 128 = 128. The limit of 255 keeps a channel
                    // from spilling into its neighbour.
                    const uint32_t r = (qRed(p) * 255 + al / 2) / al, g = (qGreen(p) * 255 + al / 2) / al,
                                   b = (qBlue(p) * 255 + al / 2) / al;
                    d[x] = (al << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
                }
            }
        }
    });

    // Must come last, since it can grow the buffer beyond the bw x bh that the loop above assumes.
    // Its two sizes follow the text: a line height of 90 gives 3 and 2.
    if (m_shadowEnable)
        AddSoftShadow32(buffer, m_shadowColor, int(RoundEven(lineHeight / 30)), int(RoundEven(lineHeight / 50)));
}
