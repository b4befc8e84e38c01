/*
 * Checks the filter kernels and ResizeBitmap32 through properties with known answers: weights that
 * sum to one, flat pictures that stay flat, exact copies at equal size and averages worked out by
 * hand. Pattern supplies a repeatable picture, and AllResamplers the list that several tests loop
 * over, so a filter added there must meet their constancy, copy and range checks too. The last
 * test switches between the AVX2 and plain paths and has to put the switch back.
 */
#include <gtest/gtest.h>

#include "platform/gr32/ResampleKernels.h"
#include "platform/gr32/Resamplers.h"

#include <memory>
#include <vector>

namespace {

// The casts keep the low eight bits, so channels wrap: at x = 7, y = 0 red is 259 and is stored as
// 3. Alpha starts at 40 and varies with x, which brings translucent pixels into the tests.
TBitmap32 Pattern(int w, int h)
{
    TBitmap32 bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.SetPixel(x, y, Color32(uint8_t(x * 37 + y), uint8_t(y * 53), uint8_t((x ^ y) * 19), uint8_t(x * 11 + 40)));
    return bmp;
}

struct Named {
    const char* name;
    std::shared_ptr<TCustomResampler> resampler;
};

std::vector<Named> AllResamplers()
{
    return {
        {"nearest", std::make_shared<TNearestResampler>()},
        {"linear", std::make_shared<TLinearResampler>()},
        {"draft", std::make_shared<TDraftResampler>()},
        {"cubic", std::make_shared<TKernelResampler>(std::make_shared<TCubicKernel>())},
        {"spline", std::make_shared<TKernelResampler>(std::make_shared<TSplineKernel>())},
    };
}

} // namespace

TEST(Kernels, SumToOneOverIntegerShiftsAndKnownValues)
{
    const TCubicKernel cubic;
    const TSplineKernel spline;
    for (const TCustomKernel* k : {static_cast<const TCustomKernel*>(&cubic), static_cast<const TCustomKernel*>(&spline)}) {
        EXPECT_EQ(k->GetWidth(), 2.0);
        for (double f = 0; f < 1; f += 0.0625) {
            double sum = 0;
            // With a width of 2, shifts from -3 to 3 cover the whole filter for f below 1. For the
            // cubic at f = 0.5 the sum is 2 x 0.5625 - 2 x 0.0625 = 1.
            for (int j = -3; j <= 3; ++j)
                sum += k->Filter(j + f);
            EXPECT_NEAR(sum, 1.0, 1e-12) << f;
        }
        EXPECT_EQ(k->Filter(2.0), 0.0);
        EXPECT_EQ(k->Filter(-2.5), 0.0);
        EXPECT_DOUBLE_EQ(k->Filter(0.3), k->Filter(-0.3));
    }
    // Cubic convolution interpolates; its lobes dip below zero (a = -0.5).
    EXPECT_EQ(cubic.Filter(0), 1.0);
    EXPECT_EQ(cubic.Filter(1), 0.0);
    EXPECT_DOUBLE_EQ(cubic.Filter(0.5), 0.5625);
    EXPECT_DOUBLE_EQ(cubic.Filter(1.5), -0.0625);
    // The B-spline weighs 1/6, 2/3, 1/6 at the integers.
    EXPECT_DOUBLE_EQ(spline.Filter(0), 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(spline.Filter(1), 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(spline.Filter(1.5), 1.0 / 48.0);
}

TEST(ResizeBitmap32, ConstantPictureStaysConstantForEveryResamplerAndSize)
{
    const TColor32 colour = Color32(200, 13, 77, 150);
    TBitmap32 src(13, 7);
    src.Clear(colour);
    // From 13 x 7 the sizes shrink both sides, enlarge both, change the height or the width alone,
    // and collapse to one pixel. Weights that miss one after rounding would shift a channel, alpha
    // included.
    for (const Named& r : AllResamplers())
        for (auto [w, h] : {std::pair{5, 3}, std::pair{40, 21}, std::pair{13, 2}, std::pair{1, 1}, std::pair{27, 7}}) {
            TBitmap32 dst;
            ResizeBitmap32(src, dst, w, h, *r.resampler);
            ASSERT_EQ(dst.Width(), w);
            ASSERT_EQ(dst.Height(), h);
            for (size_t i = 0; i < dst.PixelCount(); ++i)
                ASSERT_EQ(dst.Bits()[i], colour) << r.name << " " << w << "x" << h << " at " << i;
        }
}

TEST(ResizeBitmap32, SameSizeCopiesExactlyAndInPlaceWorks)
{
    const TBitmap32 src = Pattern(9, 6);
    for (const Named& r : AllResamplers()) {
        TBitmap32 dst;
        ResizeBitmap32(src, dst, 9, 6, *r.resampler);
        // The B-spline takes 1/6 from each neighbour even at integer positions, so it can pass
        // here only if an equal size bypasses the filtering.
        EXPECT_EQ(dst, src) << r.name;

        TBitmap32 inPlace = src, copy;
        ResizeBitmap32(src, copy, 4, 11, *r.resampler);
        // Source and destination are one object, so the old pixels must be read before the new
        // size replaces them.
        ResizeBitmap32(inPlace, inPlace, 4, 11, *r.resampler);
        EXPECT_EQ(inPlace, copy) << r.name;
    }
}

TEST(ResizeBitmap32, DraftAveragesAndNearestPicks)
{
    TBitmap32 checker(2, 2);
    checker.SetPixel(0, 0, Color32(0, 0, 0, 255));
    checker.SetPixel(1, 1, Color32(0, 0, 0, 255));
    checker.SetPixel(1, 0, Color32(255, 255, 255, 255));
    checker.SetPixel(0, 1, Color32(255, 255, 255, 255));
    TBitmap32 one;
    ResizeBitmap32(checker, one, 1, 1, TDraftResampler());
    // Two black and two white pixels average 510 / 4 = 127.5, which rounds up to 128.
    EXPECT_EQ(one.Pixel(0, 0), Color32(128, 128, 128, 255));

    // A 3:1 reduction averages each 3 x 3 block.
    TBitmap32 blocks(6, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            blocks.SetPixel(x, y, Color32(uint8_t(x < 3 ? (x + y) * 10 : 90), 0, 0));
    TBitmap32 small;
    ResizeBitmap32(blocks, small, 2, 1, TDraftResampler());
    // x + y sums to 18 over the left block, so the mean is 180 / 9 = 20. The 90 beside it would
    // raise this if the blocks leaked into each other.
    EXPECT_EQ(small.Pixel(0, 0), Color32(20, 0, 0));
    EXPECT_EQ(small.Pixel(1, 0), Color32(90, 0, 0));

    const TBitmap32 src = Pattern(3, 2);
    TBitmap32 big;
    ResizeBitmap32(src, big, 6, 4, TNearestResampler());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(big.Pixel(x, y), src.Pixel(x / 2, y / 2));
    TBitmap32 back;
    ResizeBitmap32(big, back, 3, 2, TNearestResampler());
    EXPECT_EQ(back, src);
}

TEST(ResizeBitmap32, EnlargedRampIsMonotonicAndSharpStepsStayInRange)
{
    TBitmap32 ramp(4, 1);
    for (int x = 0; x < 4; ++x)
        ramp.SetPixel(x, 0, Color32(uint8_t(x * 80), 0, 0));
    TBitmap32 step(6, 2);
    step.Clear(Color32(0, 0, 0));
    step.FillRect(3, 0, 6, 2, Color32(255, 255, 255));
    for (const Named& r : AllResamplers()) {
        TBitmap32 out;
        ResizeBitmap32(ramp, out, 17, 1, *r.resampler);
        for (int x = 1; x < 17; ++x)
            ASSERT_GE(RedComponent(out.Pixel(x, 0)), RedComponent(out.Pixel(x - 1, 0))) << r.name << " " << x;
        // Overshoot of the cubic lobes is clamped, never wrapped around.
        ResizeBitmap32(step, out, 24, 2, *r.resampler);
        // The step at 3 of 6 columns lands at 12 of 24. Columns 10 to 13 go unchecked as the
        // transition, and the margin of 40 allows for blur. An undershoot of -5 that wrapped would
        // read 251 on the dark side and fail.
        for (int x = 0; x < 24; ++x) {
            const int v = RedComponent(out.Pixel(x, 0));
            if (x < 10) {
                ASSERT_LE(v, 40) << r.name << " " << x;
            } else if (x >= 14) {
                ASSERT_GE(v, 215) << r.name << " " << x;
            }
        }
    }
}

// The vertical pass has an AVX2 build that sums 32 bytes at a time with a
// plain loop for the rest of a row: both must give the same bits, for rows
// shorter and longer than a block, shrinking and enlarging, with every
// filter that sums taps (random colours and alpha, so every channel counts).
TEST(ResizeBitmap32, TheAvx2AndPlainPathsGiveTheSameBits)
{
    const bool avx2 = ResizeUsesAvx2();
    if (!avx2)
        GTEST_SKIP() << "no AVX2 on this processor";
    const auto lanczos = std::make_shared<TKernelResampler>(std::make_shared<TLanczos3Kernel>());
    std::vector<Named> resamplers = AllResamplers();
    // Kept out of AllResamplers, whose entries must also pass the monotonic ramp check.
    resamplers.push_back({"lanczos 3", lanczos});
    uint32_t seed = 99;
    for (auto [sw, sh] : {std::pair{1, 9}, std::pair{7, 5}, std::pair{8, 8}, std::pair{33, 17}, std::pair{301, 40}}) {
        TBitmap32 src(sw, sh);
        for (size_t i = 0; i < src.PixelCount(); ++i)
            src.Bits()[i] = (seed = seed * 1664525u + 1013904223u);
        // Eight pixels make a 32-byte block: a result width of 3 never fills one, 16 fills two
        // exactly and 17 leaves one over. The lower limit of 1 is for the one-pixel source, whose
        // halved width would be 0.
        for (const Named& r : resamplers)
            for (auto [w, h] : {std::pair{sw * 2 + 1, sh + 3}, std::pair{std::max(1, sw / 2), std::max(1, sh / 3)}}) {
                TBitmap32 vector, plain;
                SetResizeAvx2(true);
                ResizeBitmap32(src, vector, w, h, *r.resampler);
                SetResizeAvx2(false);
                ResizeBitmap32(src, plain, w, h, *r.resampler);
                // Restored before the assertions, because a failed ASSERT leaves the test at once
                // and later resizes would stay on the plain path.
                SetResizeAvx2(avx2);
                ASSERT_EQ(vector.Width(), plain.Width());
                ASSERT_EQ(vector.Height(), plain.Height());
                for (size_t i = 0; i < plain.PixelCount(); ++i)
                    ASSERT_EQ(vector.Bits()[i], plain.Bits()[i])
                        << r.name << " " << sw << "x" << sh << " to " << w << "x" << h << " at " << i;
            }
    }
}
