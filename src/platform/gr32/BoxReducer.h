#pragma once

// The view's box-reduced copy of a picture (ReduceBitmapBox), built while the
// picture's rows arrive one after another, as a decoder writes them: each
// row is added while it is still in the cache, so the whole picture is
// never read again to draw it shrunk.

#include "platform/gr32/TBitmap32.h"

#include <cstdint>
#include <vector>

class TBoxReducer {
public:
    // Starts a reduction by `factor` (2..256) of a picture of width x height;
    // throws std::bad_alloc when memory runs out.
    void Start(int width, int height, int factor);
    // The next row of the picture (width pixels), top to bottom.
    void AddRow(const TColor32* row);
    // True once every row has been added.
    bool Done() const { return m_factor > 0 && m_rows == m_height; }
    int Factor() const { return m_factor; }
    // The reduced picture once Done(), bit for bit what ReduceBitmapBox
    // gives; the reducer is empty afterwards.
    TBitmap32 Take();

private:
    void EmitRow(int bandRows);

    int m_width = 0;
    int m_height = 0;
    int m_factor = 0;
    int m_rows = 0;      // rows added so far
    int m_bandRows = 0;  // rows added into the band being summed
    // Channel sums of the band's rows, one per byte of a row: at most 256
    // rows of 255 fit in 16 bits.
    std::vector<uint16_t> m_sums;
    TBitmap32 m_out;
};
