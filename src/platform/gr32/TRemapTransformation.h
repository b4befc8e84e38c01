#pragma once

#include <QRect>

#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TVectorMap.h"

// Inverse mapping through a displacement mesh: the destination pixel (x, y)
// shows the source at (x, y) + scale * mesh(x, y), sampled bilinearly.
// Destination, mesh and source share one pixel grid (the mapping and source
// rectangles are the bounds of the pictures, one size); integer positions
// are pixel centres, so a zero mesh, or a scale of 0, copies the source bit
// for bit. Samples that fall outside the source read the outer colour 0
// (transparent black) for the missing neighbours.
class TRemapTransformation {
public:
    TRemapTransformation() = default;
    explicit TRemapTransformation(const TVectorMap* map) : m_map(map) {}

    const TVectorMap* VectorMap() const { return m_map; }
    void SetVectorMap(const TVectorMap* map) { m_map = map; }

    // How much each mesh vector counts along each axis (1, 1 at first).
    // Kept in 16.16 fixed point.
    void SetScale(double sx, double sy);
    double ScaleX() const { return double(m_scaleX) / kFixedOne; }
    double ScaleY() const { return double(m_scaleY) / kFixedOne; }

    // Writes the mapped samples into dst inside rect (clipped to dst and the
    // mesh); pixels outside rect are left as they are. Row-parallel, the
    // same bits on any number of threads.
    void Render(const TBitmap32& src, TBitmap32& dst, const QRect& rect) const;
    // The whole destination.
    void Render(const TBitmap32& src, TBitmap32& dst) const { Render(src, dst, dst.BoundsRect()); }

private:
    const TVectorMap* m_map = nullptr;
    TFixed m_scaleX = kFixedOne;
    TFixed m_scaleY = kFixedOne;
};
