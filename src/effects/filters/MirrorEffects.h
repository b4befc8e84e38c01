#pragma once

// Mirror and quadrant compositions of the effects catalogue. Both return the
// picture's new size (ArtRotate 5 and 6 swap width and height; FourColors 0
// and 1 give 2 hw x hh). hw = round(W / 2) and hh = round(H / 2), halves to
// even (W = 101 gives hw = 50). Modes outside the tables change nothing.

#include <QSize>

#include "effects/filters/EffectSupport.h"
#include "platform/gr32/TBitmap32.h"

// Stretching copy of the source rectangle (sx, sy, sw, sh) of src onto
// (dx, dy, dw, dh) of dst with the nearest pixel (source column
// sx + i * sw / dw), clipped to dst; source positions outside src are skipped.
void StretchCopyNearest(const TBitmap32& src, int sx, int sy, int sw, int sh, TBitmap32& dst, int dx, int dy, int dw,
                        int dh);

// 0 right half mirrors the left, 1 left mirrors the right, 2 turned 180
// degrees, 3 flipped vertically, 4 flipped horizontally, 5 turned 90 degrees
// counter-clockwise, 6 turned 90 degrees clockwise, 7 top half mirrors the bottom.
struct TArtRotateParams {
    int mode = 0;
    bool small = false;
};
// Full-size runs (small false) report their end through progress.
QSize ArtRotate(TBitmap32& bitmap, const TArtRotateParams& p, const TEffectProgress& progress = {});

// 0 the photo and its mirror image side by side (half height), 1 the mirror
// on the left, 2 and 3 four mirrored quarters, 4..11 four quarters tinted one
// after another (FourColorsHues).
struct TFourColorsParams {
    int mode = 0;
    bool small = false;
};
// Full-size runs report a step per quarter laid (of four) and their end.
QSize FourColors(TBitmap32& bitmap, const TFourColorsParams& p, const TEffectProgress& progress = {});
// Hue of each quarter (top-left, top-right, bottom-left, bottom-right) for
// modes 4..11; luminosities are 1.0, 1.2, 1.0, 1.5.
struct TQuarterHues {
    int hue[4];
};
TQuarterHues FourColorsHues(int mode);
