#include "platform/imagesuite/LayerFinishing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"
#include "platform/parallel/ParallelFor.h"

namespace {

int RoundEven(double v) { return int(std::nearbyint(v)); }

TBitmap32 Stretched(const TBitmap32& src, int w, int h)
{
    TBitmap32 out;
    ResizeBitmap32(src, out, w, h, TLinearResampler());
    out.SetDrawMode(TDrawMode::dmOpaque);
    return out;
}

void FlipVert(TBitmap32& bmp)
{
    for (int top = 0, bottom = bmp.Height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bmp.ScanLine(top), bmp.ScanLine(top) + bmp.Width(), bmp.ScanLine(bottom));
}

void FlipHorz(TBitmap32& bmp)
{
    for (int y = 0; y < bmp.Height(); ++y)
        std::reverse(bmp.ScanLine(y), bmp.ScanLine(y) + bmp.Width());
}

// The picture at (m, m) of a transparent canvas m pixels larger on every side.
void Enlarge(TBitmap32& bmp, int left, int top, int right, int bottom)
{
    TBitmap32 grown(bmp.Width() + left + right, bmp.Height() + top + bottom);
    const int w = bmp.Width();
    const TBitmap32& src = bmp;
    qv::ParallelFor(grown.Height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* d = grown.ScanLine(y);
            std::fill(d, d + grown.Width(), TColor32(0));
            const int sy = y - top;
            if (sy < 0 || sy >= src.Height())
                continue;
            const TColor32* s = src.ScanLine(sy);
            if (src.DrawMode() == TDrawMode::dmOpaque) {
                std::copy(s, s + w, d + left);
            } else {
                for (int x = 0; x < w; ++x)
                    d[left + x] = BlendOver(s[x], d[left + x], src.MasterAlpha());
            }
        }
    });
    grown.SetDrawMode(bmp.DrawMode());
    grown.SetMasterAlpha(bmp.MasterAlpha());
    bmp = std::move(grown);
}

// Normalised Gaussian weights (fixed point, 16 bits) for a blur of radius r:
// sigma r / 2, cut at r.
std::vector<uint32_t> GaussWeights(int r)
{
    std::vector<double> w(size_t(2 * r + 1));
    const double sigma = std::max(0.5, r / 2.0);
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += w[size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    std::vector<uint32_t> fixed(w.size());
    for (size_t i = 0; i < w.size(); ++i)
        fixed[i] = uint32_t(std::lround(w[i] / sum * 65536.0));
    return fixed;
}

}  // namespace

void AddPictureBorder32(TBitmap32& bmp, const TBitmap32& pattern, float size)
{
    if (size < 1 || pattern.Width() <= 0 || pattern.Height() <= 0 || bmp.Empty())
        return;
    const int w = bmp.Width(), h = bmp.Height();
    const int a = RoundEven(size * ((w + h) / 2.0 / 100.0));
    if (a < 1)
        return;
    Enlarge(bmp, a, a, a, a);
    const int gw = bmp.Width(), gh = bmp.Height();
    TBitmap32 q = Stretched(pattern, a, a);

    // Edge tiles overlap by one pixel so no seam shows between them.
    const int u = (w + a - 1) / a;
    TBitmap32 top = Stretched(q, RoundEven(double(w) / u) + 1, a);
    TBitmap32 bottom = top;
    FlipVert(bottom);
    for (int i = 0; i < u; ++i) {
        const int x = a + RoundEven(double(i) * w / u);
        top.DrawTo(bmp, x, 0);
        bottom.DrawTo(bmp, x, gh - bottom.Height());
    }
    const int v = (h + a - 1) / a;
    TBitmap32 left = Stretched(q, RoundEven(double(h) / v) + 1, a);
    Rotate270(left);
    left.SetDrawMode(TDrawMode::dmOpaque);
    TBitmap32 right = left;
    FlipHorz(right);
    for (int j = 0; j < v; ++j) {
        const int y = a + RoundEven(double(j) * h / v);
        left.DrawTo(bmp, 0, y);
        right.DrawTo(bmp, gw - right.Width(), y);
    }

    // The corner square is mitred: the left edge's pattern on and below the
    // diagonal, the top edge's above it; turned on round the four corners.
    TBitmap32 turned = q;
    Rotate270(turned);
    TBitmap32 corner(a, a);
    corner.SetDrawMode(TDrawMode::dmOpaque);
    for (int y = 0; y < a; ++y)
        for (int x = 0; x < a; ++x)
            corner.SetPixel(x, y, x <= y ? turned.Pixel(x, y) : q.Pixel(x, y));
    corner.DrawTo(bmp, 0, 0);
    Rotate90(corner);
    corner.DrawTo(bmp, gw - a, 0);
    Rotate90(corner);
    corner.DrawTo(bmp, gw - a, gh - a);
    Rotate90(corner);
    corner.DrawTo(bmp, 0, gh - a);
}

void AddSoftShadow32(TBitmap32& bmp, TColor32 colour, int offset, int radius)
{
    if (offset == 0 || bmp.Empty())
        return;
    const int r = std::max(0, radius);
    // The canvas grows so that the moved and blurred shadow fits whole.
    const int lead = std::max(0, r - std::abs(offset));
    const int trail = std::abs(offset) + r;
    const int before = offset > 0 ? lead : trail;
    const int after = offset > 0 ? trail : lead;
    const int w = bmp.Width(), h = bmp.Height();
    const int gw = w + before + after, gh = h + before + after;

    // The shadow's alpha: the picture's alpha moved by the offset...
    std::vector<uint8_t> mask(size_t(gw) * gh);
    const TBitmap32& src = bmp;
    qv::ParallelFor(gh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* m = mask.data() + size_t(y) * gw;
            std::fill(m, m + gw, uint8_t(0));
            const int sy = y - before - offset;
            if (sy < 0 || sy >= h)
                continue;
            const TColor32* s = src.ScanLine(sy);
            uint8_t* d = m + before + offset;
            for (int x = 0; x < w; ++x)
                d[x] = uint8_t(s[x] >> 24);
        }
    });
    // ...then blurred, rows and then columns.
    if (r > 0) {
        const std::vector<uint32_t> k = GaussWeights(r);
        std::vector<uint8_t> across(mask.size());
        qv::ParallelFor(gh, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uint8_t* m = mask.data() + size_t(y) * gw;
                uint8_t* d = across.data() + size_t(y) * gw;
                for (int x = 0; x < gw; ++x) {
                    uint32_t sum = 0;
                    for (int i = std::max(-r, -x); i <= std::min(r, gw - 1 - x); ++i)
                        sum += k[size_t(i + r)] * m[x + i];
                    d[x] = uint8_t(std::min<uint32_t>(255, (sum + 32768) >> 16));
                }
            }
        });
        qv::ParallelFor(gh, [&](int y0, int y1) {
            std::vector<uint32_t> sum(static_cast<size_t>(gw));
            for (int y = y0; y < y1; ++y) {
                std::fill(sum.begin(), sum.end(), 0u);
                for (int i = std::max(-r, -y); i <= std::min(r, gh - 1 - y); ++i) {
                    const uint8_t* m = across.data() + size_t(y + i) * gw;
                    const uint32_t weight = k[size_t(i + r)];
                    for (int x = 0; x < gw; ++x)
                        sum[size_t(x)] += weight * m[x];
                }
                uint8_t* d = mask.data() + size_t(y) * gw;
                for (int x = 0; x < gw; ++x)
                    d[x] = uint8_t(std::min<uint32_t>(255, (sum[size_t(x)] + 32768) >> 16));
            }
        });
    }

    // The picture over its shadow.
    TBitmap32 out(gw, gh);
    const TColor32 rgb = colour & 0x00FFFFFFu;
    qv::ParallelFor(gh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint8_t* m = mask.data() + size_t(y) * gw;
            TColor32* d = out.ScanLine(y);
            for (int x = 0; x < gw; ++x)
                d[x] = m[x] ? (TColor32(m[x]) << 24) | rgb : 0;
            const int sy = y - before;
            if (sy < 0 || sy >= h)
                continue;
            const TColor32* s = src.ScanLine(sy);
            TColor32* p = d + before;
            for (int x = 0; x < w; ++x)
                p[x] = BlendOver(s[x], p[x]);
        }
    });
    out.SetDrawMode(TDrawMode::dmBlend);
    out.SetMasterAlpha(bmp.MasterAlpha());
    bmp = std::move(out);
}
