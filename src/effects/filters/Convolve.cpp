#include "effects/filters/Convolve.h"

#include <cmath>

#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

int ClampByte(int Value)
{
    return Value < 0 ? 0 : Value > 255 ? 255 : Value;
}

void CopyBitmap32(TBitmap32* Dest, const TBitmap32* Src, bool CopyProperties)
{
    if (!Dest || !Src || Dest == Src)
        return;
    const TDrawMode mode = CopyProperties ? Src->DrawMode() : Dest->DrawMode();
    const uint8_t master = CopyProperties ? Src->MasterAlpha() : Dest->MasterAlpha();
    *Dest = *Src;
    Dest->SetDrawMode(mode);
    Dest->SetMasterAlpha(master);
}

void Convolve3x3(const int (&Kernel)[9], int Divisor, int Bias, TBitmap32& Bitmap)
{
    const int W = Bitmap.Width();
    const int H = Bitmap.Height();
    if (W < 3 || H < 3 || Divisor == 0)
        return;
    const TBitmap32 copy = Bitmap;
    qv::ParallelFor(H - 2, [&](int b0, int b1) {
        for (int y = b0 + 1; y < b1 + 1; ++y) {
            const uint8_t* rows[3] = {reinterpret_cast<const uint8_t*>(copy.ScanLine(y - 1)),
                                      reinterpret_cast<const uint8_t*>(copy.ScanLine(y)),
                                      reinterpret_cast<const uint8_t*>(copy.ScanLine(y + 1))};
            uint8_t* out = reinterpret_cast<uint8_t*>(Bitmap.ScanLine(y));
            for (int x = 1; x < W - 1; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int r = 0; r < 3; ++r)
                        for (int d = 0; d < 3; ++d)
                            sum += Kernel[r * 3 + d] * rows[r][(x - 1 + d) * 4 + c];
                    out[x * 4 + c] = uint8_t(Divisor == 1 ? ClampByte(sum + Bias) : ClampByte(Bias + sum / Divisor));
                }
        }
    });
}

void SharpenBitmap32(TBitmap32* Dest, const TBitmap32* Src, int Mode, float Amount)
{
    if (!Dest || !Src || (Mode != 0 && Mode != 1))
        return;
    TBitmap32 work;
    CopyBitmap32(&work, Src, true);
    if (Mode == 0) {
        static const int blur[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
        Convolve3x3(blur, 16, 0, work);
    } else {
        static const int edge[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
        Convolve3x3(edge, 1, 0, work);
    }
    if (Dest != Src)
        Dest->SetSize(Src->Width(), Src->Height());
    // round() of Amount times a byte difference: only 511 differences, so a
    // table holds every rounded product (halves to even, as nearbyint does).
    int table[511];
    for (int d = -255; d <= 255; ++d)
        table[d + 255] = int(std::nearbyint(double(Amount) * d));
    int edgeTable[256];
    for (int v = 0; v < 256; ++v)
        edgeTable[v] = int(std::nearbyint(double(Amount) * v));
    const int W = Src->Width();
    qv::ParallelFor(Src->Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const TColor32* s = Src->ScanLine(y);
            const TColor32* f = work.ScanLine(y);
            TColor32* d = Dest->ScanLine(y);
            for (int x = 0; x < W; ++x) {
                const TColor32 sp = s[x];
                const TColor32 fp = f[x];
                TColor32 out = sp & 0xFF000000u;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int sv = int((sp >> shift) & 0xFF);
                    const int fv = int((fp >> shift) & 0xFF);
                    const int delta = Mode == 0 ? table[sv - fv + 255] : edgeTable[fv];
                    out |= TColor32(ClampByte(delta + sv)) << shift;
                }
                d[x] = out;
            }
        }
    });
}
