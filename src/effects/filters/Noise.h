#pragma once

#include "platform/gr32/TBitmap32.h"

#include <cstdint>

// A 32-bit linear congruential generator (multiplier 134775813, increment 1).
// The caller owns it, so a run can be repeated from the same seed.
class TNoiseRandom {
public:
    explicit TNoiseRandom(uint32_t seed = 0) : Seed(seed) {}
    // A uniform value 0..range-1; 0 when range <= 0.
    int Random(int range)
    {
        Seed = Seed * 134775813u + 1u;
        if (range <= 0)
            return 0;
        return int((uint64_t(Seed) * uint32_t(range)) >> 32);
    }
    uint32_t Seed;
};

// Noise on the colour bytes only; alpha is kept. Rows top to bottom, pixels
// left to right, and per pixel the draws for blue, green, red in that order.
// Each colour byte becomes clamp(byte + Random(Amount) - Amount div 2).
void AddChannelNoise(TBitmap32& Bitmap, int Amount, TNoiseRandom& Rng);

// One draw per pixel, Random(Amount) + Amount div 2 when Up (only brightens)
// or - Amount div 2 otherwise, added to all three colour bytes.
void AddGreyNoise(TBitmap32& Bitmap, int Amount, bool Up, TNoiseRandom& Rng);
