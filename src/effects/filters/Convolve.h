#pragma once

class TBitmap32;

// 0 below 0, 255 from 256 up, else the value.
int ClampByte(int Value);

// Dest takes Src's size and pixels; with CopyProperties also its draw mode
// and master alpha. Nothing when either is null.
void CopyBitmap32(TBitmap32* Dest, const TBitmap32* Src, bool CopyProperties);

// 3x3 convolution in place on red, green and blue; the outermost rows and
// columns and every alpha byte stay as they are. Kernel in row order
// (top-left .. bottom-right). Divisor 1: ClampByte(sum + Bias); otherwise
// ClampByte(Bias + sum / Divisor) with the division truncating towards 0.
void Convolve3x3(const int (&Kernel)[9], int Divisor, int Bias, TBitmap32& Bitmap);

// Writes the sharpened Src into Dest (they may be the same bitmap).
// Mode 0, unsharp mask: Src + round(Amount * (Src - blurred)), the blur
// being 1 2 1 / 2 4 2 / 1 2 1 over 16. Mode 1, edge boost:
// Src + round(Amount * filtered) with 0 -1 0 / -1 4 -1 / 0 -1 0. Rounding
// halves to even; alpha from Src. Other modes write nothing.
void SharpenBitmap32(TBitmap32* Dest, const TBitmap32* Src, int Mode, float Amount);
