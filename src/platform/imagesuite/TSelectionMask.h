#pragma once

// An 8-bit selection mask made from a polygon outline: rasterised with
// anti-aliasing, softened at its edge (feather), inverted on request, and the
// cut-out it selects from a picture (the bounding box of the selected area,
// its alpha taken from the mask).

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

#include "platform/gr32/TBitmap32.h"

class TSelectionMask {
public:
    TSelectionMask() = default;
    TSelectionMask(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    uint8_t* Row(int y) { return m_data.data() + size_t(y) * size_t(m_width); }
    const uint8_t* Row(int y) const { return m_data.data() + size_t(y) * size_t(m_width); }
    uint8_t Value(int x, int y) const { return Row(y)[x]; }

    // The polygon (pixel coordinates, closed implicitly) filled with 255 on 0,
    // anti-aliased, clipped to the mask. Fewer than three points select nothing.
    static TSelectionMask FromPolygon(const std::vector<QPoint>& points, int width, int height);

    // Softens the edge over about radius pixels each way: three box passes
    // each way approximating a Gaussian of sigma radius / 2. Rows and columns
    // run in parallel; a radius below 0.5 changes nothing.
    void Feather(double radius);
    // 255 - value everywhere.
    void Invert();
    // The bounding box of the pixels above 0 (empty when nothing is selected).
    QRect Bounds() const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_data;
};

// The feather radius of the dialogs' "Размытие границ:" slider: W / 1000 * 2 *
// position for a layer W pixels wide, times (1 + 0.02 * koefX) in a full-size
// pass of a reduced photo (koefX above 1).
double SelectionFeatherRadius(int layerWidth, int position, bool fullSizePass, double koefX);

// The cut-out of the selection: the mask's bounding box of src with each
// pixel's alpha multiplied by the mask; pos takes the box's top-left corner.
// An empty selection gives an empty bitmap.
TBitmap32 LayersCreateFromSelection(const TBitmap32& src, const TSelectionMask& mask, QPoint* pos);

// Draws layer over dst with its top-left corner at pos, blended by its alpha
// (the merge of a cut-out layer onto the layer below), rows in parallel.
void MergeLayerOnto(const TBitmap32& layer, QPoint pos, TBitmap32& dst);
