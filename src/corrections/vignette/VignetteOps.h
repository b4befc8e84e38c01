#pragma once
// The vignette: the photo's edges darkened, and optionally blurred, through
// one of six grey-scale masks stretched over a centred rectangle. White
// mask parts keep the photo, black ones take the darkened version.

#include <QString>

class TBitmap32;
class TOperationValues;

// The five settings. The write accessors store the value as given; the
// read accessors clamp the field into its range (writing the bound back)
// and return it.
struct TVignetteSettings {
    int FTransp = 50;       // brightness kept in the darkened version, 0..100 %
    int FDepth = 100;       // mask rectangle in % of the photo's sides, 5..120
    int FBlur = 20;         // blur strength, 0..100
    bool FBlurUse = false;  // blur the darkened version
    int FMaskFormNum = 0;   // mask 0..5

    int GetTransp();
    void SetTransp(int v) { FTransp = v; }
    int GetDepth();
    void SetDepth(int v) { FDepth = v; }
    // 0 without touching the field while GetBlurUse is false.
    int GetBlur();
    void SetBlur(int v) { FBlur = v; }
    // True only when the flag is set and FBlur is above 0.
    bool GetBlurUse() const { return FBlurUse && FBlur > 0; }
    void SetBlurUse(bool v) { FBlurUse = v; }
    int GetMaskFormNum();
    void SetMaskFormNum(int v) { FMaskFormNum = v; }
};

// The mask rectangle: Depth % of W and H, centred, rounded half to even;
// it may reach past the picture's edges. Right and Bottom are exclusive.
struct TVignetteRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TVignetteRect VignetteRegion(int W, int H, int depth);

// Master opacity of the darkened version: round(Transp * 2.55), halves to even.
int VignetteOpacity(int transp);

// Turns the mask a quarter clockwise when the photo is tall (W * 1.2 < H).
void RotateMaskIfNeed(TBitmap32& mask, int W, int H);

// Makes the effect in place on picture with the settings and the given mask
// (any size; its intensity (61 R + 174 G + 21 B) div 256 is the weight of the
// untouched photo). Every channel becomes round((P a + D (255 - a)) / 255),
// D = round(P o / 255) the darkened photo (blurred with radius
// Blur / 10 * W / 1000 when the blur is on), a the mask's intensity at the
// pixel (0 outside the rectangle); the result is opaque. Row-parallel.
void GenerateVignette(TBitmap32& picture, TVignetteSettings& settings, const TBitmap32& mask);

// The mask files, in the program folder's "VignetteMasksForms".
QString VignetteMaskFileName(int index);  // "VignetteForm1.jpeg" .. "VignetteForm6.jpeg"
QString VignetteMasksFolder(const QString& programDir);
// The 64 x 48 pictures of the mask choice in the same folder: "VignetteThumb1.png"...
QString VignetteThumbFileName(int index);
// The path to use: the chosen mask, or VignetteForm1.jpeg when it is missing.
QString GetVignetteFormMaskFileName(const QString& programDir, int maskFormNum);
// Loads the mask to use. A damaged file falls back to VignetteForm1.jpeg and
// that to a drawn soft ellipse, each with a line in the run log; never empty.
TBitmap32 LoadVignetteMask(const QString& programDir, int maskFormNum);
// The drawn stand-in and the generator's masks: shape 0..5 (soft ellipse,
// hard ellipse, rounded rectangle, horizontal band, circle, corners) as an
// opaque grey picture, white where the photo stays.
TBitmap32 DrawVignetteMask(int shape, int width, int height);

// The operation of macro id 46: the values by name, the mask from the
// program folder, the effect on the picture.
bool ApplyVignetteOperation(TBitmap32& picture, const TOperationValues& values, bool smooth, QString* error);
