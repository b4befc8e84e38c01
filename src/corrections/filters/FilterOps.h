#pragma once

#include <cstdint>

class TBitmap32;
using TColor32 = uint32_t;

// One-click filters of the Image menu. Unless said otherwise each works in
// place and keeps alpha.

// Grey: red, green and blue become (61 R + 174 G + 21 B) >> 8.
void MonochromeBitmap(TBitmap32& bmp);
// Red, green and blue become 255 minus their value; twice is the identity.
void NegativeBitmap(TBitmap32& bmp);

// The 24-bit sharpen of the menu (strength 1 < alpha < 6): with
// A = round(alpha * 65536), B = round((alpha - 1) / 5 * 65536) and s the sum
// of the pixel and its four neighbours, every inner channel becomes
// ((c * A + 32767) >> 16) - ((B * s + 32767) >> 16), clamped; the outer rows
// and columns are copied. The result is opaque. Pictures under 3 x 3 and
// strengths out of range are only made opaque.
void SharpenBitmap24(TBitmap32& bmp, double alpha);

// Tints with one hue: every pixel becomes the HSL colour of the given hue
// (0..359 degrees), saturation Saturation / 100 and lightness
// min(1, luminance / 255 * Luminosity), luminance (61 R + 174 G + 21 B) >> 8.
// The result is opaque (the filter works on 24-bit pictures).
void ColorizeBitmap(TBitmap32& bmp, int Hue, int Saturation, double Luminosity);
// The opaque colour of HSL hue Hue degrees (any value, taken modulo 360),
// saturation and lightness each in 0..1 (clamped).
TColor32 HslColor32(int Hue, double Saturation, double Lightness);
// The colourize slider runs the other way round: position 0 is hue 359.
inline int ColorizeHue(int position) { return 359 - position; }
// The scale under the slider: fully saturated hues at mid lightness, the
// left column hue 359 and the right one hue 0.
void HueStrip(TBitmap32& strip, int width, int height);

// Median of each of red, green and blue over a Wx x Wy window (offsets
// -(W div 2) .. W - 1 - W div 2; samples past an edge take the edge pixel),
// the lower of the two middle values for an even count. A sliding histogram
// per channel: per pixel, one window column leaves and one enters, and the
// median moves from the last one. A window under 1 x 1 changes nothing.
// The result is opaque.
void MedianFilter(TBitmap32& bmp, int Wx, int Wy);
// The noise command's window: min(30, round(side / 50)) for each side.
int NoiseWindowSide(int side);

// Box blur scaled to the width: round(lev * width / 800) + 1 four-point
// passes of offset 3 on an opaque copy.
void NewBlur(TBitmap32& bmp, int lev);
// Pic's alpha becomes the red of Mask at the same point; a smaller mask is
// sampled at its nearest edge pixel.
void Masker(TBitmap32& Pic, const TBitmap32& Mask);
// Picture's alpha becomes the intensity (61 R + 174 G + 21 B) >> 8 of the
// mask, made opaque and stretched over Picture's size; colours unchanged.
void Masking(TBitmap32& Maska, TBitmap32& Picture);

// A one-pixel frame from (x1, y1) to (x2 - 1, y2 - 1) that looks raised: the
// top and left edges blended towards white at opacity contrast * 512 / 100,
// the bottom and right towards black at contrast * 255 / 100 (both at most
// 255). A negative contrast swaps the two (sunken); 0 draws nothing.
// Clipped to the bitmap.
void RaiseRect(TBitmap32& bmp, int x1, int y1, int x2, int y2, int contrast);

// The 3D contour: N = round(width / 100 * Width) rings from the edge
// inwards; ring i has contrast round((N - k * i) * f) with k = 2 for an
// inner contour (rings turn sunken towards the middle) and 1 otherwise, and
// f = 2400 / baseWidth * (Depth / 50).
void ButtonizeImage(TBitmap32& bmp, int Width, int Depth, bool InnerContour, int baseWidth);
