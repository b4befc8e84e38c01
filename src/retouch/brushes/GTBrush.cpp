/*
 * Applies retouch dabs in two stages: Paint asks the virtual FillBuffer for a tip-sized patch in
 * FBuffer, then mixes that patch with FSource by the opacity and the result into Dest by the
 * inverted mask. The filtering brushes call the base FillBuffer first, which copies the patch from
 * FSource, and then alter FBuffer in place; the pattern and clone brushes copy from FPattern, and
 * the paint brush fills its buffer ahead of time. SetMask must run before a dab can show, because
 * it sizes FBuffer and sets the half extents used to centre the copies and the blending.
 */
#include "retouch/brushes/GTBrush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/filters/GaussianBlur.h"

namespace {

// The default combine written without branches: a zero weight and equal
// pixels both give B's colour back exactly, so no test is needed.
inline TColor32 Combine(TColor32 F, TColor32 B, uint32_t M)
{
    // The shift by 8 keeps a below 256, so full weight on an opaque F gives a = 255 * 255 >> 8 =
    // 254 and B keeps 2 parts of 256. With F = 200 and B = 100 the channel becomes (200 * 254 +
    // 100 * 2) >> 8 = 199.
    const uint32_t a = ((M & 255u) * (F >> 24)) >> 8;
    // The two weights sum to 256, so a channel sum is at most 255 * 256 and the shifted result
    // fits its byte without spilling into the neighbour.
    const uint32_t na = 256u - a;
    const uint32_t r = ((((F >> 16) & 255u) * a + ((B >> 16) & 255u) * na) >> 8);
    const uint32_t g = ((((F >> 8) & 255u) * a + ((B >> 8) & 255u) * na) >> 8);
    const uint32_t b = (((F & 255u) * a + (B & 255u) * na) >> 8);
    return (B & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

inline uint8_t ClampByte(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void BrushPixelCombine(TColor32 F, TColor32& B, TColor32 M) { B = Combine(F, B, M); }

// ---- Patch copies -------------------------------------------------------------------------

void CopyPatchClipped(const TBitmap32& src, TBitmap32& dst, int X, int Y)
{
    dst.Clear(0);
    const int dw = dst.Width();
    const int dh = dst.Height();
    // A negative X moves the first copied column inward: with X = -3, a 10 wide source and an 8
    // wide patch, x0 = 3 and x1 = 8, so patch columns 3..7 take source columns 0..4. Rows work the
    // same way, and patch pixels beyond the source keep the 0 from Clear.
    const int x0 = std::max(0, -X);
    const int x1 = std::min(dw, src.Width() - X);
    const int y0 = std::max(0, -Y);
    const int y1 = std::min(dh, src.Height() - Y);
    if (x0 >= x1 || y0 >= y1)
        return;
    TColor32* out = dst.Bits();
    for (int y = y0; y < y1; ++y)
        std::memcpy(out + size_t(y) * size_t(dw) + x0, src.ScanLine(Y + y) + X + x0, size_t(x1 - x0) * sizeof(TColor32));
}

namespace {

// Source index of every patch column (or row); -1 where nothing is copied.
template <typename Map>
void CopyPatchMapped(const TBitmap32& src, TBitmap32& dst, int X, int Y, Map map)
{
    dst.Clear(0);
    const int dw = dst.Width();
    const int dh = dst.Height();
    if (src.Empty() || dst.Empty())
        return;
    // Column indices do not depend on the row, so they are worked out once here and reused for
    // every patch row.
    std::vector<int> cols(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x)
        cols[size_t(x)] = map(X + x, src.Width());
    TColor32* out = dst.Bits();
    for (int y = 0; y < dh; ++y) {
        const int sy = map(Y + y, src.Height());
        if (sy < 0)
            continue;
        const TColor32* row = src.ScanLine(sy);
        TColor32* o = out + size_t(y) * size_t(dw);
        for (int x = 0; x < dw; ++x) {
            const int sx = cols[size_t(x)];
            if (sx >= 0)
                o[x] = row[sx];
        }
    }
}

}  // namespace

void CopyPatchWrapped(const TBitmap32& src, TBitmap32& dst, int X, int Y)
{
    // One size is added or subtracted once; a patch larger than the pattern
    // leaves what still lies outside empty.
    CopyPatchMapped(src, dst, X, Y, [](int c, int size) {
        // For a size of 10, -3 maps to 7 and 12 to 2, while 25 becomes 15 and is given up as -1.
        if (c < 0)
            c += size;
        else if (c >= size)
            c -= size;
        return c >= 0 && c < size ? c : -1;
    });
}

void CopyPatchMirrored(const TBitmap32& src, TBitmap32& dst, int X, int Y)
{
    CopyPatchMapped(src, dst, X, Y, [](int c, int size) {
        // The two edges reflect differently: column 0 is the mirror axis and is not repeated, the
        // last column is. For a size of 10, -1 maps to 1, but 10 maps to 9 and 12 to 7.
        if (c < 0)
            c = -c;
        else if (c >= size)
            c = 2 * size - c - 1;
        return c >= 0 && c < size ? c : -1;
    });
}

// ---- Base brush -----------------------------------------------------------------------------

TGTBrush::TGTBrush() = default;
TGTBrush::~TGTBrush() = default;

void TGTBrush::SetMask(const TBitmap32& value)
{
    FMask = value;
    // The half sizes round down, so an even tip reaches one pixel further left and up of the dab
    // point than right and down. They are set before MaskChanged so that an override sees the new
    // values.
    FHalfWidth = FMask.Width() / 2;
    FHalfHeight = FMask.Height() / 2;
    MaskChanged();
}

// FBuffer has to follow the mask's size, since the patch copies work at the size dst already has.
void TGTBrush::MaskChanged() { FBuffer.SetSize(FMask.Width(), FMask.Height()); }

void TGTBrush::FillBuffer(TBitmap32&, int SrcX, int SrcY, int, int)
{
    CopyPatchClipped(FSource, FBuffer, SrcX - FHalfWidth, SrcY - FHalfHeight);
}

void TGTBrush::Paint(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    // The patch is made before the emptiness tests, so a brush's FillBuffer runs even for a dab
    // that then changes no pixel.
    FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    const TBitmap32& src = FSource;
    const TBitmap32& mask = FMask;
    const TBitmap32& buf = FBuffer;
    const int mw = mask.Width();
    const int mh = mask.Height();
    if (mw <= 0 || mh <= 0 || Dest.Empty() || src.Empty() || buf.Empty())
        return;
    // Centres the mask on the buffer; both offsets are 0 while the buffer has the mask's size.
    const int bx0 = buf.Width() / 2 - FHalfWidth;
    const int by0 = buf.Height() / 2 - FHalfHeight;
    // The source pixel is read at the destination column; every column index
    // (buffer, source, destination) must lie inside its bitmap.
    const int sx0 = SrcX - FHalfWidth;
    const int dx0 = DstX - FHalfWidth;
    // Clips the columns once for the whole dab. With a 10 wide tip and SrcX = DstX = 2, sx0 and
    // dx0 are -3, so j0 becomes 3 and the columns left of the pictures are skipped.
    int j0 = std::max({0, -bx0, -sx0, -dx0});
    int j1 = std::min({mw, buf.Width() - bx0, src.Width() - sx0, Dest.Width() - dx0, src.Width() - dx0});
    if (j0 >= j1)
        return;
    TColor32* dbits = Dest.Bits();
    const int dw = Dest.Width();
    const TBrushBlendFunc blend = FBlendFunc;
    const uint32_t opacity = FOpacity;
    for (int i = 0; i < mh; ++i) {
        const int by = by0 + i;
        const int sy = SrcY - FHalfHeight + i;
        const int dy = DstY - FHalfHeight + i;
        // Rows are tested one by one, and a row outside the buffer, source or destination is
        // skipped as a whole.
        if (by < 0 || by >= buf.Height() || sy < 0 || sy >= src.Height() || dy < 0 || dy >= Dest.Height())
            continue;
        // The __restrict promises hold only while Dest shares no memory with the buffer, source or
        // mask rows.
        const TColor32* __restrict brow = buf.ScanLine(by) + bx0;
        const TColor32* __restrict srow = src.ScanLine(sy) + dx0;
        const TColor32* __restrict mrow = mask.ScanLine(i);
        TColor32* __restrict drow = dbits + size_t(dy) * size_t(dw) + dx0;
        // The default combine is recognised by its address so that the inlined Combine runs per
        // pixel instead of a call through the pointer.
        if (blend == BrushPixelCombine) {
            for (int j = j0; j < j1; ++j) {
                // The mix starts from the source pixel and not from Dest, so overlapping dabs pull
                // Dest toward the filtered source rather than filtering their own output again.
                // Alpha is forced to 255 because the next Combine scales its weight by it.
                const TColor32 t = Combine(brow[j], srow[j], opacity) | 0xFF000000u;
                // The mask is inverted here: mask 255 gives weight 0 and leaves the pixel, mask 0
                // gives the full weight 255.
                drow[j] = Combine(t, drow[j], 255u - (mrow[j] & 255u));
            }
        } else {
            for (int j = j0; j < j1; ++j) {
                // A custom blend changes t in place, starting from the source pixel. Without a
                // blend function the patch pixel is taken as it is and the opacity has no effect.
                TColor32 t = srow[j];
                if (blend)
                    blend(brow[j], t, opacity);
                else
                    t = brow[j];
                drow[j] = Combine(t | 0xFF000000u, drow[j], 255u - (mrow[j] & 255u));
            }
        }
    }
}

// ---- Paint brush --------------------------------------------------------------------------

void TPaintBrush::SetColor(TColor32 value)
{
    FColor = value;
    // FillBuffer is empty in this brush, so the colour must be put into the buffer whenever it
    // changes.
    FBuffer.Clear(FColor);
}

void TPaintBrush::MaskChanged()
{
    TGTBrush::MaskChanged();
    // The base call has just resized the buffer, and no later step of a dab would fill it with the
    // colour again.
    FBuffer.Clear(FColor);
}

// ---- Blur and sharpen -----------------------------------------------------------------------

void TBlurBrush::FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    TGTBrush::FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    // Strength 0..100 maps linearly to 1.0..5.0, so strength 0 still passes 1.0 to the blur.
    GaussianBlurBitmap32(FBuffer, double(FStrength) * 4.0 / 100.0 + 1.0);
}

void SharpenPatch(TBitmap32& patch, int strength)
{
    const int w = patch.Width();
    const int h = patch.Height();
    // A patch under 3 pixels either way has no pixel with eight neighbours and stays unchanged, as
    // does the outer frame of a larger one.
    if (w < 3 || h < 3)
        return;
    const TBitmap32 old = patch;  // neighbours are read from the untouched copy
    const double factor = double(strength) / 1150.0;
    TColor32* out = patch.Bits();
    for (int y = 1; y < h - 1; ++y) {
        const TColor32* up = old.ScanLine(y - 1);
        const TColor32* mid = old.ScanLine(y);
        const TColor32* down = old.ScanLine(y + 1);
        TColor32* o = out + size_t(y) * size_t(w);
        for (int x = 1; x < w - 1; ++x) {
            TColor32 result = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                auto c = [shift](TColor32 p) { return int((p >> shift) & 255u); };
                const int centre = c(mid[x]);
                // Eight times the centre minus its eight neighbours is 0 on flat colour. With
                // centre 120, all neighbours 100 and strength 100, sum is 160, the factor about
                // 0.087, and the centre rises by 14 to 134.
                const int sum = 8 * centre - c(up[x - 1]) - c(up[x]) - c(up[x + 1]) - c(mid[x - 1]) - c(mid[x + 1]) -
                                c(down[x - 1]) - c(down[x]) - c(down[x + 1]);
                const int v = int(std::nearbyint(factor * double(sum))) + centre;
                result |= TColor32(ClampByte(v)) << shift;
            }
            o[x] = result;
        }
    }
}

void TSharpenBrush::FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    TGTBrush::FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    SharpenPatch(FBuffer, FStrength);
}

// ---- Burn and dodge ---------------------------------------------------------------------------

void BuildBurnTable(uint8_t table[256], int exposure, TDodgeBurnMode mode, bool burn)
{
    double x = double(exposure) / 100.0;
    if (burn)
        x = -x;
    for (int i = 0; i < 256; ++i) {
        const double v = double(i) / 255.0;
        double curve = v;
        switch (mode) {
        case TDodgeBurnMode::dbmHighlights:
            curve = (1.0 + 0.333333 * x) * v;
            break;
        case TDodgeBurnMode::dbmMidtones: {
            const double p = x >= 0 ? 1.0 / (1.0 + x) : 1.0 - 0.333333 * x;
            curve = std::pow(v, p);
            break;
        }
        case TDodgeBurnMode::dbmShadows:
            if (x >= 0) {
                // Lifts black to k and leaves white at 1, so at full exposure level 0 becomes 85.
                const double k = 0.333333 * x;
                curve = k + v - k * v;
            } else {
                const double k = -0.333333 * x;
                // Cuts levels below k to black and stretches the rest back over 0..1, so white
                // stays white.
                curve = v < k ? 0.0 : (v - k) / (1.0 - k);
            }
            break;
        }
        const double w = 255.0 * curve + 0.5;
        // The range is tested before the cast, since converting a double outside 0..255 to uint8_t
        // is undefined.
        table[i] = w < 0 ? 0 : (w >= 255.0 ? 255 : uint8_t(std::nearbyint(w)));
    }
}

// The table has no initialiser of its own; the member defaults for exposure, mode and burn are
// already set when this body runs, so the first table matches them.
TBurnBrush::TBurnBrush() { Rebuild(FExposure); }

void TBurnBrush::SetExposure(uint8_t value)
{
    if (value == FExposure)
        return;
    FExposure = value < 100 ? value : 100;
    Rebuild(value);
}

void TBurnBrush::SetMode(TDodgeBurnMode value)
{
    if (value == FDodgeBurnMode)
        return;
    // Stored before Rebuild, which reads the mode and the burn flag from the members.
    FDodgeBurnMode = value;
    Rebuild(FExposure);
}

void TBurnBrush::SetBurn(bool value)
{
    if (value == FBurn)
        return;
    FBurn = value;
    Rebuild(FExposure);
}

void TBurnBrush::FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    TGTBrush::FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    const uint8_t* lut = FBurnLUT;
    TColor32* p = FBuffer.Bits();
    const size_t n = FBuffer.PixelCount();
    for (size_t k = 0; k < n; ++k) {
        const TColor32 c = p[k];
        p[k] = 0xFF000000u | (TColor32(lut[(c >> 16) & 255u]) << 16) | (TColor32(lut[(c >> 8) & 255u]) << 8) |
               TColor32(lut[c & 255u]);
    }
}

// ---- Contrast ---------------------------------------------------------------------------------

void ContrastPatch(TBitmap32& patch, int strength)
{
    // Per-level result once, then a table look-up per channel.
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) {
        // The integer division truncates toward zero. At strength 100, level 200 gives 73 * 100 /
        // 255 = 28 and moves to 228, while level 50 moves by 30 to 20; at strength -100 level 200
        // falls to 172.
        const int d = std::abs(127 - v) * strength / 255;
        lut[v] = ClampByte(v > 127 ? v + d : v - d);
    }
    TColor32* p = patch.Bits();
    const size_t n = patch.PixelCount();
    for (size_t k = 0; k < n; ++k) {
        const TColor32 c = p[k];
        p[k] = (c & 0xFF000000u) | (TColor32(lut[(c >> 16) & 255u]) << 16) | (TColor32(lut[(c >> 8) & 255u]) << 8) |
               TColor32(lut[c & 255u]);
    }
}

void TContrastBrush::FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    TGTBrush::FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    ContrastPatch(FBuffer, FStrength);
}

// ---- Pattern and clone stamp --------------------------------------------------------------------

void TPatternBrush::FillBuffer(TBitmap32&, int SrcX, int SrcY, int, int)
{
    const TBitmap32& pattern = FPattern;
    if (pattern.Empty()) {
        // A patch of zeros has alpha 0, so the default combine gives the source pixel back for it.
        FBuffer.Clear(0);
        return;
    }
    // The remainder ties the tiling to the picture's origin, so neighbouring dabs continue the
    // same pattern. With a 64 wide pattern, SrcX = 130 and half width 10 the patch starts at 2 -
    // 10 = -8, which wraps to column 56.
    if (IsTexture)
        CopyPatchWrapped(pattern, FBuffer, SrcX % pattern.Width() - FHalfWidth, SrcY % pattern.Height() - FHalfHeight);
    else
        CopyPatchClipped(pattern, FBuffer, SrcX - FHalfWidth, SrcY - FHalfHeight);
}

void TCloneStampBrush::SetAltPoint(int X, int Y)
{
    FAltPoint = QPoint(X, Y);
    // The offset can't be known yet, as it depends on where the next dab lands; the flag makes
    // FillBuffer take it then.
    FAltChange = true;
    FDx = 0;
    FDy = 0;
}

void TCloneStampBrush::SetWorkSize(int WidthStamp, int HeightStamp)
{
    FWidthStamp = WidthStamp;
    FHeightStamp = HeightStamp;
}

bool TCloneStampBrush::IsNormaiWorkSize(int CurWidthStamp, int CurHeightStamp) const
{
    // The stored size starts at -1 by -1, so no real size matches until SetWorkSize has been
    // called.
    return CurWidthStamp == FWidthStamp && CurHeightStamp == FHeightStamp;
}

void TCloneStampBrush::FillBuffer(TBitmap32&, int SrcX, int SrcY, int DstX, int DstY)
{
    if (!IsReady())
        return;
    // The first dab after a new alt point fixes the offset. With the point at (300, 200) and the
    // dab at (100, 50) it is (200, 150), and later dabs keep it, so the read position travels with
    // the brush.
    if (FAltChange) {
        FDx = FAltPoint.x() - DstX;
        FDy = FAltPoint.y() - DstY;
        FAltChange = false;
    }
    // With a fixed source the offset is taken again whenever FFixAndDown has been cleared through
    // SetFixAndDown, which makes the next dab start from the alt point again.
    if (FFixSource && !FFixAndDown) {
        FDx = FAltPoint.x() - DstX;
        FDy = FAltPoint.y() - DstY;
        FFixAndDown = true;
    }
    const TBitmap32& pattern = FPattern;
    if (pattern.Empty())
        return;
    if (IsTexture)
        CopyPatchWrapped(pattern, FBuffer, SrcX % pattern.Width() + FDx - FHalfWidth,
                         SrcY % pattern.Height() + FDy - FHalfHeight);
    else
        CopyPatchClipped(pattern, FBuffer, SrcX + FDx - FHalfWidth, SrcY + FDy - FHalfHeight);
}

// ---- Saturation and colorize ----------------------------------------------------------------------

// The textbook RGB <-> HSL conversion, every component in 0..1.
void RGBtoHSL(TColor32 c, float& H, float& S, float& L)
{
    const float r = float((c >> 16) & 255u) / 255.0f;
    const float g = float((c >> 8) & 255u) / 255.0f;
    const float b = float(c & 255u) / 255.0f;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    L = (mx + mn) * 0.5f;
    // Grey has no hue, and d would be 0 in the divisions below. Leaving here also keeps both
    // saturation divisors above 0.
    if (mx == mn) {
        H = 0;
        S = 0;
        return;
    }
    const float d = mx - mn;
    S = L < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    // The largest channel picks the sector and the other two give the position around it. When red
    // leads and green is below blue the value is negative, so 6 is added to keep H within 0..1
    // after the division.
    if (mx == r)
        H = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (mx == g)
        H = (b - r) / d + 2.0f;
    else
        H = (r - g) / d + 4.0f;
    H /= 6.0f;
}

namespace {

// Follows one channel around the hue circle: it rises from p to q in the first sixth, holds q up
// to one half, falls back to p by two thirds and stays there. One step of 1 is enough to fold t,
// because the callers shift a hue in 0..1 by at most a third.
float HueToChannel(float p, float q, float t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0f / 6.0f)
        return p + (q - p) * 6.0f * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3.0f)
        return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

inline TColor32 ToByte(float v) { return TColor32(ClampByte(int(std::lround(v * 255.0f)))); }

}  // namespace

TColor32 HSLtoRGB(float H, float S, float L)
{
    if (S <= 0)
        return 0xFF000000u | (ToByte(L) << 16) | (ToByte(L) << 8) | ToByte(L);
    // q and p are the highest and lowest channel values for this lightness. Pure red, H = 0, S = 1
    // and L = 0.5, gives q = 1 and p = 0, and the three shifted look-ups return 255, 0 and 0.
    const float q = L < 0.5f ? L * (1 + S) : L + S - L * S;
    const float p = 2 * L - q;
    return 0xFF000000u | (ToByte(HueToChannel(p, q, H + 1.0f / 3.0f)) << 16) | (ToByte(HueToChannel(p, q, H)) << 8) |
           ToByte(HueToChannel(p, q, H - 1.0f / 3.0f));
}

void SaturationPatch(TBitmap32& patch, int saturation)
{
    const float k = float(saturation) / 255.0f;
    TColor32* p = patch.Bits();
    const size_t n = patch.PixelCount();
    for (size_t i = 0; i < n; ++i) {
        float h, s, l;
        RGBtoHSL(p[i], h, s, l);
        // Saturation is scaled by 1 + k, so -255 gives grey, 0 keeps it and 255 doubles it up to
        // the limit of 1. Grey pixels have s = 0 and stay grey at any setting.
        p[i] = HSLtoRGB(h, std::clamp(s + k * s, 0.0f, 1.0f), l);
    }
}

void ColorizePatch(TBitmap32& patch, int hue, int saturation, int lightness)
{
    const float h = float(hue) / 360.0f;
    const float s = float(saturation) / 255.0f;
    const float dl = float(lightness) / 512.0f;
    TColor32* p = patch.Bits();
    const size_t n = patch.PixelCount();
    for (size_t i = 0; i < n; ++i) {
        float ph, ps, l;
        RGBtoHSL(p[i], ph, ps, l);
        // Only the lightness of the old pixel survives. The shift is at most about half the range,
        // since 255 / 512 is 0.498.
        p[i] = HSLtoRGB(h, s, std::clamp(l + dl, 0.0f, 1.0f));
    }
}

void TSaturationBrush::FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    TGTBrush::FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    SaturationPatch(FBuffer, FSaturation);
}

void TColorizeBrush::SetHue(int value)
{
    // Brings the angle into 0..360 by whole turns: -30 becomes 330 and 725 becomes 5. 360 itself
    // is kept, and gives the same colour as 0.
    while (value > 360)
        value -= 360;
    while (value < 0)
        value += 360;
    FHue = value;
}

void TColorizeBrush::FillBuffer(TBitmap32& Dest, int SrcX, int SrcY, int DstX, int DstY)
{
    TGTBrush::FillBuffer(Dest, SrcX, SrcY, DstX, DstY);
    ColorizePatch(FBuffer, FHue, FSaturation, FLightness);
}
