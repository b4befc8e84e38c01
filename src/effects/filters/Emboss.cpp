/*
 * Lights a picture as a relief and, separately, scatters its pixels at random. The relief turns
 * its angles and depth into light constants once, then worker threads read an untouched snapshot,
 * derive a slope from three rows of one channel and write the shade to the destination. The
 * scatter has no such snapshot: it swaps pixels in place on one thread, so its result depends on
 * the sweep order and on the state of the generator passed in.
 */
#include "effects/filters/Emboss.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/filters/EffectSupport.h"
#include "platform/parallel/ParallelFor.h"

TColor32 IntensityGray(TColor32 c)
{
    // The weights add up to 256, so white stays 255; pure red gives 255 * 61 >> 8 = 60.
    const TColor32 v = (RedComponent(c) * 61u + GreenComponent(c) * 174u + BlueComponent(c) * 21u) >> 8;
    return (c & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

void TEmbossFilter::PrepareLight(int depth, double azimuth, double elevation)
{
    // Degrees to radians.
    constexpr double kDeg = 0.017453292519943295769;
    const double a = azimuth * kDeg, e = elevation * kDeg;
    FLx = std::cos(a) * std::cos(e) * 255.9;
    FLy = std::sin(a) * std::cos(e) * 255.9;
    FLz = std::sin(e) * 255.9;
    // A greater depth makes the normal's z smaller, so slopes count for more: depth 20 gives 76.5.
    // The zero case only avoids the division, as Emboss returns before it gets here with 0.
    FNz = depth != 0 ? 1530.0 / depth : 0;
    FNz2 = FNz * FNz;
    FNzLz = FNz * FLz;
    Fbg = FLz;
}

namespace {

// The channel the normals come from, for a whole row.
void ChannelRow(const TColor32* src, int w, TColorChannel ch, uint8_t* out)
{
    // The channel is chosen once per row, which keeps the test out of the pixel loops.
    switch (ch) {
    case TColorChannel::ccRed:
        for (int x = 0; x < w; ++x)
            out[x] = RedComponent(src[x]);
        break;
    case TColorChannel::ccGreen:
        for (int x = 0; x < w; ++x)
            out[x] = GreenComponent(src[x]);
        break;
    case TColorChannel::ccBlue:
        for (int x = 0; x < w; ++x)
            out[x] = BlueComponent(src[x]);
        break;
    case TColorChannel::ccIntensity:
        for (int x = 0; x < w; ++x)
            out[x] = uint8_t((RedComponent(src[x]) * 61 + GreenComponent(src[x]) * 174 + BlueComponent(src[x]) * 21) >> 8);
        break;
    }
}

}  // namespace

void TEmbossFilter::Emboss(TBitmap32& Dest)
{
    const int W = Dest.Width(), H = Dest.Height();
    // The cast wraps: 65536 becomes 0 and leaves the picture alone, while -1 becomes 65535.
    const int depth = int(uint16_t(FDepth));
    if (W < 3 || H < 3 || depth == 0)
        return;
    // Recomputed on every run, so values a caller puts into the light fields by hand are
    // overwritten.
    PrepareLight(depth, FAzimuth, FElevation);
    const TBitmap32 work(Dest);  // the picture as it was; Dest gets its own memory below
    TColor32* const out = Dest.BitsKeepingAlpha();
    const bool bump = FEmbossP == TFunctionMode::fmBumpmap;
    const int bg = std::clamp(RoundHalfEven(Fbg), 0, 255);
    const double lx = FLx, ly = FLy, nzlz = FNzLz, nz2 = FNz2;
    const TColorChannel channel = FChannel;

    // Work row k as the pass sees it: row 0 repeats row 1 and row H-1 repeats
    // row H-2, except that the first output row is shaded before the last
    // row is replaced (which matters only for three-row pictures).
    auto workRow = [&](int k, bool lastReplaced) {
        // Rows 0 and 1 therefore see the same neighbourhood in pictures of more than three rows.
        // With three rows, output row 0 still reads the real row 2, while output rows 1 and 2 read
        // row 1 in its place.
        if (k == 0)
            return work.ScanLine(1);
        if (k == H - 1 && lastReplaced)
            return work.ScanLine(H - 2);
        return work.ScanLine(k);
    };

    qv::ParallelFor(H, [&](int y0, int y1) {
        // One scratch buffer per band holds the three channel rows, so threads share nothing they
        // write.
        std::vector<uint8_t> v(size_t(W) * 3);
        uint8_t* vt = v.data();
        uint8_t* vm = vt + W;
        uint8_t* vb = vm + W;
        for (int y = y0; y < y1; ++y) {
            int top, mid, bot;
            bool lastReplaced = true;
            if (y == 0) {
                top = 0, mid = 1, bot = 2;
                lastReplaced = false;
            } else if (y == H - 1) {
                top = H - 3, mid = H - 2, bot = H - 1;
            } else {
                top = y - 1, mid = y, bot = y + 1;
            }
            const TColor32* rt = workRow(top, lastReplaced);
            ChannelRow(rt, W, channel, vt);
            ChannelRow(workRow(mid, lastReplaced), W, channel, vm);
            ChannelRow(workRow(bot, lastReplaced), W, channel, vb);
            TColor32* d = out + size_t(y) * size_t(W);
            // The edge columns lack a neighbour on one side and get no normal. Their colour still
            // comes from Dest, which no other row's work touches.
            if (!bump) {
                d[0] = IntensityGray(d[0]);
                d[W - 1] = IntensityGray(d[W - 1]);
            }
            for (int x = 1; x < W - 1; ++x) {
                // Left column minus right, and below it bottom row minus top; each lies between
                // -765 and 765.
                const int nx = int(vt[x - 1]) + vm[x - 1] + vb[x - 1] - vt[x + 1] - vm[x + 1] - vb[x + 1];
                const int ny = int(vb[x - 1]) + vb[x] + vb[x + 1] - vt[x - 1] - vt[x] - vt[x + 1];
                int shade;
                if (nx == 0 && ny == 0) {
                    shade = bg;
                } else {
                    // The light's dot product with the unnormalised normal, divided by its length
                    // only when not negative; a slope facing away is black. With the defaults, nx
                    // = 100 and ny = 0 give 29513 / 125.9, a shade of 234.
                    const double ndotl = std::nearbyint(nx * lx + ny * ly + nzlz);
                    shade = ndotl < 0 ? 0 : int(std::nearbyint(ndotl / std::sqrt(double(nx * nx + ny * ny) + nz2)));
                    shade = std::clamp(shade, 0, 255);
                }
                const TColor32 a = d[x] & 0xFF000000u;
                if (bump) {
                    const TColor32 t = rt[x];
                    // The shift divides by 256, not 255, so even shade 255 takes a colour byte of
                    // 255 down to 254.
                    d[x] = a | (((RedComponent(t) * TColor32(shade)) >> 8) << 16) |
                           (((GreenComponent(t) * TColor32(shade)) >> 8) << 8) | ((BlueComponent(t) * TColor32(shade)) >> 8);
                } else {
                    const TColor32 s = TColor32(shade);
                    d[x] = a | (s << 16) | (s << 8) | s;
                }
            }
        }
    });
}

void SpreadPixels(TBitmap32& Bitmap, int Radius, TNoiseRandom& rng)
{
    const int W = Bitmap.Width(), H = Bitmap.Height();
    if (W <= 0 || H <= 0)
        return;
    const int r = std::max(0, Radius);
    // Random(span) yields 0 to 2r, and subtracting r centres it: radius 2 draws 0 to 4 and gives
    // offsets -2 to 2.
    const int span = 2 * r + 1;
    TColor32* const bits = Bitmap.BitsKeepingAlpha();
    // The swaps depend on every earlier one: one thread, as the sweep defines.
    for (int y = 0; y < H; ++y) {
        TColor32* row = bits + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            // Both draws come before the bounds test, so a rejected target uses up as many random
            // numbers as an accepted one and the sequence for a seed stays in step.
            const int tx = x + rng.Random(span) - r;
            const int ty = y + rng.Random(span) - r;
            // Row 0 and column 0 are never targets, though their own pixels can still be swapped
            // inwards when the sweep reaches them.
            if (tx > 0 && tx < W && ty > 0 && ty < H)
                std::swap(row[x], bits[size_t(ty) * size_t(W) + size_t(tx)]);
        }
    }
}
