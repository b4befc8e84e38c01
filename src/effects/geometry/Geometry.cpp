#include "effects/geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/parallel/ParallelFor.h"

// The correction is one inverse mapping per output pixel. For an output
// pixel at (u, v), measured in pixels from the output's centre:
//   1. mirroring: u <- -u (flipH), v <- -v (flipV);
//   2. rotation by the angle a (positive turns the picture clockwise on the
//      screen): (u, v) <- (u cos a + v sin a, -u sin a + v cos a);
//   3. proportions: u <- u / f, f = 1 + aspect / 200 (positive widens);
//   4. keystone, a projective map: w = 1 + pv v / n + ph u / n with
//      pv = 0.4 vertical / 100, ph = 0.4 horizontal / 100 and n the source's
//      half diagonal; (u, v) <- (u / w, v / w) (positive vertical widens the
//      top of the picture, positive horizontal its left side);
//   5. radial lens distortion, the one-coefficient polynomial model:
//      r^2 = (u^2 + v^2) / n^2, (u, v) <- (u, v)(1 + k r^2),
//      k = -0.3 distortion / 100: positive amounts straighten barrel
//      distortion, negative ones pincushion;
//   6. the source point (cx + u, cy + v), cx = (W - 1) / 2, cy = (H - 1) / 2,
//      sampled bilinearly with weights in steps of 1/256 (edge pixels
//      repeated); a point outside [-0.5, W - 0.5] x [-0.5, H - 0.5], or one
//      where w <= 0.05, is not covered by the photo and takes opaque black.
// The result is W x H; with automatic crop it is the largest centred
// rectangle of the source's proportions (at most W x H) whose border pixels
// all map inside [0, W - 1] x [0, H - 1], so no corner is left empty.

namespace {

constexpr uint32_t kUncovered = 0xFF000000u;
constexpr double kMinW = 0.05;

// Bytes 0 and 2 (blue, red) or, shifted, 1 and 3 (green, alpha) in 16-bit lanes.
constexpr uint32_t kLanes = 0x00FF00FFu;

// a + (b - a) * t / 256 for both lanes, rounded; exact for t = 0.
inline uint32_t LerpLanes(uint32_t a, uint32_t b, uint32_t t)
{
    return ((a * (256 - t) + b * t + 0x00800080u) >> 8) & kLanes;
}

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t t)
{
    return LerpLanes(a & kLanes, b & kLanes, t) | (LerpLanes((a >> 8) & kLanes, (b >> 8) & kLanes, t) << 8);
}

// Bilinear sample at the fixed-point point (xi, yi) in 1/256 pixel steps,
// edge pixels repeated.
inline uint32_t Bilinear(const uint32_t* src, int W, int H, int xi, int yi)
{
    const int x0 = xi >> 8, y0 = yi >> 8;
    const uint32_t wx = uint32_t(xi & 255), wy = uint32_t(yi & 255);
    const int xa = std::clamp(x0, 0, W - 1), xb = std::clamp(x0 + 1, 0, W - 1);
    const int ya = std::clamp(y0, 0, H - 1), yb = std::clamp(y0 + 1, 0, H - 1);
    const uint32_t* ra = src + size_t(ya) * size_t(W);
    const uint32_t* rb = src + size_t(yb) * size_t(W);
    return Lerp(Lerp(ra[xa], ra[xb], wx), Lerp(rb[xa], rb[xb], wx), wy);
}

// What the source points of one output row are computed from.
struct TRowTerms {
    double hu, A, B, C, D, n, n2, k, pv, ph, cx, cy, maxX, maxY;
};

using V4d = double __attribute__((vector_size(32)));
using V4i = int32_t __attribute__((vector_size(16)));

// The source points of a row, in 1/256 pixel steps; -1 in px marks points
// the photo does not cover. Four points at a time, each lane doing the same
// double operations in the same order as one point alone (no fused
// multiply-add), so every build and every lane gives the same points. px
// and py hold nw rounded up to a multiple of 4; the points past nw are
// made and never used.
__attribute__((target_clones("avx2", "default"))) void SourcePoints(int* __restrict px, int* __restrict py, int nw,
                                                                     const TRowTerms t)
{
    for (int i = 0; i < nw; i += 4) {
        const V4d u = V4d{double(i), double(i + 1), double(i + 2), double(i + 3)} - t.hu;
        const V4d u1 = t.A * u + t.B, v1 = t.C * u + t.D;
        const V4d w = 1.0 + (t.pv * v1 + t.ph * u1) / t.n;
        const V4d u2 = u1 / w, v2 = v1 / w;
        const V4d s = 1.0 + t.k * (u2 * u2 + v2 * v2) / t.n2;
        const V4d x = t.cx + u2 * s, y = t.cy + v2 * s;
        const auto in = (w > kMinW) & (x >= -0.5) & (x <= t.maxX) & (y >= -0.5) & (y <= t.maxY);
        // x + 1 >= 0.5 inside, so truncation is floor.
        const V4d xs = in ? x : -2.0, ys = in ? y : -2.0;
        const V4i xi = __builtin_convertvector((xs + 1.0) * 256.0 + 0.5, V4i) - 256;
        const V4i yi = __builtin_convertvector((ys + 1.0) * 256.0 + 0.5, V4i) - 256;
        std::memcpy(px + i, &xi, sizeof xi);
        std::memcpy(py + i, &yi, sizeof yi);
    }
}

bool Inside(double x, double y, double maxX, double maxY, double margin)
{
    return x >= -margin && y >= -margin && x <= maxX + margin && y <= maxY + margin;
}

// Every border pixel of a centred nw x nh output maps inside the photo.
bool BorderCovered(const TGeometryMap& map, int W, int H, int nw, int nh)
{
    const double hu = (nw - 1) / 2.0, hv = (nh - 1) / 2.0;
    const double eps = 1e-9;
    auto ok = [&](double u, double v) {
        double x, y;
        map.Map(u, v, &x, &y);
        return std::isfinite(x) && std::isfinite(y) && Inside(x, y, W - 1, H - 1, eps);
    };
    for (int i = 0; i < nw; ++i)
        if (!ok(i - hu, -hv) || !ok(i - hu, hv))
            return false;
    for (int j = 0; j < nh; ++j)
        if (!ok(-hu, j - hv) || !ok(hu, j - hv))
            return false;
    return true;
}

}  // namespace

void TGeometryMap::Map(double u, double v, double* x, double* y) const
{
    const double sh = flipH ? -1.0 : 1.0, sv = flipV ? -1.0 : 1.0;
    const double u1 = (sh * cosA / fx) * u + sv * v * sinA / fx;
    const double v1 = (-sh * sinA) * u + sv * v * cosA;
    const double w = 1.0 + (pv * v1 + ph * u1) / norm;
    if (w <= kMinW) {
        *x = *y = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double u2 = u1 / w, v2 = v1 / w;
    const double s = 1.0 + k * (u2 * u2 + v2 * v2) / (norm * norm);
    *x = cx + u2 * s;
    *y = cy + v2 * s;
}

TGeometryMap MakeGeometryMap(int W, int H, int distortion, int vertical, int horizontal, int aspect, float angle,
                             bool flipH, bool flipV)
{
    TGeometryMap m;
    m.cx = (W - 1) / 2.0;
    m.cy = (H - 1) / 2.0;
    m.norm = std::max(1.0, std::hypot(W / 2.0, H / 2.0));
    m.k = -0.3 * std::clamp(distortion, kGeometryMin, kGeometryMax) / 100.0;
    m.pv = -0.4 * std::clamp(vertical, kGeometryMin, kGeometryMax) / 100.0;
    m.ph = -0.4 * std::clamp(horizontal, kGeometryMin, kGeometryMax) / 100.0;
    m.fx = 1.0 + std::clamp(aspect, kGeometryMin, kGeometryMax) / 200.0;
    double a = std::isfinite(angle) ? double(angle) : 0.0;
    a = std::clamp(a, double(kGeometryAngleMin), double(kGeometryAngleMax));
    const double rad = a * M_PI / 180.0;
    m.cosA = a == 0 ? 1.0 : std::cos(rad);
    m.sinA = a == 0 ? 0.0 : std::sin(rad);
    m.flipH = flipH;
    m.flipV = flipV;
    return m;
}

TGeometryPixels geometry(int imageW, int imageH, const uint32_t* bitsData, int* newW, int* newH, int distortion,
                         int vertical, int horizontal, int aspect, float angle, bool flipH, bool flipV,
                         bool constrainCrop)
{
    if (!bitsData || !newW || !newH || imageW <= 0 || imageH <= 0)
        throw std::invalid_argument("geometry: no picture");
    if (size_t(imageW) > std::numeric_limits<size_t>::max() / 4 / size_t(imageH)
        || uint64_t(imageW) * uint64_t(imageH) > uint64_t(std::numeric_limits<int>::max()))
        throw std::length_error("geometry: picture too large");
    const int W = imageW, H = imageH;
    const TGeometryMap map = MakeGeometryMap(W, H, distortion, vertical, horizontal, aspect, angle, flipH, flipV);

    int nw = W, nh = H;
    if (constrainCrop && !BorderCovered(map, W, H, W, H)) {
        // The centre always maps to itself, so 1 x 1 always fits.
        double lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {
            const double s = (lo + hi) / 2;
            const int cw = std::max(1, int(std::floor(s * W))), ch = std::max(1, int(std::floor(s * H)));
            (BorderCovered(map, W, H, cw, ch) ? lo : hi) = s;
        }
        nw = std::max(1, int(std::floor(lo * W)));
        nh = std::max(1, int(std::floor(lo * H)));
    }

    TGeometryPixels out(size_t(nw) * size_t(nh));  // every pixel is written below
    const double hu = (nw - 1) / 2.0, hv = (nh - 1) / 2.0;
    uint32_t* const dst = out.data();
    const double sh = flipH ? -1.0 : 1.0, sv = flipV ? -1.0 : 1.0;
    const double A = sh * map.cosA / map.fx, C = -sh * map.sinA;
    const double n = map.norm, n2 = map.norm * map.norm, k = map.k, pv = map.pv, ph = map.ph;
    const double maxX = W - 0.5, maxY = H - 0.5;
    qv::ParallelFor(nh, [&](int y0, int y1) {
        const size_t rounded = (size_t(nw) + 3) / 4 * 4;
        std::vector<int> xi(rounded), yi(rounded);
        int* __restrict px = xi.data();
        int* __restrict py = yi.data();
        for (int j = y0; j < y1; ++j) {
            const double v = j - hv;
            const double B = sv * v * map.sinA / map.fx, D = sv * v * map.cosA;
            SourcePoints(px, py, nw, {hu, A, B, C, D, n, n2, k, pv, ph, map.cx, map.cy, maxX, maxY});
            uint32_t* row = dst + size_t(j) * size_t(nw);
            for (int i = 0; i < nw; ++i)
                row[i] = px[i] < -128 ? kUncovered : Bilinear(bitsData, W, H, px[i], py[i]);
        }
    });
    *newW = nw;
    *newH = nh;
    return out;
}

void deleteArray(TGeometryPixels& res) { TGeometryPixels().swap(res); }
