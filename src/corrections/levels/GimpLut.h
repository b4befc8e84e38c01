#pragma once

#include <array>
#include <cstdint>
#include <vector>

class TBitmap32;

// Lookup tables of the tone tools: table 0 maps red, 1 green, 2 blue.
struct TGimpLut {
    std::vector<std::array<uint8_t, 256>> luts;
    int nchannels = 0;

    // nchannels identity tables.
    void Setup(int channels);
};

// dest takes source's size; every pixel becomes (alpha unchanged,
// luts[0][red], luts[1][green], luts[2][blue]). dest may be source itself.
// A table with fewer than three channels leaves the picture as it is.
void map_through_lut(const TGimpLut& lut, const TBitmap32& source, TBitmap32& dest);
