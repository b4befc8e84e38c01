#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "effects/filters/Convolve.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

namespace {

TBitmap32 Noisy(int w, int h, uint32_t seed = 7)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            b.SetPixel(x, y, seed | 0x40000000u);
        }
    return b;
}

// Runs the routine with one thread and with several; both must agree.
void ExpectThreadIndependent(const TBitmap32& input, const std::function<void(TBitmap32&)>& run)
{
    TBitmap32 one = input, many = input;
    qv::SetParallelThreadCount(1);
    run(one);
    qv::SetParallelThreadCount(4);
    run(many);
    qv::SetParallelThreadCount(0);
    EXPECT_TRUE(one == many);
}

}  // namespace

TEST(GaussianBlur, KernelSizeFollowsTheRadius)
{
    EXPECT_EQ(GaussianKernel(0.11).size(), 3u);   // the smallest kernel, n = 1
    EXPECT_EQ(GaussianKernel(200).size(), 199u);  // the first step always drops w[100]
    const auto k = GaussianKernel(20.01);
    double sum = 0;
    for (double v : k)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(k.size(), 100u);
    EXPECT_LT(k.size(), 180u);
}

TEST(GaussianBlur, FlatStaysFlatOpaqueAndSmallPicturesAreSafe)
{
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {1, 7}, {40, 3}, {300, 250}}) {
        TBitmap32 b(w, h);
        b.Clear(Color32(90, 160, 30, 10));
        GaussianBlurBitmap32(b, w == 300 ? 20.01 : 5);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TColor32 c = b.Pixel(x, y);
                EXPECT_EQ(AlphaComponent(c), 255);
                EXPECT_EQ(c, Color32(90, 160, 30));
            }
    }
}

TEST(GaussianBlur, SpreadsAPointSymmetricallyAndKeepsItsMass)
{
    // A point spreads the same way in every direction: each pixel equals its
    // mirror images across both axes through the point, and across the
    // diagonal within a level (the rows' pass truncates before the
    // columns' pass, so the two directions may round apart).
    TBitmap32 point(41, 41);
    point.Clear(Color32(0, 0, 0));
    point.SetPixel(20, 20, Color32(255, 255, 255));
    GaussianBlurBitmap32(point, 2);
    EXPECT_LT(RedComponent(point.Pixel(20, 20)), 255);
    EXPECT_GT(RedComponent(point.Pixel(16, 20)), 0);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            const TColor32 p = point.Pixel(x, y);
            ASSERT_EQ(p, point.Pixel(40 - x, y)) << x << "," << y;
            ASSERT_EQ(p, point.Pixel(x, 40 - y)) << x << "," << y;
            ASSERT_LE(std::abs(int(RedComponent(p)) - int(RedComponent(point.Pixel(y, x)))), 1) << x << "," << y;
        }
    for (int x = 21; x < 41; ++x)  // and fades away from it
        EXPECT_LE(RedComponent(point.Pixel(x, 20)), RedComponent(point.Pixel(x - 1, 20))) << x;

    // The mass of a red square stays (far from the edges, which would
    // repeat it): each of the two passes truncates its sums, so the total
    // may only drop, by under one level for each pixel it reaches.
    TBitmap32 big(81, 81);
    big.Clear(Color32(0, 0, 0));
    for (int y = 36; y < 45; ++y)
        for (int x = 36; x < 45; ++x)
            big.SetPixel(x, y, Color32(255, 0, 0));
    const auto redSum = [](const TBitmap32& b) {
        long sum = 0;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                sum += RedComponent(b.Pixel(x, y));
        return sum;
    };
    const long before = redSum(big);
    GaussianBlurBitmap32(big, 3);
    long reached = 0;
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 81; ++x) {
            reached += RedComponent(big.Pixel(x, y)) > 0;
            ASSERT_EQ(big.Pixel(x, y) & 0x00FFFFu, 0u) << "green or blue appeared at " << x << "," << y;
        }
    EXPECT_EQ(RedComponent(big.Pixel(0, 0)), 0) << "the square reached the edge: the mass check says nothing";
    const long after = redSum(big);
    EXPECT_LE(after, before);
    EXPECT_GT(after, before - 2 * reached) << "before " << before << ", after " << after;
    EXPECT_EQ(big.Pixel(30, 40), big.Pixel(50, 40));
    EXPECT_EQ(big.Pixel(40, 30), big.Pixel(40, 50));
    EXPECT_GT(RedComponent(big.Pixel(40, 40)), RedComponent(big.Pixel(34, 40)));

    TBitmap32 b(41, 41);
    b.Clear(Color32(0, 0, 0));
    b.SetPixel(20, 20, Color32(255, 255, 255));
    GaussianBlurBitmap32(b, 0.11);  // tiny radius: practically the identity
    EXPECT_GE(RedComponent(b.Pixel(20, 20)), 250);
}

TEST(GaussianBlur, SameResultForAnyThreadCount)
{
    ExpectThreadIndependent(Noisy(97, 203), [](TBitmap32& b) { GaussianBlurBitmap32(b, 20.01); });
    ExpectThreadIndependent(Noisy(131, 67, 3), [](TBitmap32& b) { GaussianBlurBitmap32(b, 2); });
}

// A picture another holder shares (the history's point, the view) is
// blurred into memory of its own: the same pixels as a blur of a copy, and
// the other holder keeps the picture as it was.
TEST(GaussianBlur, ASharedPictureIsBlurredIntoItsOwnMemoryAndTheOtherHolderKeepsIt)
{
    for (const double radius : {2.0, 5.0, 20.01})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << "radius " << radius << ", " << threads << " threads");
            qv::SetParallelThreadCount(threads);
            const TBitmap32 held = Noisy(131, 67, 11);
            TBitmap32 heldBefore = held;
            heldBefore.Bits();
            TBitmap32 own = held;
            own.Bits();
            GaussianBlurBitmap32(own, radius);
            TBitmap32 shared = held;
            GaussianBlurBitmap32(shared, radius);
            EXPECT_TRUE(shared == own);
            EXPECT_TRUE(held == heldBefore);
            EXPECT_FALSE(shared.SharesPixelsWith(held));
        }
    qv::SetParallelThreadCount(0);
}

// The blur as its arithmetic defines it, one pixel at a time: per channel,
// in single precision, w0 * centre first, then w[k] * (left + right) for
// k = 1..n in that order, edge pixels repeated; each pass truncates its sum
// (plus 0.005) to 0..255.
TBitmap32 BlurredByDefinition(const TBitmap32& src, double radius)
{
    const std::vector<double> kernel = GaussianKernel(radius);
    const int n = int(kernel.size() / 2);
    std::vector<float> w(size_t(n) + 1);
    for (int k = 0; k <= n; ++k)
        w[size_t(k)] = float(kernel[size_t(n + k)]);
    const int W = src.Width(), H = src.Height();
    auto truncate = [](float v) {
        const float s = v + 0.005f;
        return s >= 255.f ? 255 : s <= 0.f ? 0 : int(s);
    };
    auto channel = [](TColor32 c, int ch) { return int((c >> (8 * ch)) & 0xFF); };
    std::vector<int> mid(size_t(W) * size_t(H) * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                auto at = [&](int i) { return channel(src.Pixel(std::clamp(i, 0, W - 1), y), ch); };
                float t = w[0] * float(at(x));
                for (int k = 1; k <= n; ++k)
                    t += w[size_t(k)] * float(at(x - k) + at(x + k));
                mid[(size_t(y) * size_t(W) + size_t(x)) * 3 + size_t(ch)] = truncate(t);
            }
    TBitmap32 out(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            TColor32 c = 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
                auto at = [&](int r) { return mid[(size_t(std::clamp(r, 0, H - 1)) * size_t(W) + size_t(x)) * 3 + size_t(ch)]; };
                float t = w[0] * float(at(y));
                for (int k = 1; k <= n; ++k)
                    t += w[size_t(k)] * float(at(y - k) + at(y + k));
                c |= TColor32(truncate(t)) << (8 * ch);
            }
            out.SetPixel(x, y, c);
        }
    return out;
}

TEST(GaussianBlur, GivesItsDefinitionBitForBit)
{
    // Widths around the vector widths and block sizes, one row and many,
    // pictures narrower and shorter than the kernel, the radii the tools use.
    struct Case { int w, h; double radius; };
    const Case cases[] = {{1, 1, 2},     {1, 9, 5},      {7, 1, 2},     {8, 3, 10},   {9, 5, 2},
                          {15, 17, 5},   {16, 16, 2},    {17, 4, 10},   {31, 2, 5},   {33, 33, 2},
                          {63, 7, 10},   {64, 3, 2},     {65, 11, 5},   {100, 1, 10}, {129, 21, 2},
                          {200, 13, 20.01}, {41, 90, 0.11}, {37, 29, 3.7}, {250, 6, 10}, {301, 257, 2}, {301, 257, 5}, {301, 257, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius);
        const TBitmap32 src = Noisy(c.w, c.h, uint32_t(c.w * 131 + c.h));
        TBitmap32 b = src;
        GaussianBlurBitmap32(b, c.radius);
        EXPECT_TRUE(b == BlurredByDefinition(src, c.radius));
    }
}

TEST(GaussianBlur, SmoothPicturesKeepTheirLevelsThroughTheTruncation)
{
    // Gradients and flat runs put sums a hair under a whole level, where
    // the truncation's allowance decides the byte.
    for (const double radius : {2.0, 5.0, 10.0}) {
        SCOPED_TRACE(radius);
        TBitmap32 src(83, 45);
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 83; ++x)
                src.SetPixel(x, y, Color32(uint8_t(x * 3), uint8_t(255 - y * 5), uint8_t((x / 9) * 28), 3));
        TBitmap32 b = src;
        GaussianBlurBitmap32(b, radius);
        EXPECT_TRUE(b == BlurredByDefinition(src, radius));
    }
}

TEST(Convolve, SharpenMode0KeepsFlatAreasBordersAndAlpha)
{
    TBitmap32 flat(9, 6);
    flat.Clear(Color32(120, 40, 220, 77));
    TBitmap32 out;
    SharpenBitmap32(&out, &flat, 0, 3);
    EXPECT_TRUE(out == flat);

    const TBitmap32 src = Noisy(12, 9);
    SharpenBitmap32(&out, &src, 0, 3);
    for (int x = 0; x < 12; ++x) {
        EXPECT_EQ(out.Pixel(x, 0), src.Pixel(x, 0));
        EXPECT_EQ(out.Pixel(x, 8), src.Pixel(x, 8));
    }
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(AlphaComponent(out.Pixel(x, y)), AlphaComponent(src.Pixel(x, y)));
    EXPECT_FALSE(out == src);

    TBitmap32 thin = Noisy(2, 7);
    TBitmap32 same = thin;
    SharpenBitmap32(&same, &same, 0, 5);
    EXPECT_TRUE(same == thin);
}

TEST(Convolve, SharpenMode0GivesEachByteByItsDefinitionForWholeAndFractionalAmounts)
{
    // The pixel plus the rounded amount times its difference to the 1 2 1
    // blur, clamped; the outer pixels and every alpha kept. Whole amounts
    // (the command's default 3) take a path of their own, in place too.
    const TBitmap32 src = Noisy(37, 11, 23);
    for (const float amount : {3.0f, 1.0f, -2.0f, 0.0f, 2.5f, 0.3f}) {
        SCOPED_TRACE(amount);
        const auto byte = [&](int x, int y, int c) {
            return int((src.Pixel(x, y) >> (8 * c)) & 0xFF);
        };
        for (const bool inPlace : {false, true}) {
            TBitmap32 out = src;
            if (inPlace)
                SharpenBitmap32(&out, &out, 0, amount);
            else
                SharpenBitmap32(&out, &src, 0, amount);
            for (int y = 0; y < src.Height(); ++y)
                for (int x = 0; x < src.Width(); ++x) {
                    const bool inner = x > 0 && y > 0 && x < src.Width() - 1 && y < src.Height() - 1;
                    for (int c = 0; c < 3; ++c) {
                        int blurred = byte(x, y, c);
                        if (inner) {
                            int sum = 0;
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx)
                                    sum += (2 - std::abs(dx)) * (2 - std::abs(dy)) * byte(x + dx, y + dy, c);
                            blurred = sum >> 4;
                        }
                        const int s = byte(x, y, c);
                        const int want = std::clamp(int(std::nearbyint(double(amount) * (s - blurred))) + s, 0, 255);
                        ASSERT_EQ(int((out.Pixel(x, y) >> (8 * c)) & 0xFF), want) << x << "," << y << " channel " << c;
                    }
                    ASSERT_EQ(AlphaComponent(out.Pixel(x, y)), AlphaComponent(src.Pixel(x, y)));
                }
        }
    }
}

TEST(Convolve, SharpenMode1BoostsBordersByTheirOwnValue)
{
    TBitmap32 src(5, 5);
    src.Clear(Color32(40, 40, 40));
    TBitmap32 out;
    SharpenBitmap32(&out, &src, 1, 0.5f);
    EXPECT_EQ(RedComponent(out.Pixel(0, 0)), 60);  // 40 + round(0.5 * 40)
    EXPECT_EQ(RedComponent(out.Pixel(2, 2)), 40);  // flat inside: the filter gives 0
    TBitmap32 untouched = src;
    SharpenBitmap32(&untouched, &src, 7, 1);
    EXPECT_TRUE(untouched == src);
}

TEST(Convolve, DivisorTruncatesTowardsZeroAndBiasApplies)
{
    TBitmap32 b(3, 3);
    b.Clear(Color32(10, 10, 10));
    b.SetPixel(1, 1, Color32(0, 0, 0));
    const int k[9] = {0, 0, 0, 0, -1, 0, 0, 0, 0};
    Convolve3x3(k, 3, 5, b);                    // 5 + (-0 / 3) = 5
    EXPECT_EQ(RedComponent(b.Pixel(1, 1)), 5);
    const int k2[9] = {-1, 0, 0, 0, 0, 0, 0, 0, 0};
    Convolve3x3(k2, 3, 5, b);                   // 5 + (-10 / 3 = -3) = 2
    EXPECT_EQ(RedComponent(b.Pixel(1, 1)), 2);
    EXPECT_EQ(ClampByte(-1), 0);
    EXPECT_EQ(ClampByte(256), 255);
    EXPECT_EQ(ClampByte(17), 17);
}

// The sharpening as its definition gives it: the picture filtered by the
// 3 x 3 convolution (outer pixels kept), then each channel moved by the
// rounded amount.
TBitmap32 SharpenedByDefinition(const TBitmap32& src, int mode, float amount)
{
    TBitmap32 filtered = src;
    static const int blur[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    static const int edge[9] = {0, -1, 0, -1, 4, -1, 0, -1, 0};
    Convolve3x3(mode == 0 ? blur : edge, mode == 0 ? 16 : 1, 0, filtered);
    TBitmap32 out = src;
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x) {
            const TColor32 sp = src.Pixel(x, y), fp = filtered.Pixel(x, y);
            TColor32 o = sp & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int sv = int((sp >> shift) & 0xFF), fv = int((fp >> shift) & 0xFF);
                const int delta = int(std::nearbyint(double(amount) * (mode == 0 ? sv - fv : fv)));
                o |= TColor32(ClampByte(sv + delta)) << shift;
            }
            out.SetPixel(x, y, o);
        }
    return out;
}

TEST(Convolve, SharpenGivesItsDefinitionBitForBit)
{
    struct Case { int w, h, mode; float amount; };
    const Case cases[] = {{37, 23, 0, 3.0f}, {37, 23, 0, 2.5f}, {64, 5, 0, 0.7f},
                          {37, 23, 1, 0.5f}, {19, 31, 1, 2.0f}, {2, 9, 1, 1.0f}, {9, 2, 0, 3.0f}, {3, 3, 0, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode << " amount " << c.amount);
        const TBitmap32 src = Noisy(c.w, c.h, uint32_t(c.w * 31 + c.h));
        const TBitmap32 expected = SharpenedByDefinition(src, c.mode, c.amount);
        TBitmap32 out;
        SharpenBitmap32(&out, &src, c.mode, c.amount);
        EXPECT_TRUE(out == expected);
        TBitmap32 inPlace = src;
        SharpenBitmap32(&inPlace, &inPlace, c.mode, c.amount);
        EXPECT_TRUE(inPlace == expected);
    }
}

TEST(Convolve, SameResultForAnyThreadCount)
{
    ExpectThreadIndependent(Noisy(50, 77), [](TBitmap32& b) {
        TBitmap32 src = b;
        SharpenBitmap32(&b, &src, 0, 2.5f);
    });
}
