#pragma once

// Colour and filter operations of the image suite's processor, as the effect
// routines call them. Each works in place on a TBitmap32, row-parallel, and
// keeps every pixel's alpha. Brightness, contrast and saturation together are
// AdjustBrightnessContrastSaturation32 (BitmapConversions.h).

#include <array>
#include <cstdint>

class TBitmap32;

// Maps red, green and blue of every pixel of `source` through the three
// 256-entry tables into `dest` (the same bitmap for in place, otherwise sized
// like `source` by the caller); alpha is kept. Rows run on the worker threads.
void MapChannels(const TBitmap32& source, TBitmap32& dest, const uint8_t* r, const uint8_t* g, const uint8_t* b);

// Whether MapChannels looks pixels up with the 512-bit byte permutes (on
// where the processor has them). Setting false makes it take the path
// processors without them run (so both can be checked on one machine);
// true on a processor without them is ignored. The results are the same.
bool MapChannelsBytePermutes();
void SetMapChannelsBytePermutes(bool on);

// Hue rotation by Degrees about the grey axis: RGB' = M RGB with
// M = cos(a) I + (1 - cos(a)) J / 3 + sin(a) K / sqrt(3), J all ones and K
// the cross-product matrix of (1, 1, 1); greys stay, results clamped.
void AdjustTint(TBitmap32& bmp, int Degrees);

// Per-channel gains (von Kries white balance): c' = clamp(round(c * gain)).
void WhiteBalance_coef(TBitmap32& bmp, double RedGain, double GreenGain, double BlueGain);

// Sine displacement: pixel (x, y) takes the source pixel
// (x + A sin(2 pi y / L + p), y + A sin(2 pi x / L + p)), p = Phase degrees,
// nearest pixel, with positions past an edge taken from the edge. Amplitude 0
// or a wavelength below 1 changes nothing.
void Wave(TBitmap32& bmp, int Amplitude, int Wavelength, int Phase);

// The luminance used by the threshold: (61 R + 174 G + 21 B) >> 8.
// Otsu's method: the level t that maximises the between-class variance
// w0 w1 (m0 - m1)^2 of the classes 0..t and t+1..255 of the histogram; the
// lowest such level; 127 for an empty or one-level histogram.
int OtsuThreshold(const std::array<int64_t, 256>& histogram);
// Black and white: white where the luminance is above Threshold, black
// elsewhere. A negative threshold is chosen by Otsu's method.
void ConvertToBWThreshold(TBitmap32& bmp, int Threshold);

// Adds an offset to each channel, clamped.
void IntensityRGBall(TBitmap32& bmp, int Red, int Green, int Blue);

// Linear contrast about mid-grey: c' = clamp(round(128 + (c - 128)(1 + Amount / 100))).
void Contrast(TBitmap32& bmp, double Amount);

// Sobel edge magnitude per channel: sqrt(Gx^2 + Gy^2) of the 3 x 3 Sobel
// kernels, clamped; neighbours past an edge repeat the edge pixel.
void EdgeDetect_Sobel(TBitmap32& bmp);

// Reduces to at most Colors colours: L = max(2, floor(cbrt(Colors))) levels
// per channel, chosen with the 4 x 4 Bayer ordered dither:
// level = floor(c (L - 1) / 255 + (B(x mod 4, y mod 4) + 0.5) / 16), at most
// L - 1, and c' = round(level * 255 / (L - 1)). Colors below 2 changes nothing.
void ConvertTo(TBitmap32& bmp, int Colors);

// 3 x 3 box filter: every channel the rounded mean of its 3 x 3 neighbourhood,
// neighbours past an edge repeating the edge pixel.
void BoxFilter3x3(TBitmap32& bmp);
