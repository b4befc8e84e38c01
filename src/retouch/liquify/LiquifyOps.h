#pragma once

// The liquify window's work without widgets: the brush profile, the brush
// maps, one brush application on the displacement mesh, and the pictures
// the window starts from and hands back.
#include <QPoint>
#include <QRect>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TVectorMap.h"

// The weight profile of the round brush. Pressure, Pinch and Feather are
// clamped to 0..1, -1..1 and 0..1.
class TGenericBrush {
public:
    float Pressure() const { return FPressure; }
    void SetPressure(float v);
    float Pinch() const { return FPinch; }
    void SetPinch(float v);
    float Feather() const { return FFeather; }
    void SetFeather(float v);

    // The weight at (x, y), both -1..1 across the brush, with D the distance
    // from the centre:
    //   pinch curve P: 0 for D >= 1; 1 when Pinch = 1; when Pinch = -1, 1 at
    //     the centre only; else with e = 1 / (1 - Pinch) for Pinch > 0 and
    //     e = Pinch + 1 otherwise, P = |1 - |D^e||^(1/e);
    //   feather F: 1 when Feather <= 0, else clamp((1 - D) / Feather, 0, 1);
    //   weight = clamp(F * P * Pressure, 0, 1).
    float Weight(float x, float y) const;

private:
    float FPressure = 1.0f;
    float FPinch = 0.0f;
    float FFeather = 0.0f;
};

// The window's fixed profile (its hidden brush panel): pressure 50, pinch 0,
// feather 12 and the parameter 20 of 100.
constexpr int kLiquifyPressureBar = 50;
constexpr int kLiquifyPinchBar = 0;
constexpr int kLiquifyFeatherBar = 12;
constexpr int kLiquifyParamBar = 20;
TGenericBrush LiquifyBrushProfile();

// Shape changing pushes along the drag; size changing swells toward the
// brush centre while a button is held.
enum class TLiquifyMode { Warp, Zoom };
// The mouse button of a drag; each has its own brush map.
enum class TBrushToolMode { btmLeft, btmRight };

// The brush parameter: 1 - param/100 in the size-changing mode, param/100
// otherwise.
float LiquifyParam(TLiquifyMode mode, int paramBar = kLiquifyParamBar);

// Sizes map to size x size cells and fills it for the mode. Cell (col, row)
// sits at x = col * 2 / (size - 1) - 1, y likewise, with w = Weight(x, y):
//   Warp: (w, w) in 16.16;
//   Zoom: with d = |(x, y)| and a its angle, d' = d - (1 - (1 - d) * param)
//     * 0.1, the cell points from itself to the point at d' on the same
//     ray, scaled by w: (((d' cos a + 1) (size - 1) / 2 - col) w, likewise
//     for y), in 16.16.
// Reals become 16.16 rounding halves to even.
void PrecalcBrushMap(TVectorMap& map, int size, TLiquifyMode mode, const TGenericBrush& brush, float param);

// One brush application at pos (the brush square's top-left mesh cell) with
// the drag factor d (16.16 per axis): for each brush cell inside the mesh,
// v = brush cell * d, and the mesh cell becomes the mesh read bilinearly at
// (cell + v) plus v, so repeated strokes compose. The new vectors go through
// temp (sized to the brush) before any is written back. Cells outside the
// mesh are left out. Returns the mesh cells changed.
QRect ApplyMappedBrush(TVectorMap& mesh, const TVectorMap& brush, TVectorMap& temp, const QPoint& pos,
                       const TFixedVector& d);

// The drag factor of the shape-changing mode: half of the movement from
// lastPos to pos (reversed, in 16.16) plus the last factor, rounded halves to
// even, per axis. Holding still halves it at every repeat.
TFixedVector WarpDragFactor(const QPoint& lastPos, const QPoint& pos, const TFixedVector& lastDelta);

// The picture the window warps: photo's colours, every pixel opaque, then
// its outermost one-pixel frame transparent (colour kept).
void MakeLiquifySource(const TBitmap32& photo, TBitmap32& src);

// Draws top over picture (same size) by top's alpha, row-parallel: where top
// is transparent the picture keeps its pixels, where opaque it takes top's.
void BlendOntoPicture(const TBitmap32& top, TBitmap32& picture);

// Memory the window takes for a photo, allocated once when it opens: the
// mesh (8 bytes a pixel), Src and the view's bitmap (4 each). A 24 MP photo
// takes 384 MB, the mesh 192 MB of it.
constexpr long long kLiquifyBytesPerPixel = 8 + 4 + 4;
inline long long LiquifyMemoryNeed(int width, int height)
{
    return (long long)width * (long long)height * kLiquifyBytesPerPixel;
}
