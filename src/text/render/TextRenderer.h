#pragma once

// A block of text drawn as antialiased glyph outlines into a 32-bit bitmap:
// font, glyph scale and skew, angle, alignment, a solid, gradient or
// textured fill, an outline, a soft shadow and a background. The text layer
// owns one; the text panel, watermarks and stickers change it through that
// layer.

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "platform/gr32/TBitmap32.h"
#include "text/render/Gradient.h"

class QFont;
class QRectF;
class QTransform;

enum TGR32_TextHAlign { tahLeft, tahCenter, tahRight };
enum TGR32_TextVAlign { tavTop, tavCenter, tavBottom };
enum TGR32_TextFillMode { tfmSolid, tfmGradient, tfmTexture };

enum TFontStyle : unsigned { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
using TFontStyles = unsigned;

struct TTextPoint {
    double X = 0, Y = 0;
    bool operator==(const TTextPoint&) const = default;
};
// Edges of a drawing rectangle; Right < Left mirrors, Bottom < Top inverts.
struct TTextRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The renderer's unit-wide defaults.
extern QString GR32TextDefaultFontName;  // "Arial"
extern double GR32TextDefaultFontHeight; // 10

// Heights above this are stored as it when assigned.
constexpr double MaxTextFontHeight = 2999;
// Longer texts are cut: no picture could hold them.
constexpr int MaxTextLength = 100000;
// Lines are drawn up to this many characters: 4096 glyphs of the smallest
// text size already fill the largest text bitmap.
constexpr int MaxTextLineLength = 4096;
// Wide glyph paths are filled in vertical bands of this many pixels (the
// same pixels, in time linear in the width); 0 fills in one pass.
extern int TextFillBandWidth;

// A Windows colour value (0x00BBGGRR, or a system colour with the top byte
// 0x80) and the 32-bit colour it stands for.
using TColorWin = uint32_t;
TColor32 WinColorToColor32(TColorWin c);
TColorWin Color32ToWinColor(TColor32 c);

// Is a font of that family installed (or one standing in for it)?
bool IsFontInstalled(const QString& family);
// The family stored for a name that is not installed: the decorative faces'
// own substitutes, "Times New Roman" (drawn with Liberation Serif) for a
// serif face, else the default.
QString FallbackFontName(const QString& requested);
// Does the face name say serifs ("Times", "Georgia", "... Serif", not "... Sans")?
bool IsSerifFaceName(const QString& name);
// The installed family that draws a face name, as a font list spells it:
// the name itself when installed, else the face standing in for it or for
// its fallback ("Arial" is Liberation Sans, "Times New Roman" Liberation Serif).
QString InstalledFontFamily(const QString& name);

// The tile of a texture fill: 15 % of the buffer's shorter side across that
// side, the picture's proportions kept.
QSize TextureTileSize(int bufferW, int bufferH, int pictureW, int pictureH);

class TGR32_Text {
public:
    TGR32_Text();
    virtual ~TGR32_Text();
    TGR32_Text(const TGR32_Text&) = delete;
    TGR32_Text& operator=(const TGR32_Text&) = delete;

    const QString& FontName() const { return m_fontName; }
    double FontHeight() const { return m_fontHeight; }
    TFontStyles FontStyle() const { return m_fontStyle; }
    TTextPoint FontScale() const { return m_fontScale; }
    TTextPoint FontSkew() const { return m_fontSkew; }
    double CoreAngle() const { return m_coreAngle; }
    TGR32_TextHAlign CoreHAlign() const { return m_hAlign; }
    TGR32_TextVAlign CoreVAlign() const { return m_vAlign; }
    TGR32_TextFillMode FillMode() const { return m_fillMode; }
    TColor32 FillSolid() const { return m_fillSolid; }
    TGR32_Gradient& FillGradient() { return *m_gradient; }
    const TGR32_Gradient& FillGradient() const { return *m_gradient; }
    TBitmap32& FillTexture() { return m_fillTexture; }
    const QString& FillTextureName() const { return m_fillTextureName; }
    bool ContureEnable() const { return m_contureEnable; }
    double ContureLength() const { return m_contureLength; }
    TColor32 ContureColor() const { return m_contureColor; }
    bool ShadowEnable() const { return m_shadowEnable; }
    TColor32 ShadowColor() const { return m_shadowColor; }
    // 255 while the background is transparent, else the remembered colour.
    TColor32 BackgroundColor() const { return m_backgroundTransparent ? TColor32(255) : m_backgroundColor; }
    bool BackgroundTransparent() const { return m_backgroundTransparent; }
    const QString& Text() const { return m_text; }
    const QStringList& Lines() const { return m_lines; }
    int StringsCount() const { return int(m_lines.size()); }

    // Below 0: normal layout; 0 or more: the first line repeated down the
    // rectangle with DensityOffset extra pixels between repeats.
    int Density = -1;
    int DensityOffset = 0;

    // Each setter stores only a value that differs from the stored one.
    void SetFontName(const QString& name);
    void SetFontHeight(double h);
    void SetFontStyle(TFontStyles s);
    void SetFontScale(TTextPoint p);
    void SetFontSkew(TTextPoint p);
    void SetCoreAngle(double a);
    void SetCoreHAlign(TGR32_TextHAlign a);
    void SetCoreVAlign(TGR32_TextVAlign a);
    void SetFillMode(TGR32_TextFillMode m);
    void SetFillSolid(TColor32 c);
    void SetFillTextureName(const QString& name);
    void SetContureEnable(bool on);
    void SetContureLength(double len);
    void SetContureColor(TColor32 c);
    void SetShadowEnable(bool on);
    void SetShadowColor(TColor32 c);
    // Takes a Windows colour value; stored opaque and remembered.
    void SetBackgroundColor(TColorWin c);
    void SetBackgroundTransparent(bool on);
    void SetText(const QString& text);

    // The font, alignment, fill, outline, shadow switch and text; not the
    // scale, skew, shadow colour, background or repeat layout.
    void Assign(const TGR32_Text& src);
    // Every setting but the repeat layout, through the setters.
    void CopyFrom(const TGR32_Text& src);

    // The glyph block's size without the outline.
    void CallSize(double& w, double& h, bool scaled) const;
    // With the outline's allowance and one pixel each way.
    void FullSize(double& w, double& h, bool scaled) const;
    // Draws the block into buffer (which keeps its size, except that a shadow
    // grows it) placed in rect.
    void Draw(TBitmap32& buffer, const TTextRect& rect);
    // Multiplies the font height (no cap) when there is text.
    void AdaptiveFontHeight(double scale);

protected:
    virtual void ChangeFontName(const QString& name);
    virtual void ChangeFontHeight(double h) { m_fontHeight = h > MaxTextFontHeight ? MaxTextFontHeight : h; }
    virtual void ChangeFontStyle(TFontStyles s) { m_fontStyle = s; }
    virtual void ChangeFontScale(TTextPoint p) { m_fontScale = p; }
    virtual void ChangeFontSkew(TTextPoint p) { m_fontSkew = p; }
    virtual void ChangeCoreAngle(double a) { m_coreAngle = a; }
    virtual void ChangeCoreHAlign(TGR32_TextHAlign a) { m_hAlign = a; }
    virtual void ChangeCoreVAlign(TGR32_TextVAlign a) { m_vAlign = a; }
    virtual void ChangeFillMode(TGR32_TextFillMode m) { m_fillMode = m; }
    virtual void ChangeFillSolid(TColor32 c) { m_fillSolid = c; }
    virtual void ChangeContureEnable(bool on) { m_contureEnable = on; }
    virtual void ChangeContureLength(double len) { m_contureLength = len; }
    virtual void ChangeContureColor(TColor32 c) { m_contureColor = c; }
    virtual void ChangeShadowEnable(bool on) { m_shadowEnable = on; }
    virtual void ChangeShadowColor(TColor32 c) { m_shadowColor = c; }
    virtual void ChangeBackgroundColor(TColorWin c);
    virtual void ChangeBackgroundTransparent(bool on) { m_backgroundTransparent = on; }
    virtual void ChangeText(const QString& text);
    virtual void ChangeFillTextureName(const QString& name);

private:
    QFont MakeFont() const;
    // The glyph boxes of every line for a font and glyph transform; the last
    // answer is kept, since a layer measures the same text several times.
    const std::vector<QRectF>& LineBoxes(const QFont& font, const QTransform& t) const;

    mutable QString m_boxKey;
    mutable std::vector<QRectF> m_boxes;

    QString m_fontName;
    double m_fontHeight;
    TFontStyles m_fontStyle = 0;
    TTextPoint m_fontScale{1, 1};
    TTextPoint m_fontSkew{0, 0};
    double m_coreAngle = 0;
    TGR32_TextHAlign m_hAlign = tahCenter;
    TGR32_TextVAlign m_vAlign = tavCenter;
    TGR32_TextFillMode m_fillMode = tfmSolid;
    TColor32 m_fillSolid = clBlack32;
    std::unique_ptr<TGR32_Gradient> m_gradient;
    TBitmap32 m_fillTexture;
    QString m_fillTextureName;
    bool m_contureEnable = false;
    double m_contureLength = 3;
    TColor32 m_contureColor = clWhite32;
    bool m_shadowEnable = false;
    TColor32 m_shadowColor = 0;
    TColor32 m_backgroundColor = clBlack32;
    bool m_backgroundTransparent = true;
    QString m_text;
    QStringList m_lines;
};
