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

// Each pixel goes through three tables; the lookups of one pixel do not
// depend on another's, so the loop runs at memory speed.
void MapRow(const TColor32* __restrict src, TColor32* __restrict dst, int width, const uint8_t* __restrict r,
            const uint8_t* __restrict g, const uint8_t* __restrict b)
{
    for (int x = 0; x < width; ++x) {
        const TColor32 c = src[x];
        dst[x] = (c & 0xFF000000u) | (TColor32(r[(c >> 16) & 0xFF]) << 16) | (TColor32(g[(c >> 8) & 0xFF]) << 8) |
                 TColor32(b[c & 0xFF]);
    }
}

void MapRowInPlace(TColor32* p, int width, const uint8_t* __restrict r, const uint8_t* __restrict g,
                   const uint8_t* __restrict b)
{
    for (int x = 0; x < width; ++x) {
        const TColor32 c = p[x];
        p[x] = (c & 0xFF000000u) | (TColor32(r[(c >> 16) & 0xFF]) << 16) | (TColor32(g[(c >> 8) & 0xFF]) << 8) |
               TColor32(b[c & 0xFF]);
    }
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
    const uint8_t* r = lut.luts[0].data();
    const uint8_t* g = lut.luts[1].data();
    const uint8_t* b = lut.luts[2].data();
    const int w = source.Width();
    qv::ParallelFor(source.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (inPlace)
                MapRowInPlace(dest.ScanLine(y), w, r, g, b);
            else
                MapRow(source.ScanLine(y), dest.ScanLine(y), w, r, g, b);
        }
    });
}
