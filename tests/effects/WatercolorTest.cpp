// The watercolour engine: the paper tables' shape, the pigment bands, the
// final maximum and smoothing on a drawn fixture, the parallel way against
// the literal particle simulation, a stored seeded result, and pictures the
// engine refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>

#include "effects/filters/Watercolor.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Smooth colours with some noise; with anyAlpha the alpha varies too, so
// colours fall on both sides of 0x80000000 and an ordering that is not
// unsigned shows.
TBitmap32 Drawn(int w, int h, uint32_t seed, bool anyAlpha = false)
{
    TBitmap32 b(w, h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            b.SetPixel(x, y, Color32(uint8_t(x * 8 + (s >> 29)), uint8_t(y * 8 + (s >> 27)), uint8_t(s >> 24),
                                     anyAlpha ? uint8_t(s >> 8) : uint8_t(255)));
        }
    return b;
}

uint64_t Fnv(const TBitmap32& b)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            h ^= b.Pixel(x, y);
            h *= 1099511628211ull;
        }
    return h;
}

std::map<int, int> Histogram(const uint8_t* t, int n)
{
    std::map<int, int> h;
    for (int i = 0; i < n; ++i)
        ++h[t[i]];
    return h;
}

}  // namespace

TEST(Watercolor, PigmentPortionBands)
{
    const std::array<std::pair<int, int>, 10> cases{
        {{0, 1}, {25, 1}, {26, 2}, {37, 2}, {38, 1}, {39, 3}, {48, 3}, {255, 3}, {30, 2}, {12, 1}}};
    for (const auto& [water, portion] : cases)
        EXPECT_EQ(PigmentPortion(water), portion) << water;
}

TEST(Watercolor, PaperTablesHaveTheirValuesAndFirstRows)
{
    const uint8_t* w = WaterNoiseTable();
    const std::map<int, int> wantWater{{36, 2},     {37, 6},    {38, 27},   {39, 76},   {40, 306},
                                       {41, 1303},  {42, 1962}, {43, 8467}, {44, 10004}, {45, 8487},
                                       {46, 1440},  {47, 28},   {48, 3}};
    EXPECT_EQ(Histogram(w, kWaterNoiseRows * kWaterNoiseCols), wantWater);
    const uint8_t row0[16] = {43, 43, 40, 39, 43, 45, 44, 43, 44, 41, 43, 44, 43, 43, 44, 41};
    const uint8_t row1[8] = {43, 45, 43, 41, 45, 46, 45, 45};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(w[i], row0[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(w[kWaterNoiseCols + i], row1[i]) << i;

    const uint8_t* p = PigmentNoiseTable();
    const std::map<int, int> wantPigment{{42, 319}, {43, 23083}, {44, 27441}, {45, 1957}};
    EXPECT_EQ(Histogram(p, kPigmentNoiseRows * kPigmentNoiseCols), wantPigment);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(p[i], i < 32 ? 43 : 44) << i;
    const uint8_t prow1[8] = {44, 44, 44, 44, 44, 43, 43, 43};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[kPigmentNoiseCols + i], prow1[i]) << i;
    // Paper, not noise: neighbours mostly agree within one step.
    int close = 0;
    for (int i = 0; i + 1 < kWaterNoiseCols; ++i)
        close += std::abs(int(w[50 * kWaterNoiseCols + i]) - int(w[50 * kWaterNoiseCols + i + 1])) <= 1;
    EXPECT_GT(close, kWaterNoiseCols * 2 / 3);
}

TEST(Watercolor, IterationsFollowTheWidthTiesToEven)
{
    EXPECT_EQ(TMainWater::IterationsFor(1600), 3);
    EXPECT_EQ(TMainWater::IterationsFor(1250), 2);
    EXPECT_EQ(TMainWater::IterationsFor(750), 2);
    EXPECT_EQ(TMainWater::IterationsFor(250), 0);
    EXPECT_EQ(TMainWater::IterationsFor(251), 1);
}

TEST(Watercolor, NoIterationsStillTakesTheSmoothedNeighbourMaximum)
{
    // One bright pixel on black: every neighbour's maximum is the bright one,
    // its own is black but all its neighbours agree on bright, so a 3 x 3
    // block comes out; pixels further off keep black.
    TBitmap32 bmp(6, 6);
    bmp.Clear(clBlack32);
    const TColor32 bright = Color32(200, 150, 100);
    bmp.SetPixel(2, 2, bright);
    TMainWater engine;
    TNoiseRandom rng(1);
    ASSERT_TRUE(engine.RunClick(bmp, 0, rng));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(bmp.Pixel(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? bright : clBlack32) << x << "," << y;
    EXPECT_TRUE(engine.LastTimeText.endsWith(QStringLiteral(" ms of work")));

    // A lone maximum among unequal neighbours takes their rounded mean with
    // alpha 255: in 2 x 2 three pixels see d, the fourth sees c, and no
    // neighbour of the fourth shares c.
    TBitmap32 q(2, 2);
    q.SetPixel(0, 0, Color32(10, 10, 10, 255));
    q.SetPixel(1, 0, Color32(20, 20, 20, 255));
    q.SetPixel(0, 1, Color32(30, 30, 30, 255));
    q.SetPixel(1, 1, Color32(41, 40, 40, 255));
    TNoiseRandom r2(1);
    ASSERT_TRUE(engine.RunClick(q, 0, r2));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(q.Pixel(i % 2, i / 2), Color32(41, 40, 40)) << i;

    // Colours compare with alpha first: opaque black beats transparent white.
    TBitmap32 a(3, 3);
    a.Clear(Color32(255, 255, 255, 0));
    a.SetPixel(1, 1, clBlack32);
    TNoiseRandom r3(1);
    ASSERT_TRUE(engine.RunClick(a, 0, r3));
    EXPECT_EQ(a.Pixel(0, 0), clBlack32);
}

TEST(Watercolor, ParallelWayMatchesTheLiteralSimulation)
{
    struct Case {
        int preset, w, h, iterations;
        uint32_t seed;
        bool anyAlpha;
    };
    // Widths around the vector steps: the row's inside (w - 2 pixels) is a
    // whole number of steps, one pixel over, or a few short.
    const Case cases[] = {{0, 32, 32, 3, 7, false},  {0, 2, 2, 2, 1, false},    {0, 41, 9, 5, 99, false},
                          {1, 32, 32, 3, 7, false},  {1, 17, 23, 4, 5, false},  {0, 250, 200, 2, 3, false},
                          {1, 3, 60, 6, 11, false},  {1, 11, 3, 5, 13, false},  {1, 10, 5, 5, 2, false},
                          {1, 43, 7, 6, 21, true},   {0, 26, 12, 4, 8, true},   {1, 9, 40, 3, 4, true}};
    const int machine = WaterLanes();
    for (int lanes : {8, 4}) {
        SetWaterLanes(lanes);
        if (WaterLanes() != lanes)
            continue;  // no AVX2 here
        for (const Case& c : cases) {
            const TBitmap32 src = Drawn(c.w, c.h, c.seed, c.anyAlpha);
            TBitmap32 fast = src, literal = src;
            TMainWater engine;
            engine.Setting = WaterPreset(c.preset);
            TNoiseRandom r1(c.seed), r2(c.seed);
            ASSERT_TRUE(engine.RunClick(fast, c.iterations, r1));
            ASSERT_TRUE(engine.RunReference(literal, c.iterations, r2));
            EXPECT_EQ(fast, literal) << "preset " << c.preset << " " << c.w << "x" << c.h << ", " << lanes << " lanes";
            EXPECT_EQ(r1.Seed, r2.Seed);  // the same draws in the same order
        }
    }
    SetWaterLanes(machine);
    // Other settings: a fixed reach, no reach, random water offsets.
    TWaterSetting fixed = WaterPreset(0);
    fixed.randompaper = false;
    TWaterSetting none = WaterPreset(1);
    none.hpaper = 0;
    TWaterSetting offsets = WaterPreset(1);
    offsets.randomwater = true;
    offsets.hwater = -30;
    offsets.randompigment = true;
    offsets.hpigment = 5;
    for (const TWaterSetting& s : {fixed, none, offsets}) {
        const TBitmap32 src = Drawn(30, 20, 4);
        TBitmap32 fast = src, literal = src;
        TMainWater engine;
        engine.Setting = s;
        TNoiseRandom r1(8), r2(8);
        ASSERT_TRUE(engine.RunClick(fast, 4, r1));
        ASSERT_TRUE(engine.RunReference(literal, 4, r2));
        EXPECT_EQ(fast, literal);
    }
}

TEST(Watercolor, SeededRunRepeatsOnAnyThreadCountAndMatchesTheStoredResult)
{
    const TBitmap32 src = Drawn(32, 32, 2024);
    TMainWater engine;
    TBitmap32 one = src, many = src;
    qv::SetParallelThreadCount(1);
    TNoiseRandom r1(77);
    ASSERT_TRUE(engine.RunClick(one, 3, r1));
    qv::SetParallelThreadCount(3);
    TNoiseRandom r2(77);
    ASSERT_TRUE(engine.RunClick(many, 3, r2));
    qv::SetParallelThreadCount(0);
    EXPECT_EQ(one, many);
    EXPECT_EQ(Fnv(one), 0xd74b2d515cc4d7d1ull) << std::hex << Fnv(one);

    // The final sweeps are shared with the literal way, so they are pinned
    // here: every pixel width, an odd width, colours on both sides of the
    // top bit, darkening on.
    const int machine = WaterLanes();
    for (int lanes : {8, 4}) {
        SetWaterLanes(lanes);
        if (WaterLanes() != lanes)
            continue;  // no AVX2 here
        TBitmap32 mixed = Drawn(43, 19, 5, true);
        TMainWater darkening;
        darkening.Setting = WaterPreset(1);
        TNoiseRandom r3(12);
        ASSERT_TRUE(darkening.RunClick(mixed, 3, r3));
        EXPECT_EQ(Fnv(mixed), 0x0609c3f9853e7fc4ull) << std::hex << Fnv(mixed) << ", " << lanes << " lanes";
    }
    SetWaterLanes(machine);

    // Presets 3 and 4 change water and pigment as they go and still repeat.
    for (int preset : {2, 3}) {
        engine.Setting = WaterPreset(preset);
        TBitmap32 a = src, b = src;
        TNoiseRandom s1(5), s2(5);
        ASSERT_TRUE(engine.RunClick(a, 4, s1));
        ASSERT_TRUE(engine.RunClick(b, 4, s2));
        EXPECT_EQ(a, b);
        EXPECT_NE(a, src);
    }
}

TEST(Watercolor, PicturesUnderTwoPixelsAreRefusedUnchanged)
{
    for (const auto& [w, h] : std::array<std::pair<int, int>, 4>{{{0, 0}, {1, 1}, {1, 8}, {8, 1}}}) {
        const TBitmap32 src = Drawn(w, h, 3);
        TBitmap32 bmp = src;
        TMainWater engine;
        TNoiseRandom rng(1);
        const TEffectResult r = engine.RunClick(bmp, 2, rng);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.Error, QStringLiteral("Изображение не загружено"));
        EXPECT_EQ(bmp, src);
        EXPECT_TRUE(engine.LastTimeText.isEmpty());
    }
}

TEST(Watercolor, ProgressStepsOncePerIterationAndTheFinalSweeps)
{
    TBitmap32 bmp = Drawn(20, 20, 1);
    std::vector<int> steps;
    int done = 0;
    TEffectProgress progress{[&](int pos, int max) { steps.push_back(pos * 100 + max); }, [&] { ++done; }};
    TMainWater engine;
    TNoiseRandom rng(1);
    ASSERT_TRUE(engine.RunClick(bmp, 3, rng, progress));
    EXPECT_EQ(steps.front(), 5);
    EXPECT_EQ(steps.back(), 505);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(engine.GridBytes(100, 10), 9000u);
}
