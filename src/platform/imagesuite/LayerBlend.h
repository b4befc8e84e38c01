#pragma once

// The layer operations of the image suite's views: how a top layer's pixel c
// combines with the base pixel b below it, per channel (0..255), before the
// layer's transparency T mixes the result m back over the base:
//     out = b + (m - b) * T / 255, rounded to the nearest.
// The base keeps its alpha; the top layer's alpha is not used.

#include <cstdint>

#include "platform/gr32/TBitmap32.h"

// The codes are the ones stored in preset files and settings.
enum TIELayerOp : int {
    ielNormal = 0,
    ielAdd = 1,
    ielSub = 2,  // the difference |b - c|
    ielAverage = 10,
    ielScreen = 11,
    ielOverlay = 14,
    ielHardLight = 15,
    ielSoftLight = 16,
    ielColor = 36,
    // Used by the effects only, never stored: kept clear of the codes above.
    ielMAX = 40,        // the lighter of b and c
    ielMIN = 41,        // the darker of b and c
    ielColorEdge = 42,  // colour dodge: b * 255 / (255 - c), at most 255 (255 where c is 255)
};

// True for the stored codes (ielNormal .. ielColor).
bool IsKnownLayerOp(int code);

// The blend result m of one channel for the per-channel operations (every
// one but ielColor, which gives c here).
uint8_t BlendChannel(TIELayerOp op, uint8_t b, uint8_t c);
// The blend result m of a whole pixel (all operations); alpha from b.
TColor32 BlendPixel(TIELayerOp op, TColor32 b, TColor32 c);
// b + (m - b) * t / 255, rounded to the nearest.
inline uint8_t CompositeChannel(uint8_t b, uint8_t m, uint8_t t)
{
    return uint8_t((int(b) * (255 - t) + int(m) * t + 127) / 255);
}

// Lays top over base with its top-left corner on base's, over the part both
// cover, in place and row-parallel.
void BlendLayer32(TBitmap32& base, const TBitmap32& top, TIELayerOp op, uint8_t transparency);
// The same for a top layer filled with one colour (its alpha ignored).
void BlendSolid32(TBitmap32& base, TColor32 colour, TIELayerOp op, uint8_t transparency);
