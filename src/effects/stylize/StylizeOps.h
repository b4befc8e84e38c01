#pragma once

// The four stylize effects of the catalogue that have option panels: pencil
// drawing, wood burning, book illustration and glowing contours. Each is a
// plain function of the picture and its values; the catalogue's preview and
// its chain replay call the same one. They follow the image suite's layer
// recipe (edges, negative, contrast, the 3 x 3 box, a layer whose alpha is
// another layer's red, the merge), but compute only what the merge reads:
// the edge layer's red channel. The results are opaque and equal, bit for
// bit, to that recipe run with the suite's own operations.

#include <QString>

#include <cstdint>
#include <vector>

#include "effects/filters/EffectSupport.h"

// A colour picker's value: red in the low byte, blue in the third.
TColor32 PickerColour32(int value);

// ---- Pencil drawing ------------------------------------------------------------
enum class TPencilCanvas { Colour, Texture, Hatching };

struct TPencilDrawing {
    int Pencils = 0;            // 0 one colour, 1 the photo in 4 colours, 2 in 20 colours
    int Detail = 50;            // "Прорисовка", 2..95: the edges' contrast, applied twice
    TColor32 LineColour = 0xFF000080u;
    TPencilCanvas Canvas = TPencilCanvas::Colour;
    TColor32 CanvasColour = clWhite32;
    // The texture tiled under the drawing; empty: none chosen, the canvas
    // stays the photo.
    QString TextureFile;
};
// Lines: the photo's Sobel edges (red channel) after Contrast(Detail) twice
// become the alpha of the line layer (the line colour, black on the hatching
// canvas, or the photo dithered to 4 or 20 colours), merged over the
// canvas. The hatching canvas is white, and after the merge the program's
// Data/Pencil.jpg, stretched to the picture by the nearest pixel, lies over
// it with ielMIN at transparency 153. A texture or paper that cannot be read
// names the file; the picture is then unchanged.
TEffectResult PenArt(TBitmap32& picture, const TPencilDrawing& p, const QString& programDir = {});

// ---- Wood burning ------------------------------------------------------------------
constexpr int kDefaultWoodIndex = 3;
struct TWoodBurning {
    int WoodIndex = kDefaultWoodIndex;  // Data/Full/Wood/<index>.jpg; below 0 means the default
    int Brightness = 50;                // "Яркость", 2..95
    bool Press = false;                 // "Имитация надавливания": Sharpen(10, 4) at the end
};
// <program>/Data/Full/Wood/<index>.jpg and <program>/Data/Small/Wood/.
QString WoodPicturePath(const QString& programDir, int index);
QString WoodThumbnailFolder(const QString& programDir);
// The mask: Sobel edges, negative, Contrast(Brightness) twice, the 3 x 3
// box (red channel). The wood picture, stretched to the picture by the
// nearest pixel, is darkened by it (DarkenPic: every channel moves by
// round((mask - 185) * Brightness / 100)) and becomes the picture.
TEffectResult FireWood(TBitmap32& picture, const TWoodBurning& p, const QString& programDir = {});

// ---- Book illustration -------------------------------------------------------------
struct TBookIllustration {
    int Hue = 2;          // ComxHue: the saturation of the bright layer, -100..100
    int Brightness = 0;   // ComxBrid, -100..100 (the layer's brightness is this + 120)
    int Edges = 2;        // ComxCont: the saturation change of the photo under the edges
    bool Mono = false;    // ComxMono
    bool Outline = false; // ComxObvod: black outlines
};
// AccentAges(Mode, Amount, ContSat, bw, obvod): the bright layer is the photo
// through AdjustBrightnessContrastSaturation(Amount, 0, Mode) (grey when bw);
// under it the photo, black with obvod, else its saturation changed by ContSat
// when |ContSat| > 3; the bright layer's alpha is the red of the edge mask
// (Sobel, negative, Contrast(Amount) twice, 3 x 3 box).
void AccentAges(TBitmap32& picture, int Mode, int Amount, int ContSat, bool bw, bool obvod);
inline void BookIllustration(TBitmap32& picture, const TBookIllustration& p)
{
    AccentAges(picture, p.Hue, p.Brightness + 120, p.Edges, p.Mono, p.Outline);
}

// The comic presets: choosing one sets these values and applies nothing.
struct TComicPreset {
    int Brightness, Hue;
    bool Mono;
    int Edges;
    bool Outline;
};
constexpr int kComicPresetCount = 5;
const TComicPreset& ComicPreset(int index);  // index clamped to 0..4

// ---- Glowing contours ---------------------------------------------------------------
// GlowSAges(Mode, bw): the photo brightened through
// AdjustBrightnessContrastSaturation(30, 0, Mode + 250) shows along the
// edges; a black layer covers the rest, its alpha the red of the edge mask
// (Sobel, negative, Contrast(90), Blur(5) when bw). Without bw the result
// takes the 3 x 3 box.
void GlowSAges(TBitmap32& picture, int Mode, bool bw);

// ---- Shared steps, public for tests and benchmarks -------------------------------------
// The red channel of EdgeDetect_Sobel(picture) passed through `tone`, one
// byte per pixel, row-parallel.
std::vector<uint8_t> SobelRedThrough(const TBitmap32& picture, const uint8_t (&tone)[256]);
// BoxFilter3x3 on one channel of w x h bytes.
void BoxFilterPlane(std::vector<uint8_t>& plane, int w, int h);
// The table of Contrast(amount) (clamp(round(128 + (v - 128)(1 + amount / 100)))).
void ContrastTable(double amount, uint8_t (&t)[256]);
