#pragma once

// The retouch brushes: each paints one dab at a time onto a picture. A dab
// fills a tip-sized work patch (from the picture, a pattern or a colour),
// lets the brush filter it, and mixes it back through the tip mask.

#include <cstdint>

#include "platform/gr32/TBitmap32.h"

// Mixes the filtered patch pixel F into the source pixel B with the overall
// weight M (only its low byte counts).
using TBrushBlendFunc = void (*)(TColor32 F, TColor32& B, TColor32 M);

// The default combine of every brush, also the main window's blend: equal
// pixels and zero weight leave B as it is; otherwise a = M * alpha(F) >> 8
// and each colour channel becomes (F*a + B*(256-a)) >> 8. B's alpha stays.
void BrushPixelCombine(TColor32 F, TColor32& B, TColor32 M);

// Patch copies into dst (at its current size), cleared first: pixel (x, y)
// takes src (X + x, Y + y). Clipped leaves outside pixels 0; wrapped adds or
// subtracts one size once; mirrored reflects at the edges.
void CopyPatchClipped(const TBitmap32& src, TBitmap32& dst, int X, int Y);
void CopyPatchWrapped(const TBitmap32& src, TBitmap32& dst, int X, int Y);
void CopyPatchMirrored(const TBitmap32& src, TBitmap32& dst, int X, int Y);

class TGTBrush {
public:
    TGTBrush();
    virtual ~TGTBrush();
    TGTBrush(const TGTBrush&) = delete;
    TGTBrush& operator=(const TGTBrush&) = delete;

    // The picture the dabs read from (a shared read-only copy).
    const TBitmap32& Source() const { return FSource; }
    void SetSource(const TBitmap32& value) { FSource = value; }
    // The tip mask: low byte 255 no effect, 0 full effect.
    const TBitmap32& Mask() const { return FMask; }
    void SetMask(const TBitmap32& value);
    uint8_t Opacity() const { return FOpacity; }
    void SetOpacity(uint8_t value) { FOpacity = value; }
    TBrushBlendFunc BlendFunc() const { return FBlendFunc; }
    void SetBlendFunc(TBrushBlendFunc value) { FBlendFunc = value; }
    int CloneX = 0;
    int CloneY = 0;

    const TBitmap32& Buffer() const { return FBuffer; }

    virtual void MaskChanged();
    virtual void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY);
    // One dab centred on the point; only pixels inside Dest change.
    virtual void Paint(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY);

protected:
    TBitmap32 FSource;
    TBitmap32 FMask;
    TBitmap32 FBuffer;
    TBrushBlendFunc FBlendFunc = BrushPixelCombine;
    int FHalfWidth = 0;
    int FHalfHeight = 0;
    uint8_t FOpacity = 255;
};

class TPaintBrush : public TGTBrush {
public:
    TColor32 Color() const { return FColor; }
    void SetColor(TColor32 value);
    void MaskChanged() override;
    void FillBuffer(TBitmap32&, int, int, int, int) override {}

private:
    TColor32 FColor = 0xFF000000u;
};

class TBlurBrush : public TGTBrush {
public:
    uint8_t Strength() const { return FStrength; }
    void SetStrength(uint8_t value) { FStrength = value < 100 ? value : 100; }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    uint8_t FStrength = 100;
};

// 3x3 sharpening of the interior pixels (kernel -1.. 8 .. -1, factor Strength/1150).
void SharpenPatch(TBitmap32& patch, int strength);

class TSharpenBrush : public TGTBrush {
public:
    uint8_t Strength() const { return FStrength; }
    void SetStrength(uint8_t value) { FStrength = value < 100 ? value : 100; }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    uint8_t FStrength = 100;
};

enum class TDodgeBurnMode { dbmHighlights, dbmMidtones, dbmShadows };

// The 256-entry tone table of the burn and dodge brush.
void BuildBurnTable(uint8_t table[256], int exposure, TDodgeBurnMode mode, bool burn);

class TBurnBrush : public TGTBrush {
public:
    TBurnBrush();
    uint8_t Exposure() const { return FExposure; }
    void SetExposure(uint8_t value);
    TDodgeBurnMode Mode() const { return FDodgeBurnMode; }
    void SetMode(TDodgeBurnMode value);
    bool Burn() const { return FBurn; }
    void SetBurn(bool value);
    const uint8_t* Table() const { return FBurnLUT; }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    void Rebuild(int exposure) { BuildBurnTable(FBurnLUT, exposure, FDodgeBurnMode, FBurn); }
    uint8_t FBurnLUT[256];
    uint8_t FExposure = 100;
    TDodgeBurnMode FDodgeBurnMode = TDodgeBurnMode::dbmMidtones;
    bool FBurn = true;
};

// Contrast about 127: d = |127 - v| * strength div 255 away from (or toward) the middle.
void ContrastPatch(TBitmap32& patch, int strength);

class TContrastBrush : public TGTBrush {
public:
    int Strength() const { return FStrength; }
    void SetStrength(int value) { FStrength = value < -100 ? -100 : (value > 100 ? 100 : value); }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    int FStrength = 100;
};

class TPatternBrush : public TGTBrush {
public:
    const TBitmap32& Pattern() const { return FPattern; }
    void SetPattern(const TBitmap32& value) { FPattern = value; }
    // Releases the pattern's pixels.
    void ClearPattern() { FPattern.Delete(); }
    bool IsTexture = true;
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

protected:
    TBitmap32 FPattern;
};

class TCloneStampBrush : public TPatternBrush {
public:
    void SetAltPoint(int X, int Y);
    QPoint AltPoint() const { return FAltPoint; }
    void SetFixSource(bool value) { FFixSource = value; }
    bool FixSource() const { return FFixSource; }
    void SetFixAndDown(bool value) { FFixAndDown = value; }
    bool IsReady() const { return FAltPoint.x() != -1 && FAltPoint.y() != -1; }
    void SetWorkSize(int WidthStamp, int HeightStamp);
    bool IsNormaiWorkSize(int CurWidthStamp, int CurHeightStamp) const;
    QPoint Offset() const { return QPoint(FDx, FDy); }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    int FDx = 0;
    int FDy = 0;
    bool FAltChange = false;
    QPoint FAltPoint{-1, -1};
    bool FFixSource = false;
    bool FFixAndDown = false;
    int FWidthStamp = -1;
    int FHeightStamp = -1;
};

// HSL in 0..1 of an RGB pixel, and back (rounded bytes, alpha 255).
void RGBtoHSL(TColor32 c, float& H, float& S, float& L);
TColor32 HSLtoRGB(float H, float S, float L);
void SaturationPatch(TBitmap32& patch, int saturation);
void ColorizePatch(TBitmap32& patch, int hue, int saturation, int lightness);

class TSaturationBrush : public TGTBrush {
public:
    int Saturation() const { return FSaturation; }
    void SetSaturation(int value) { FSaturation = value < -255 ? -255 : (value > 255 ? 255 : value); }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    int FSaturation = 0;
};

class TColorizeBrush : public TGTBrush {
public:
    int Hue() const { return FHue; }
    void SetHue(int value);
    uint8_t Saturation() const { return FSaturation; }
    void SetSaturation(uint8_t value) { FSaturation = value; }
    int Lightness() const { return FLightness; }
    void SetLightness(int value) { FLightness = value < -255 ? -255 : (value > 255 ? 255 : value); }
    void FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY) override;

private:
    int FHue = 0;
    uint8_t FSaturation = 64;
    int FLightness = 0;
};

// Brushes the main window creates with the others but no tool selects.
class TRetouchingBrush : public TGTBrush {
public:
    using TOnRetouchCalcEvent = bool (*)(TRetouchingBrush*);
    TOnRetouchCalcEvent OnCalc = nullptr;

private:
    TBitmap32 FTempMask;
};

class TTransformBrush : public TGTBrush {
public:
    double Pressure = 0.5;
    double Pinch = 0;
    double Feather = 0;
    double Param = 0.5;
};

class TGradientBrush : public TPatternBrush {};

class THueBrush : public TGTBrush {
public:
    int Hue() const { return FHue; }
    void SetHue(int value) { FHue = value < -180 ? -180 : (value > 180 ? 180 : value); }

private:
    int FHue = 0;
};
