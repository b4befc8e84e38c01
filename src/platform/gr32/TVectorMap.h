#pragma once

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>

// 16.16 fixed point: 65536 is 1.0.
using TFixed = int32_t;
constexpr TFixed kFixedOne = 65536;

// (a * b) in 16.16, rounded toward minus infinity.
constexpr TFixed FixedMul(TFixed a, TFixed b) { return TFixed((int64_t(a) * int64_t(b)) >> 16); }

struct TFixedVector {
    TFixed X = 0;
    TFixed Y = 0;
    friend bool operator==(const TFixedVector&, const TFixedVector&) = default;
};

// One 16.16 fixed-point vector per cell of a Width x Height grid, rows top to
// bottom. A displacement mesh for a picture holds one cell per pixel, so its
// memory is 8 bytes a pixel; it is allocated by SetSize only and cleared in
// place.
class TVectorMap {
public:
    TVectorMap() = default;
    TVectorMap(int width, int height) { SetSize(width, height); }
    TVectorMap(const TVectorMap& other);
    TVectorMap& operator=(const TVectorMap& other);
    TVectorMap(TVectorMap&&) noexcept = default;
    TVectorMap& operator=(TVectorMap&&) noexcept = default;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_width <= 0 || m_height <= 0; }
    QRect BoundsRect() const { return QRect(0, 0, m_width, m_height); }
    size_t ByteSize() const { return size_t(m_width) * size_t(m_height) * sizeof(TFixedVector); }

    // A new size clears every vector to zero; the same size keeps the
    // memory and the vectors. Negative sizes count as 0. Throws
    // std::bad_alloc when memory runs out.
    void SetSize(int width, int height);
    // Every vector zero, in the memory the map has (row-parallel).
    void Clear();

    TFixedVector* Row(int y) { return m_data.get() + size_t(y) * size_t(m_width); }
    const TFixedVector* Row(int y) const { return m_data.get() + size_t(y) * size_t(m_width); }
    TFixedVector& At(int x, int y) { return Row(y)[x]; }
    const TFixedVector& At(int x, int y) const { return Row(y)[x]; }

    // The vector at a 16.16 position between the cells (integer positions
    // are the cells themselves), bilinear between the four cells around it.
    // Positions outside the grid read the nearest edge, so no read leaves
    // the map. An empty map gives zero.
    TFixedVector FixedVectorX(TFixed x, TFixed y) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<TFixedVector[]> m_data;
};
