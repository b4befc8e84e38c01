#pragma once

// Reduces a 24-bit picture to a palette of at most 256 colours for the GIF
// writer: the palette by variance-minimising cuts of the picture's colours
// (full 8-bit channels, each box's colour the mean of what it holds, then a
// refining pass), the pixels mapped with Floyd-Steinberg error diffusion in
// serpentine rows. Deterministic: the same picture always gives the same
// palette and indices. Runs on the calling thread.

#include <cstdint>
#include <vector>

class TIEBitmap;

struct TQuantizedPicture {
    std::vector<uint8_t> Palette;   // R, G, B of each colour
    std::vector<uint8_t> Indices;   // one a pixel, row after row
    int Colours = 0;
};

// `colours`: 2..256. Pixels whose `skip` byte (one a pixel, row after row;
// may be null) is not 0 take part in nothing and get the index `skipIndex`.
TQuantizedPicture QuantizeColours(const TIEBitmap& bmp, int colours, const uint8_t* skip = nullptr,
                                  uint8_t skipIndex = 255);
