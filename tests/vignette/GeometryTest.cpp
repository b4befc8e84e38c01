// The lens and perspective routine: identity, exact mirrors, a barrel grid
// straightened, automatic crop without empty corners, and its bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "effects/geometry/Geometry.h"
#include "platform/parallel/ParallelFor.h"

namespace {

std::vector<uint32_t> Pattern(int W, int H)
{
    std::vector<uint32_t> p(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[size_t(y) * W + x] = 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8
                | uint32_t((x * y) & 0xFF);
    return p;
}

struct TRun {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
};

TRun Correct(int W, int H, const std::vector<uint32_t>& src, int dist, int vert, int horiz, int aspect, float angle,
         bool fh, bool fv, bool crop)
{
    TRun r;
    const TGeometryPixels px = geometry(W, H, src.data(), &r.w, &r.h, dist, vert, horiz, aspect, angle, fh, fv, crop);
    r.px.assign(px.begin(), px.end());
    return r;
}

TEST(Geometry, ZeroSettingsAndMirrorsAreExact)
{
    const int W = 37, H = 23;
    const auto src = Pattern(W, H);
    const TRun same = Correct(W, H, src, 0, 0, 0, 0, 0, false, false, false);
    ASSERT_EQ(same.w, W);
    ASSERT_EQ(same.h, H);
    EXPECT_EQ(same.px, src);
    const TRun sameCrop = Correct(W, H, src, 0, 0, 0, 0, 0, false, false, true);
    EXPECT_EQ(sameCrop.px, src);

    const TRun h = Correct(W, H, src, 0, 0, 0, 0, 0, true, false, false);
    const TRun v = Correct(W, H, src, 0, 0, 0, 0, 0, false, true, false);
    const TRun both = Correct(W, H, src, 0, 0, 0, 0, 0, true, true, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            ASSERT_EQ(h.px[size_t(y) * W + x], src[size_t(y) * W + (W - 1 - x)]);
            ASSERT_EQ(v.px[size_t(y) * W + x], src[size_t(H - 1 - y) * W + x]);
            ASSERT_EQ(both.px[size_t(y) * W + x], src[size_t(H - 1 - y) * W + (W - 1 - x)]);
        }
}

// A grid of dark lines every 40 pixels, drawn as a lens with barrel
// distortion shows it: the straight scene point p appears at p (1 + k |p|^2),
// k < 0, radii in units of the half diagonal. Each pixel of the picture is
// traced back to the scene by Newton steps on the radius.
std::vector<uint32_t> BarrelGrid(int W, int H, double k)
{
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0, n = std::hypot(W / 2.0, H / 2.0);
    std::vector<uint32_t> p(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double dx = (x - cx) / n, dy = (y - cy) / n, rd = std::hypot(dx, dy);
            double ru = rd;
            for (int i = 0; i < 30; ++i)
                ru -= (ru * (1 + k * ru * ru) - rd) / (1 + 3 * k * ru * ru);
            const double s = rd > 0 ? ru / rd : 1;
            const double ux = cx + dx * s * n, uy = cy + dy * s * n;
            auto dist = [](double c) { return std::abs(c - 40 * std::round(c / 40)); };
            const double d = std::min(dist(ux - 4), dist(uy - 4));
            const double ink = std::clamp(1.5 - d, 0.0, 1.0);  // lines about 3 px wide, soft edges
            const int g = int(std::lround(255 * (1 - ink)));
            p[size_t(y) * W + x] = 0xFF000000u | uint32_t(g) << 16 | uint32_t(g) << 8 | uint32_t(g);
        }
    return p;
}

TEST(Geometry, MatchingAmountStraightensBarrelGrid)
{
    const int W = 400, H = 300;
    const int amount = 60;  // k = -0.3 * 60 / 100
    const auto src = BarrelGrid(W, H, -0.3 * amount / 100.0);
    const TRun out = Correct(W, H, src, amount, 0, 0, 0, 0, false, false, false);
    ASSERT_EQ(out.w, W);
    // Each vertical line: in every row, the ink's centre near the line's x.
    double worst = 0;
    for (int lineX = 44; lineX < W - 20; lineX += 40) {
        for (int y = 20; y < H - 20; ++y) {
            double sum = 0, sx = 0;
            for (int x = lineX - 6; x <= lineX + 6; ++x) {
                const double ink = 255 - (out.px[size_t(y) * W + x] & 0xFF);
                sum += ink;
                sx += ink * x;
            }
            if (sum < 200)
                continue;  // crossing a horizontal line or uncovered
            worst = std::max(worst, std::abs(sx / sum - lineX));
        }
    }
    EXPECT_LT(worst, 1.0);
}

TEST(Geometry, AutomaticCropLeavesNoEmptyPixel)
{
    const int W = 160, H = 120;
    std::vector<uint32_t> src(size_t(W) * H, 0xFF4080C0u);
    struct TCase {
        int dist, vert, horiz, aspect;
        float angle;
    };
    for (const TCase& c : {TCase{-100, 0, 0, 0, 0}, TCase{0, 100, 0, 0, 0}, TCase{0, 0, -80, 0, 0},
                           TCase{0, 0, 0, 0, 10}, TCase{-50, 40, 30, -60, -7}, TCase{100, -100, 100, 100, 10}}) {
        SCOPED_TRACE(testing::Message() << c.dist << " " << c.vert << " " << c.horiz << " " << c.aspect << " "
                                        << c.angle);
        const TRun loose = Correct(W, H, src, c.dist, c.vert, c.horiz, c.aspect, c.angle, false, false, false);
        EXPECT_EQ(loose.w, W);
        const TRun crop = Correct(W, H, src, c.dist, c.vert, c.horiz, c.aspect, c.angle, true, false, true);
        ASSERT_GE(crop.w, 1);
        ASSERT_GE(crop.h, 1);
        EXPECT_LE(crop.w, W);
        EXPECT_LE(crop.h, H);
        ASSERT_EQ(crop.px.size(), size_t(crop.w) * crop.h);
        for (uint32_t p : crop.px)
            ASSERT_EQ(p, 0xFF4080C0u);
    }
    // Pincushion correction leaves the corners of the full frame empty.
    const TRun pin = Correct(W, H, src, -100, 0, 0, 0, 0, false, false, false);
    EXPECT_EQ(pin.px[0], 0xFF000000u);
}

TEST(Geometry, TinyPicturesAndBadInput)
{
    const std::vector<uint32_t> one{0xFF123456u};
    for (bool crop : {false, true}) {
        const TRun r = Correct(1, 1, one, 100, -100, 100, -100, 10, true, true, crop);
        ASSERT_EQ(r.w, 1);
        ASSERT_EQ(r.h, 1);
        EXPECT_EQ(r.px[0], 0xFF123456u);
    }
    int w = 0, h = 0;
    EXPECT_THROW(geometry(0, 5, one.data(), &w, &h, 0, 0, 0, 0, 0, false, false, false), std::invalid_argument);
    EXPECT_THROW(geometry(1, 1, nullptr, &w, &h, 0, 0, 0, 0, 0, false, false, false), std::invalid_argument);
    EXPECT_THROW(geometry(1 << 20, 1 << 20, one.data(), &w, &h, 0, 0, 0, 0, 0, false, false, false),
                 std::length_error);
    // Settings out of range are clamped, not refused.
    const auto src = Pattern(20, 10);
    const TRun a = Correct(20, 10, src, 500, 0, 0, 0, 99, false, false, false);
    const TRun b = Correct(20, 10, src, 100, 0, 0, 0, 10, false, false, false);
    EXPECT_EQ(a.px, b.px);
    TGeometryPixels res(b.px.begin(), b.px.end());
    deleteArray(res);
    EXPECT_TRUE(res.empty());
    EXPECT_EQ(res.capacity(), 0u);
}

// The correction written out plainly: each output pixel's source point from
// the map, in 1/256 pixel steps, sampled channel by channel (rows first,
// then between them, each rounded) with edge pixels repeated; a point the
// photo does not cover is opaque black.
std::vector<uint32_t> PlainCorrection(int W, int H, const std::vector<uint32_t>& src, int nw, int nh,
                                      const TGeometryMap& map)
{
    auto pixel = [&](int x, int y) { return src[size_t(std::clamp(y, 0, H - 1)) * W + size_t(std::clamp(x, 0, W - 1))]; };
    auto lerp = [](uint32_t a, uint32_t b, uint32_t t) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            out |= ((ca * (256 - t) + cb * t + 128) >> 8) << shift;
        }
        return out;
    };
    std::vector<uint32_t> out(size_t(nw) * nh);
    for (int j = 0; j < nh; ++j)
        for (int i = 0; i < nw; ++i) {
            double x, y;
            map.Map(i - (nw - 1) / 2.0, j - (nh - 1) / 2.0, &x, &y);
            uint32_t& o = out[size_t(j) * nw + i];
            if (!(x >= -0.5 && x <= W - 0.5 && y >= -0.5 && y <= H - 0.5)) {  // NaN too
                o = 0xFF000000u;
                continue;
            }
            const int xi = int((x + 1.0) * 256.0 + 0.5) - 256, yi = int((y + 1.0) * 256.0 + 0.5) - 256;
            const int x0 = xi >> 8, y0 = yi >> 8;
            const uint32_t tx = uint32_t(xi & 255), ty = uint32_t(yi & 255);
            o = lerp(lerp(pixel(x0, y0), pixel(x0 + 1, y0), tx), lerp(pixel(x0, y0 + 1), pixel(x0 + 1, y0 + 1), tx), ty);
        }
    return out;
}

// Every pixel is the plain arithmetic's, on one thread and on many: odd
// sizes (rows shorter and longer than a vector, one row, one column), every
// setting alone and together, mirrors, crop, and keystones strong enough
// to leave parts of the frame uncovered.
TEST(Geometry, PixelsMatchThePlainArithmeticOnAnyThreadCount)
{
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {37, 1}, {1, 29}, {67, 41}, {131, 23}, {203, 57}};
    const struct {
        int dist, vert, horiz, aspect;
        float angle;
        bool fh, fv, crop;
    } settings[] = {
        {40, 20, -10, 0, 3, false, false, false},  {-100, 0, 0, 0, 0, false, false, false},
        {0, 0, 0, 0, -7.5f, true, false, false},   {0, 100, 0, -100, 0, false, true, false},
        {100, -100, 100, -100, 10, true, true, false}, {-50, 40, 30, -60, -7, false, false, true},
        {25, 0, 0, 80, 0, true, true, true},
    };
    for (const auto& size : sizes) {
        const auto src = Pattern(size.w, size.h);
        for (const auto& c : settings) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << ": " << c.dist << " " << c.vert << " "
                                            << c.horiz << " " << c.aspect << " " << c.angle << " " << c.fh << c.fv
                                            << c.crop);
            const TGeometryMap map =
                MakeGeometryMap(size.w, size.h, c.dist, c.vert, c.horiz, c.aspect, c.angle, c.fh, c.fv);
            for (int threads : {1, 3, 8}) {
                qv::SetParallelThreadCount(threads);
                const TRun r = Correct(size.w, size.h, src, c.dist, c.vert, c.horiz, c.aspect, c.angle, c.fh, c.fv,
                                       c.crop);
                ASSERT_EQ(r.px.size(), size_t(r.w) * r.h);
                EXPECT_EQ(r.px, PlainCorrection(size.w, size.h, src, r.w, r.h, map)) << threads << " threads";
            }
        }
    }
    qv::SetParallelThreadCount(0);
}

TEST(Geometry, SameBitsOnAnyThreadCount)
{
    const auto src = Pattern(90, 70);
    qv::SetParallelThreadCount(1);
    const TRun one = Correct(90, 70, src, 30, -20, 15, 10, 3, true, false, true);
    qv::SetParallelThreadCount(4);
    const TRun four = Correct(90, 70, src, 30, -20, 15, 10, 3, true, false, true);
    qv::SetParallelThreadCount(0);
    EXPECT_EQ(one.px, four.px);
    EXPECT_EQ(one.w, four.w);
}

}  // namespace
