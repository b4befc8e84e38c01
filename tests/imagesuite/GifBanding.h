#pragma once

// Banding in a GIF of a smooth picture, measured as a user sees it: the
// sky the tests save, and what its dithered copy shows of bands.

#include "platform/imagesuite/TIEBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace imgtest {

// A sunset sky: red rising to the right, green rising downwards, blue
// falling across both; smooth everywhere, with far more colours than a GIF
// holds (its palette spreads thin over them), and no grain to hide bands in.
inline TIEBitmap SkyRamp(int w, int h)
{
    TIEBitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* d = b.ScanLine(y);
        for (int x = 0; x < w; ++x, d += 3) {
            const double fx = x / double(w - 1), fy = y / double(h - 1);
            d[0] = uint8_t(std::lround(255 * fx));
            d[1] = uint8_t(std::lround(255 * fy));
            d[2] = uint8_t(std::lround(255 - 127.5 * (fx + fy)));
        }
    }
    return b;
}

// What the eye sees of a dithered picture: how far, in every channel, each
// 8 x 8 block's mean lies from the original's, away from the picture's
// border (where the palette cannot reach the gamut's corners). Dithering
// that carries its error on keeps the means on the ramp; without it they
// stair-step with the palette.
struct TBlockMeanError {
    double mean = 0, largest = 0;
};
inline TBlockMeanError BlockMeanError(const TIEBitmap& a, const TIEBitmap& b, int margin)
{
    TBlockMeanError e;
    int n = 0;
    for (int by = margin; by + 8 <= a.Height() - margin; by += 8)
        for (int bx = margin; bx + 8 <= a.Width() - margin; bx += 8)
            for (int c = 0; c < 3; ++c) {
                double sa = 0, sb = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        sa += a.ScanLine(y)[x * 3 + c];
                        sb += b.ScanLine(y)[x * 3 + c];
                    }
                const double d = std::abs(sa - sb) / 64;
                e.mean += d;
                e.largest = std::max(e.largest, d);
                ++n;
            }
    e.mean /= std::max(n, 1);
    return e;
}

// The longest run of one colour along a row, away from the border: a band's
// width in pixels.
inline int LongestFlatRun(const TIEBitmap& b, int margin)
{
    int longest = 0;
    for (int y = margin; y < b.Height() - margin; ++y) {
        int run = 1;
        for (int x = margin + 1; x < b.Width() - margin; ++x) {
            run = b.Pixel(x, y) == b.Pixel(x - 1, y) ? run + 1 : 1;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The distinct levels the column means of a channel take along the ramp
// (means over the rows, rounded): a smooth ramp climbs through nearly every
// level, a banded one sticks on a few.
inline int DistinctColumnLevels(const TIEBitmap& b, int channel)
{
    std::vector<int> levels;
    for (int x = 0; x < b.Width(); ++x) {
        double s = 0;
        for (int y = 0; y < b.Height(); ++y)
            s += b.ScanLine(y)[x * 3 + channel];
        levels.push_back(int(std::lround(s / b.Height())));
    }
    std::sort(levels.begin(), levels.end());
    return int(std::unique(levels.begin(), levels.end()) - levels.begin());
}

// A smooth sky saved as GIF shows no bands: the dither keeps every 8 x 8
// block's mean on the ramp, no colour runs on for long along a row, and the
// columns climb through nearly as many levels as the original's. (Closeness
// alone does not show it: a dither that drops part of its error scores a
// higher PSNR while the sky bands.)
inline void ExpectNoBands(const TIEBitmap& sky, const TIEBitmap& back)
{
    ASSERT_EQ(back.Width(), sky.Width());
    ASSERT_EQ(back.Height(), sky.Height());
    const TBlockMeanError block = BlockMeanError(sky, back, 32);
    const int run = LongestFlatRun(back, 32);
    const int levels = DistinctColumnLevels(back, 0), sourceLevels = DistinctColumnLevels(sky, 0);
    std::printf("GIF of a sky: block means off by %.2f on average and %.2f at most, longest run %d, column levels %d "
                "of %d\n",
                block.mean, block.largest, run, levels, sourceLevels);
    // Today's dither: 0.62 and 2.78, runs up to 34, 234 levels of 256. The
    // quantizer is integer arithmetic, the same on every machine; a dither
    // that carries on only 14 of the 16 sixteenths already gives 0.75.
    EXPECT_LE(block.mean, 0.7);
    EXPECT_LE(block.largest, 3.0);
    EXPECT_LE(run, 44);
    EXPECT_GE(levels, sourceLevels * 9 / 10);
}

}  // namespace imgtest
