#include "corrections/levels/GimpLut.h"

#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

void TGimpLut::Setup(int channels)
{
    nchannels = channels < 0 ? 0 : channels;
    luts.assign(size_t(nchannels), {});
    for (auto& table : luts)
        for (int i = 0; i < 256; ++i)
            table[size_t(i)] = uint8_t(i);
}

namespace {

// The three tables widened to whole words already at their channel's place:
// a pixel is then three independent loads joined by OR, with no shift or
// mask after the lookup.
struct TPlacedTables {
    uint32_t r[256], g[256], b[256];
};

inline TColor32 MapPixel(TColor32 c, const TPlacedTables& t)
{
    return (c & 0xFF000000u) | t.r[(c >> 16) & 0xFF] | t.g[(c >> 8) & 0xFF] | t.b[c & 0xFF];
}

// src and dst may be the same row: each pixel is read before it is written.
void MapRow(const TColor32* src, TColor32* dst, int width, const TPlacedTables& t)
{
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const TColor32 c0 = src[x], c1 = src[x + 1], c2 = src[x + 2], c3 = src[x + 3];
        dst[x] = MapPixel(c0, t);
        dst[x + 1] = MapPixel(c1, t);
        dst[x + 2] = MapPixel(c2, t);
        dst[x + 3] = MapPixel(c3, t);
    }
    for (; x < width; ++x)
        dst[x] = MapPixel(src[x], t);
}

}  // namespace

void map_through_lut(const TGimpLut& lut, const TBitmap32& source, TBitmap32& dest)
{
    const bool inPlace = &source == &dest;
    if (!inPlace && (dest.Width() != source.Width() || dest.Height() != source.Height()))
        dest.SetSizeUninitialized(source.Width(), source.Height());
    if (lut.nchannels < 3 || lut.luts.size() < 3 || source.Empty()) {
        if (!inPlace)
            dest = source;
        return;
    }
    TPlacedTables t;
    for (int i = 0; i < 256; ++i) {
        t.r[i] = uint32_t(lut.luts[0][size_t(i)]) << 16;
        t.g[i] = uint32_t(lut.luts[1][size_t(i)]) << 8;
        t.b[i] = uint32_t(lut.luts[2][size_t(i)]);
    }
    const int w = source.Width();
    qv::ParallelFor(source.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            MapRow(inPlace ? dest.ScanLine(y) : source.ScanLine(y), dest.ScanLine(y), w, t);
    });
}
