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
    // The copy the writes need is made here, on every thread; the alpha
    // bytes are never written.
    TColor32* const bits = Bitmap.BitsKeepingAlpha();
    qv::ParallelFor(H - 2, [&](int b0, int b1) {
        for (int y = b0 + 1; y < b1 + 1; ++y) {
            const uint8_t* rows[3] = {reinterpret_cast<const uint8_t*>(copy.ScanLine(y - 1)),
                                      reinterpret_cast<const uint8_t*>(copy.ScanLine(y)),
                                      reinterpret_cast<const uint8_t*>(copy.ScanLine(y + 1))};
            uint8_t* out = reinterpret_cast<uint8_t*>(bits + size_t(y) * size_t(W));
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

namespace {

// The sharpening's filtered value of channel byte i of a row that has rows
// above and below: the 1-2-1 blur over 16 (mode 0) or the four-neighbour
// edge filter, clamped (mode 1), as the 3 x 3 convolution gives them.
inline int BlurredByte(const uint8_t* a, const uint8_t* r, const uint8_t* b, int i)
{
    const int sum = a[i - 4] + 2 * a[i] + a[i + 4] + 2 * (r[i - 4] + 2 * r[i] + r[i + 4]) + b[i - 4] + 2 * b[i] + b[i + 4];
    return sum >> 4;  // never negative
}

inline int EdgeByte(const uint8_t* a, const uint8_t* r, const uint8_t* b, int i)
{
    return ClampByte(4 * r[i] - r[i - 4] - r[i + 4] - a[i] - b[i]);
}

// One inner row of the unsharp mask for a whole amount k: k times a byte
// difference is exact, as the rounded product of the table is, so the row
// needs no lookup per byte and the compiler works on many bytes at once.
// Bytes [4, end) are written; the alpha bytes are copied.
void SharpenRowWholeAmount(const uint8_t* __restrict a, const uint8_t* __restrict r, const uint8_t* __restrict b,
                           uint8_t* __restrict d, int end, int k)
{
    for (int i = 4; i < end; ++i) {
        const int sum =
            a[i - 4] + 2 * a[i] + a[i + 4] + 2 * (r[i - 4] + 2 * r[i] + r[i + 4]) + b[i - 4] + 2 * b[i] + b[i + 4];
        const int v = k * (r[i] - (sum >> 4)) + r[i];
        const uint8_t sharpened = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        d[i] = (i & 3) == 3 ? r[i] : sharpened;
    }
}

}  // namespace

// The filtered picture is never made: each output pixel takes its filtered
// value from the source rows around it, in one pass. The picture's outer
// pixels keep their own value as the filtered one.
void SharpenBitmap32(TBitmap32* Dest, const TBitmap32* Src, int Mode, float Amount)
{
    if (!Dest || !Src || (Mode != 0 && Mode != 1))
        return;
    // A shared snapshot to read from: when Dest is Src, writing gives Dest
    // pixels of its own and the snapshot keeps the original.
    const TBitmap32 source = *Src;
    const int W = source.Width();
    const int H = source.Height();
    const bool inPlace = Dest == Src;
    if (!inPlace)
        Dest->SetSizeUninitialized(W, H);
    if (W == 0 || H == 0)
        return;
    // round() of Amount times a byte difference: only 511 differences, so a
    // table holds every rounded product (halves to even, as nearbyint does).
    int table[511];
    for (int d = -255; d <= 255; ++d)
        table[d + 255] = int(std::nearbyint(double(Amount) * d));
    int edgeTable[256];
    for (int v = 0; v < 256; ++v)
        edgeTable[v] = int(std::nearbyint(double(Amount) * v));
    const auto sharpen = [&](int sv, int fv) {
        return uint8_t(ClampByte((Mode == 0 ? table[sv - fv + 255] : edgeTable[fv]) + sv));
    };
    const bool filtered = W >= 3 && H >= 3;
    const int whole = int(Amount);
    const bool wholeAmount = float(whole) == Amount && whole >= -255 && whole <= 255;
    // Unique before the threads start; every alpha is kept.
    TColor32* out = inPlace ? Dest->BitsKeepingAlpha() : Dest->Bits();
    qv::ParallelFor(H, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const auto* r = reinterpret_cast<const uint8_t*>(source.ScanLine(y));
            auto* d = reinterpret_cast<uint8_t*>(out + size_t(y) * size_t(W));
            // Pixels whose filtered value is their own.
            const auto keep = [&](int x) {
                const int i = 4 * x;
                for (int c = 0; c < 3; ++c)
                    d[i + c] = sharpen(r[i + c], r[i + c]);
                d[i + 3] = r[i + 3];
            };
            if (!filtered || y == 0 || y == H - 1) {
                for (int x = 0; x < W; ++x)
                    keep(x);
                continue;
            }
            const auto* a = reinterpret_cast<const uint8_t*>(source.ScanLine(y - 1));
            const auto* b = reinterpret_cast<const uint8_t*>(source.ScanLine(y + 1));
            keep(0);
            const int end = 4 * (W - 1);
            if (Mode == 0 && wholeAmount) {
                SharpenRowWholeAmount(a, r, b, d, end, whole);
            } else if (Mode == 0) {
                for (int i = 4; i < end; i += 4) {
                    for (int c = 0; c < 3; ++c)
                        d[i + c] = uint8_t(ClampByte(table[r[i + c] - BlurredByte(a, r, b, i + c) + 255] + r[i + c]));
                    d[i + 3] = r[i + 3];
                }
            } else {
                for (int i = 4; i < end; i += 4) {
                    for (int c = 0; c < 3; ++c)
                        d[i + c] = uint8_t(ClampByte(edgeTable[EdgeByte(a, r, b, i + c)] + r[i + c]));
                    d[i + 3] = r[i + 3];
                }
            }
            keep(W - 1);
        }
    });
}
