#pragma once

// The mosaic generator of the effects catalogue: cut lines are drawn into a
// two-state mask, the connected pieces are numbered in a label grid, and
// every piece is painted in its average colour, optionally on a 2x
// supersampled canvas for smoother edges. Rounding is RoundHalfEven and div
// truncates towards zero, as everywhere in the effects.

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gr32/TBitmap32.h"

class TNoiseRandom;

// A label per cell, rows of Width labels.
class TIndexMask {
public:
    TIndexMask() = default;
    void ChangeResolution(int w, int h, int index);
    void Clear(int index);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int* Row(int y) { return m_cells.data() + size_t(y) * size_t(m_width); }
    const int* Row(int y) const { return m_cells.data() + size_t(y) * size_t(m_width); }
    int& Cell(int x, int y) { return Row(y)[x]; }
    int Cell(int x, int y) const { return Row(y)[x]; }

private:
    int m_width = 0, m_height = 0;
    std::vector<int> m_cells;
};

// A two-state cell grid (a byte per cell: 0 false, 1 true).
class TBinaryMask {
public:
    TBinaryMask() = default;
    void ChangeResolution(int w, int h, bool state);
    void Clear(bool state);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Writes only inside the grid.
    void WriteCellSafe(int x, int y, bool state)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            m_cells[size_t(y) * size_t(m_width) + size_t(x)] = state;
    }
    // False outside the grid.
    bool ReadCell(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height && m_cells[size_t(y) * size_t(m_width) + size_t(x)];
    }
    uint8_t* Data() { return m_cells.data(); }
    const uint8_t* Data() const { return m_cells.data(); }
    // A line of `width` cells across (one cell for width <= 1) from (x1, y1)
    // to (x2, y2): square end caps of cells -w'..+e around each end
    // (e = width div 2, w' = (width - 1) div 2), then one run of cells per
    // column (mostly horizontal lines) or per row (mostly vertical ones), the
    // centre taken from the line's double-precision equation w' steps earlier.
    void DrawLine(int x1, int y1, int x2, int y2, int width, bool state);

private:
    void FillBlock(int xa, int ya, int xb, int yb, bool state);
    int m_width = 0, m_height = 0;
    std::vector<uint8_t> m_cells;
};

// A 24-bit canvas (blue, green, red bytes) of w x h logical pixels stored at
// AA x AA subpixels each.
class TPixels {
public:
    TPixels() = default;
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    int AA() const { return m_aa; }
    int StoredWidth() const { return m_aa * m_w; }
    int StoredHeight() const { return m_aa * m_h; }
    // Every stored byte fillByte.
    void CreateEmpty(int w, int h, uint8_t fillByte, int aa);
    // The bitmap's colours; with aa > 1 every pixel becomes an aa x aa block.
    void LoadBMP(const TBitmap32& bmp, int aa);
    // Down-samples when AA != 1 and writes the colours into bmp (made w x h,
    // opaque). False, with bmp unchanged, when down-sampling is refused.
    bool SaveBMP(TBitmap32& bmp);
    void ReadPixel(int absX, int absY, uint8_t& r, uint8_t& g, uint8_t& b) const;
    // Logical pixel (x, y). With AA > 1 the block's subpixels are written row
    // by row and the call stops at the first one past column AA*w - 2 or row
    // AA*h - 2, so the last stored column and row are never written.
    void WritePixelAA(int x, int y, uint8_t r, uint8_t g, uint8_t b);
    // Nothing outside the canvas. With AA > 1 each channel is the sum div AA^2
    // of the subpixels of rows AA*y+1 .. AA*y+AA and columns AA*x+1 .. AA*x+AA
    // (one subpixel right of and below the pixel's own block).
    void ReadPixelAA(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) const;
    // Back to w x h pixels: ReadPixelAA inside, the last row repeating the
    // one above, the last two columns repeating ReadPixelAA of column w - 3.
    // Needs w >= 3 and h >= 2 (false and unchanged otherwise).
    bool DownSample();
    uint8_t* StoredRow(int sy) { return m_data.data() + size_t(sy) * size_t(m_aa) * size_t(m_w) * 3; }
    const uint8_t* StoredRow(int sy) const { return m_data.data() + size_t(sy) * size_t(m_aa) * size_t(m_w) * 3; }

private:
    int m_w = 0, m_h = 0, m_aa = 1;
    std::vector<uint8_t> m_data;
};

struct TMosaicPoint {
    int x = 0, y = 0;
    bool operator==(const TMosaicPoint&) const = default;
};

// Numbers the connected true cells of mask (the mask is used up: every
// claimed cell turns false). Seeds are found in row-major order from the cell
// after (0, 0); each fill alternates two frontier lists, every point trying
// the cell below and then the one to the right, and only the first point of a
// list the one to the left. Returns the number of labels used plus one.
int LabelRegions(TBinaryMask& mask, TIndexMask& labels);
// Every cell with label <= 0 takes the running label of the cell before it
// in row-major order (0 before the first).
void FillUnlabelled(TIndexMask& labels);
// Paints every output pixel in the average colour (sum div count per
// channel) of the source pixels of its label; label 0 paints black.
void PaintRegionAverages(int n, const TIndexMask& labels, const TPixels& source, TPixels& output);
// A point on side 1 top, 2 right, 3 bottom, 4 left; the coordinate along the
// side is RandomRange(0, side length - 1), so never the last one.
TMosaicPoint RandomBorderPoint(int W, int H, int Side, TNoiseRandom& rng);
// p turned by angle degrees about c, each coordinate rounded.
TMosaicPoint RotatePointAround(TMosaicPoint p, TMosaicPoint c, double angle);

// Draws the cut lines of MosaicByGrid into mask (made W x H, all true).
// False when nothing can be cut: Count < 1, an empty size, a cell side of 0.
bool DrawMosaicGrid(TBinaryMask& mask, int W, int H, int Count, int Angle, int Shape, int Width);
// The catalogue's mosaic asks for round(W * H * f * f) cells with
// f = Elements / (W / 1.5), lines round(Contour / (600 / W)) wide.
inline int MosaicCellCount(int W, int H, int Elements)
{
    const double f = Elements / (W / 1.5);
    return int(std::nearbyint(double(W) * H * f * f));
}
inline int MosaicLineWidth(int W, int Contour) { return int(std::nearbyint(Contour / (600.0 / W))); }

// The picture cut by a lattice of Shape 0 squares (turned by Angle) or
// 1 hexagons of about W*H/Count pixels each, lines Width wide (Width < 1:
// one-cell lines that vanish into their neighbours), every piece in its
// average colour. Count < 1, a cell side of 0, an empty picture, and
// AntiAlias on pictures under 3 x 2 leave the picture unchanged. The result
// is opaque.
void MosaicByGrid(TBitmap32& Bitmap, int Count, int Angle, int Shape, int Width, bool AntiAlias);
// The same with Lines random lines from one side of the picture to another
// (drawn max(Width, 1) wide; they vanish when Width <= 0).
void MosaicByRandomLines(TBitmap32& Bitmap, int Lines, int Width, bool AntiAlias, TNoiseRandom& rng);
