#pragma once

// Two-colour gradient pictures: a ramp of 256 opaque colours laid out in one
// of 23 small patterns, stretched over a destination bitmap. The text
// renderer's gradient fill and the calendar backgrounds use it.

#include <QRect>

#include <array>

#include "platform/gr32/TBitmap32.h"

enum TGR32_GradientStyle : int {
    gsRadialC, gsRadialT, gsRadialB, gsRadialL, gsRadialR, gsRadialTL, gsRadialTR, gsRadialBL, gsRadialBR,
    gsLinearH, gsLinearV, gsReflectedH, gsReflectedV, gsDiagonalLF, gsDiagonalLB, gsDiagonalRF, gsDiagonalRB,
    gsArrowL, gsArrowR, gsArrowU, gsArrowD, gsDiamond, gsButterfly,
};
constexpr int GradientStyleCount = gsButterfly + 1;
const char* GradientStyleName(TGR32_GradientStyle style);

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDivRound(int a, int b, int c);

class TGR32_Gradient {
public:
    TGR32_Gradient() = default;
    virtual ~TGR32_Gradient() = default;
    TGR32_Gradient(const TGR32_Gradient&) = delete;
    TGR32_Gradient& operator=(const TGR32_Gradient&) = delete;

    TColor32 Color1() const { return m_color1; }
    TColor32 Color2() const { return m_color2; }
    TGR32_GradientStyle Style() const { return m_style; }
    int Shift() const { return m_shift; }
    int Rotation() const { return m_rotation; }
    bool Reverse() const { return m_reverse; }
    // The pattern picture of the last Draw.
    const TBitmap32& Bitmap() const { return m_bitmap; }

    void SetColor1(TColor32 c) { if (c != m_color1) ChangeColor1(c); }
    void SetColor2(TColor32 c) { if (c != m_color2) ChangeColor2(c); }
    void SetStyle(TGR32_GradientStyle s) { if (s != m_style) ChangeStyle(s); }
    // Shift and rotation are clamped to -100..100.
    void SetShift(int s);
    void SetRotation(int r);
    void SetReverse(bool r) { if (r != m_reverse) ChangeReverse(r); }

    // The six settings.
    void Assign(const TGR32_Gradient& src);
    // The six settings and a copy of the other's pattern picture.
    void CopyFrom(const TGR32_Gradient& src);

    // The 256-entry opaque ramp of the current settings.
    std::array<TColor32, 256> Ramp() const;
    // Builds the ramp and the style's pattern picture into Bitmap().
    void Draw();
    // Draw(), then dest takes the rectangle's size and the pattern stretched
    // over it (nearest neighbour). Only the rectangle's size counts.
    void Draw(TBitmap32& dest, const QRect& rect);

protected:
    virtual void ChangeColor1(TColor32 c) { m_color1 = c; }
    virtual void ChangeColor2(TColor32 c) { m_color2 = c; }
    virtual void ChangeStyle(TGR32_GradientStyle s) { m_style = s; }
    virtual void ChangeShift(int s) { m_shift = s; }
    virtual void ChangeRotation(int r) { m_rotation = r; }
    virtual void ChangeReverse(bool r) { m_reverse = r; }

private:
    TColor32 m_color1 = clWhite32;
    TColor32 m_color2 = clBlack32;
    TGR32_GradientStyle m_style = gsLinearV;
    int m_shift = 0;
    int m_rotation = 0;
    bool m_reverse = false;
    TBitmap32 m_bitmap;
};

// Stretches src over the whole of dst, nearest neighbour (the source pixel
// under each destination pixel's centre), rows in parallel.
void StretchNearest(const TBitmap32& src, TBitmap32& dst);
