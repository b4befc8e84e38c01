#pragma once

#include <vector>

class TBitmap32;

// The truncated, normalised kernel of GaussianBlurBitmap32 for a radius:
// weights w[-n..n] stored from index 0 (w[-n]) to 2n (w[n]), 1 <= n <= 99.
std::vector<double> GaussianKernel(double Radius);

// Separable Gaussian blur in place. Weights exp(-(k/r)^2 / 2) for
// k = -100..100, normalised, the tails dropped while their sum stays under
// 0.25/512, normalised again. A horizontal then a vertical pass; samples
// past an edge take the edge pixel; each pass truncates to 0..255. Every
// resulting pixel is opaque.
void GaussianBlurBitmap32(TBitmap32& Bitmap, double Radius);
