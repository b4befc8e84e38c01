// Histogram, lookup tables, levels and curves maths.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "automation/MacroOperationTable.h"
#include "corrections/CorrectionOperations.h"
#include "corrections/curves/CurvesOps.h"
#include "corrections/levels/GimpColorBar.h"
#include "corrections/levels/GimpHistogram.h"
#include "corrections/levels/GimpLut.h"
#include "corrections/levels/LevelsOps.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Grey pixels in the given numbers: level -> count, laid out row by row.
TBitmap32 GreyPicture(int width, const std::vector<std::pair<int, int>>& levels)
{
    int total = 0;
    for (const auto& l : levels)
        total += l.second;
    TBitmap32 b(width, total / width);
    int i = 0;
    for (const auto& [level, count] : levels)
        for (int k = 0; k < count; ++k, ++i)
            b.Bits()[i] = Color32(uint8_t(level), uint8_t(level), uint8_t(level));
    return b;
}

TBitmap32 NoisePicture(int w, int h, uint32_t seed = 7)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (size_t i = 0; i < b.PixelCount(); ++i)
        b.Bits()[i] = rng();
    return b;
}

// Grey pictures whose neighbouring pixels (0-1, 2-3, ...) differ by chosen
// steps: rows of steps -64 and 63 only (the furthest counted as a pair),
// rows of any step in -64..63, and rows with a few larger steps (64 or -65,
// counted level by level) among them, in random runs of rows.
TBitmap32 GreyStepPicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        const int kind = int(rng() % 3);
        const int odd = int(rng() % std::max(1, w / 2));
        for (int x = 0; x + 1 < w; x += 2) {
            int step = kind == 0 ? (rng() % 2 ? -64 : 63) : int(rng() % 128) - 64;
            if (kind == 2 && (x / 2 == odd || rng() % 5 == 0))
                step = rng() % 2 ? 64 : -65;
            const int first = std::max(0, -step) + int(rng() % uint32_t(256 - std::abs(step)));
            const auto grey = [](int v) { return Color32(uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v * 7)); };
            b.SetPixel(x, y, grey(first));
            b.SetPixel(x + 1, y, grey(std::clamp(first + step, 0, 255)));
        }
        if (w % 2)
            b.SetPixel(w - 1, y, Color32(uint8_t(y), 3, 200));
    }
    return b;
}

struct ThreadCount {
    explicit ThreadCount(int n) { qv::SetParallelThreadCount(n); }
    ~ThreadCount() { qv::SetParallelThreadCount(0); }
};

// ---- Histogram ----------------------------------------------------------------------------

TEST(GimpHistogram, CountsMatchHandCountsAndSumChannel)
{
    TBitmap32 b(10, 10);
    for (int i = 0; i < 100; ++i)
        b.Bits()[i] = i < 60 ? Color32(10, 20, 30) : (i < 90 ? Color32(255, 0, 0, 7) : Color32(0, 0, 255));
    TGimpHistogram32 h;
    h.gimp_histogram_calculate(b);
    EXPECT_EQ(h.NChannels(), 4);
    EXPECT_EQ(h.PixelSum(), 100);
    EXPECT_EQ(h.gimp_histogram_get_value(1, 10), 60);
    EXPECT_EQ(h.gimp_histogram_get_value(1, 255), 30);
    EXPECT_EQ(h.gimp_histogram_get_value(1, 0), 10);
    EXPECT_EQ(h.gimp_histogram_get_value(3, 255), 10);
    // Weighted luminance: (306*10 + 601*20 + 117*30 + 512) >> 10 = 18, pure red 76, pure blue 29.
    EXPECT_EQ(h.gimp_histogram_get_value(0, 18), 60);
    EXPECT_EQ(h.gimp_histogram_get_value(0, 76), 30);
    EXPECT_EQ(h.gimp_histogram_get_value(0, 29), 10);
    EXPECT_EQ(h.gimp_histogram_get_count(0, 0, 255), 100);
    EXPECT_EQ(h.gimp_histogram_get_count(5, 0, 255), 300);
    EXPECT_EQ(h.gimp_histogram_get_count(5, 0, 0), 10 + 40 + 30);  // red, green and blue at 0
    EXPECT_EQ(h.gimp_histogram_get_count(1, -40, 10), 70);         // clamped start
    EXPECT_EQ(h.gimp_histogram_get_count(1, 200, 100), 0);
    EXPECT_EQ(h.gimp_histogram_get_count(4, 0, 255), 0);
    TGimpHistogram32 empty;
    EXPECT_EQ(empty.gimp_histogram_get_count(0, 0, 255), 0);
}

// Every channel of b, read in each order, against a plain per-pixel count.
void ExpectPlainCounts(const TBitmap32& b, const std::vector<std::vector<int>>& orders)
{
    const int w = b.Width(), h = b.Height();
    std::array<std::array<double, 256>, 4> plain{};
    for (size_t i = 0; i < b.PixelCount(); ++i) {
        const TColor32 c = b.ConstBits()[i];
        const uint32_t r = RedComponent(c), g = GreenComponent(c), bl = BlueComponent(c);
        plain[0][(306 * r + 601 * g + 117 * bl + 512) >> 10] += 1;
        plain[1][r] += 1;
        plain[2][g] += 1;
        plain[3][bl] += 1;
    }
    for (const std::vector<int>& order : orders) {
        TGimpHistogram32 hist;
        hist.gimp_histogram_calculate(b);
        for (int ch : order) {
            for (int i = 0; i < 256; ++i) {
                const double expected = ch == 5 ? plain[1][size_t(i)] + plain[2][size_t(i)] + plain[3][size_t(i)]
                                                : plain[size_t(ch)][size_t(i)];
                ASSERT_EQ(hist.gimp_histogram_get_value(ch, i), expected)
                    << w << "x" << h << " channel " << ch << " level " << i << " vector " << HistogramUsesAvx2();
            }
            EXPECT_EQ(hist.gimp_histogram_get_count(ch, 0, 255), double(b.PixelCount()) * (ch == 5 ? 3 : 1));
        }
    }
}

// Pictures of odd sizes in random colours (random alpha too) and grey
// pictures of near and far neighbours, each channel read first, last or
// through the sum channel: every count equals a plain per-pixel count.
TEST(GimpHistogram, CountsEqualAPlainPerPixelCountInAnyReadingOrder)
{
    const std::vector<std::pair<int, int>> sizes = {{1, 1}, {7, 3}, {1, 23}, {31, 17}, {33, 40}, {257, 2}, {613, 5}};
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {5, 0}, {2, 5, 1}, {1, 3}};
    std::vector<TBitmap32> pictures;
    uint32_t seed = 1;
    for (const auto& [w, h] : sizes) {
        pictures.push_back(NoisePicture(w, h, seed++));
        pictures.push_back(GreyStepPicture(w, h, seed++));
    }
    pictures.push_back(GreyStepPicture(1000, 90, seed++));
    const bool avx2 = HistogramUsesAvx2();
    for (const bool vector : {true, false}) {
        SetHistogramAvx2(vector && avx2);  // the plain path on every machine
        for (const TBitmap32& b : pictures)
            ExpectPlainCounts(b, orders);
    }
    SetHistogramAvx2(avx2);
}

TEST(GimpHistogram, LettingGoOfThePictureKeepsTheShownChannel)
{
    TBitmap32 b = NoisePicture(45, 13, 3);
    TGimpHistogram32 all;
    all.gimp_histogram_calculate(b);
    const double red = all.gimp_histogram_get_value(1, 100);
    all.ReleasePicture();
    TGimpHistogram32 h;
    h.gimp_histogram_calculate(b, 1);
    EXPECT_TRUE(b.IsShared());
    h.ReleasePicture();
    EXPECT_FALSE(b.IsShared());
    EXPECT_FALSE(h.HoldsPicture());
    EXPECT_EQ(h.gimp_histogram_get_value(1, 100), red);
    EXPECT_EQ(h.gimp_histogram_get_count(1, 0, 255), 45 * 13);
    EXPECT_EQ(h.gimp_histogram_get_count(0, 0, 255), 0);
    EXPECT_EQ(h.ReferenceMaximum(2), 0);
    h.gimp_histogram_view_expose(3);
    EXPECT_EQ(h.prty_HistogramMap().Pixel(128, 255), clWhite32);
}

TEST(GimpHistogram, ReferenceMaximumAndColumns)
{
    // 1000 pixels: 5 % is 50, so the 900 and 40-pixel levels scale to 40.
    const TBitmap32 b = GreyPicture(100, {{100, 900}, {200, 40}, {150, 20}, {50, 40}});
    TGimpHistogram32 h;
    h.prty_LineColor = 0;  // drawn as black
    h.gimp_histogram_calculate(b);
    EXPECT_EQ(h.ReferenceMaximum(0), 40);
    h.gimp_histogram_view_expose(0);
    const TBitmap32& map = h.prty_HistogramMap();
    EXPECT_EQ(map.Pixel(200, 0), clBlack32);    // exactly the reference: full height
    EXPECT_EQ(map.Pixel(100, 0), clBlack32);    // taller spikes run off the top
    EXPECT_EQ(map.Pixel(150, 127), clBlack32);  // 20/40 of 255 rows = 128 rows
    EXPECT_EQ(map.Pixel(150, 126), clWhite32);
    EXPECT_EQ(map.Pixel(0, 255), clWhite32);  // no pixels at 0
}

TEST(GimpHistogram, OneColourAndOnePixelPictures)
{
    for (const TBitmap32& b : {GreyPicture(1, {{77, 1}}), GreyPicture(8, {{77, 64}})}) {
        TGimpHistogram32 h;
        h.gimp_histogram_calculate(b);
        EXPECT_EQ(h.gimp_histogram_get_value(0, 77), double(b.PixelCount()));
        EXPECT_EQ(h.ReferenceMaximum(0), double(b.PixelCount()));
        h.gimp_histogram_view_expose(0);
        EXPECT_NE(h.prty_HistogramMap().Pixel(77, 0), clWhite32);
        TLevels levels;
        levels.levels_stretch(&h, true);
        TBitmap32 mapped = b;
        ApplyLevels(mapped, levels);
        EXPECT_EQ(mapped.Pixel(0, 0), b.Pixel(0, 0));
    }
}

// One level everywhere sends every pixel (or pixel pair) of a band to the
// same counter on one thread; black and white are the pairs at the corners
// of the pair table.
TEST(GimpHistogram, AFlatPictureCountsEveryPixelOnOneThread)
{
    ThreadCount one(1);
    const bool avx2 = HistogramUsesAvx2();
    for (const int level : {77, 0, 255}) {
        const TBitmap32 b = GreyPicture(4099, {{level, 4099 * 301}});
        for (const bool vector : {true, false}) {
            SetHistogramAvx2(vector && avx2);
            TGimpHistogram32 h;
            h.gimp_histogram_calculate(b);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(h.gimp_histogram_get_value(c, level), 4099.0 * 301)
                    << "level " << level << " channel " << c << " vector " << vector;
        }
    }
    SetHistogramAvx2(avx2);
}

// A grainy photo on one thread: a smooth scene under independent grain in
// each colour (neighbours about 7 levels apart, the odd pair far apart), so
// the pairs of long rows spread over many counters, near the pair table's
// diagonal and far from it, and a row's end is counted on its own.
TEST(GimpHistogram, AGrainyPhotoCountsAsAPlainCountOnOneThread)
{
    ThreadCount one(1);
    std::mt19937 rng(5);
    std::normal_distribution<double> grain(0.0, 6.0);
    TBitmap32 b(6001, 31);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const double scene = 128 + 100 * std::sin(x / 900.0) * std::cos(y / 7.0);
            const auto level = [&](double tint) { return uint8_t(std::clamp(scene * tint + grain(rng), 0.0, 255.0)); };
            b.SetPixel(x, y, Color32(level(1.1), level(0.95), level(0.8), uint8_t(x)));
        }
    const bool avx2 = HistogramUsesAvx2();
    for (const bool vector : {true, false}) {
        SetHistogramAvx2(vector && avx2);
        ExpectPlainCounts(b, {{0, 1, 2, 3}});
    }
    SetHistogramAvx2(avx2);
}

TEST(GimpHistogram, SameCountsOnAnyNumberOfThreads)
{
    const TBitmap32 b = NoisePicture(301, 777);
    // Channels are counted when first read: read them all on each thread count.
    const auto counts = [&b](int threads) {
        ThreadCount t(threads);
        TGimpHistogram32 h;
        h.gimp_histogram_calculate(b);
        std::vector<double> all;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 256; ++i)
                all.push_back(h.gimp_histogram_get_value(c, i));
        return all;
    };
    const std::vector<double> one = counts(1);
    EXPECT_EQ(counts(8), one);
    EXPECT_EQ(std::accumulate(one.begin(), one.begin() + 256, 0.0), 301.0 * 777);
}

// ---- Lookup tables and colour bars ------------------------------------------------------------

TEST(GimpLut, MapsColoursKeepsAlphaAndSizesTheDestination)
{
    TGimpLut lut;
    lut.Setup(3);
    for (int i = 0; i < 256; ++i) {
        lut.luts[0][size_t(i)] = uint8_t(255 - i);
        lut.luts[1][size_t(i)] = uint8_t(i / 2);
        lut.luts[2][size_t(i)] = 9;
    }
    TBitmap32 src(3, 2);
    src.Clear(Color32(10, 100, 200, 33));
    TBitmap32 dst;
    map_through_lut(lut, src, dst);
    ASSERT_EQ(dst.Width(), 3);
    ASSERT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.Pixel(2, 1), Color32(245, 50, 9, 33));
    map_through_lut(lut, src, src);  // in place
    EXPECT_EQ(src, dst);
    // Every pixel (the unrolled body and its tail, one row and many, a small
    // picture and one large enough for the large-picture path, any alpha)
    // against the plain lookup, into a new bitmap and in place, with the
    // byte permutes where the processor has them and without.
    struct Size {
        int w, h;
    };
    const bool permutes = MapChannelsBytePermutes();
    for (const bool usePermutes : {true, false}) {
        SetMapChannelsBytePermutes(usePermutes);
        for (const Size size : {Size{37, 5}, Size{1, 1}, Size{3, 1}, Size{15, 1}, Size{16, 1}, Size{17, 3},
                                Size{1031, 1}, Size{1, 9}, Size{1031, 1023}}) {
            const TBitmap32 noise = NoisePicture(size.w, size.h, 11);
            TBitmap32 mapped, inPlace = noise;
            map_through_lut(lut, noise, mapped);
            map_through_lut(lut, inPlace, inPlace);
            ASSERT_EQ(mapped, inPlace) << size.w << "x" << size.h << " permutes " << usePermutes;
            for (int y = 0; y < noise.Height(); ++y)
                for (int x = 0; x < noise.Width(); ++x) {
                    const TColor32 c = noise.Pixel(x, y);
                    const TColor32 expected = (c & 0xFF000000u) | TColor32(lut.luts[0][(c >> 16) & 0xFF]) << 16 |
                                              TColor32(lut.luts[1][(c >> 8) & 0xFF]) << 8 | lut.luts[2][c & 0xFF];
                    ASSERT_EQ(mapped.Pixel(x, y), expected)
                        << size.w << "x" << size.h << " at " << x << "," << y << " permutes " << usePermutes;
                }
        }
    }
    SetMapChannelsBytePermutes(permutes);
}

// Into a picture of the same size that shares its memory with another (a
// history point) and was known to be opaque: the other keeps its pixels,
// and the result's transparency is seen, so a commit still makes it opaque.
TEST(GimpLut, LookupIntoASharedOpaquePictureLeavesTheOtherAndSeesTransparency)
{
    TGimpLut lut;
    lut.Setup(3);
    for (int i = 0; i < 256; ++i)
        for (auto& table : lut.luts)
            table[size_t(i)] = uint8_t(255 - i);
    TBitmap32 point(40, 30);
    point.Clear(Color32(1, 2, 3));
    ASSERT_TRUE(IsOpaque(point));
    const TBitmap32 pointBefore = [&] { TBitmap32 c = point; c.MakeUnique(); return c; }();
    TBitmap32 shown = point;  // shares the point's memory, known to be opaque
    TBitmap32 translucent(40, 30);
    translucent.Clear(Color32(10, 20, 30, 33));
    map_through_lut(lut, translucent, shown);
    EXPECT_EQ(point, pointBefore);
    EXPECT_EQ(shown.Pixel(39, 29), Color32(245, 235, 225, 33));
    EXPECT_FALSE(IsOpaque(shown));
    MakeOpaque(shown);
    EXPECT_EQ(shown.Pixel(0, 0), Color32(245, 235, 225));
    // From an opaque picture the result is opaque as well.
    map_through_lut(lut, pointBefore, shown);
    EXPECT_TRUE(IsOpaque(shown));
    EXPECT_EQ(shown.Pixel(5, 5), Color32(254, 253, 252));
}

TEST(GimpLut, SamePixelsOnAnyNumberOfThreads)
{
    TLevels l;
    l.low_input[1] = 30;
    l.gamma[0] = 1.7;
    // A small picture and one past a million pixels (the large-picture
    // path), with the byte permutes where the processor has them and without:
    // the bands (whole rows) start at any alignment.
    const bool permutes = MapChannelsBytePermutes();
    for (const bool usePermutes : {true, false}) {
        SetMapChannelsBytePermutes(usePermutes);
        for (const auto& [w, h] : {std::pair{513, 611}, std::pair{1201, 877}}) {
            const TBitmap32 src = NoisePicture(w, h, 3);
            TBitmap32 one = src, many = src;
            {
                ThreadCount t(1);
                ApplyLevels(one, l);
            }
            {
                ThreadCount t(8);
                ApplyLevels(many, l);
            }
            EXPECT_EQ(one, many) << w << "x" << h << " permutes " << usePermutes;
        }
    }
    SetMapChannelsBytePermutes(permutes);
}

TEST(GimpColorBar, RampsAndTheHalfRedraw)
{
    TGimpColorBar32 bar;
    bar.set_channel(2);
    TBitmap32 strip(512, 12);
    strip.Clear(Color32(0, 0, 0, 80));
    bar.gimp_color_bar_expose(strip);
    EXPECT_EQ(strip.Pixel(511, 11), Color32(0, 255, 0, 80));
    EXPECT_EQ(strip.Pixel(2, 0), Color32(0, 1, 0, 80));  // x * 256 / W
    // Later horizontal drawings renew only the upper half.
    bar.set_channel(0);
    bar.gimp_color_bar_expose(strip);
    EXPECT_EQ(strip.Pixel(511, 5), Color32(255, 255, 255, 80));
    EXPECT_EQ(strip.Pixel(511, 6), Color32(0, 255, 0, 80));
    TBitmap32 vertical(12, 256);
    bar.prty_orientation = 1;
    bar.gimp_color_bar_expose(vertical);
    EXPECT_EQ(vertical.Pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(vertical.Pixel(0, 255) & 0xFFFFFF, 0u);
}

// ---- Levels -------------------------------------------------------------------------------------

TEST(Levels, GammaUpDownPositions)
{
    EXPECT_DOUBLE_EQ(GammaFromPosition(1), 0.1);
    EXPECT_DOUBLE_EQ(GammaFromPosition(10), 1.0);
    EXPECT_DOUBLE_EQ(GammaFromPosition(100), 10.0);
    for (int p = 1; p <= 100; ++p)
        EXPECT_EQ(GammaPosition(GammaFromPosition(p)), p);
    EXPECT_DOUBLE_EQ(SnapGamma(1.27), 1.3);
    EXPECT_EQ(GammaPosition(50.0), 100);
}

TEST(Levels, TablesOfTypicalSettings)
{
    struct Case {
        const char* what;
        void (*set)(TLevels&);
        int in;
        int out;  // red table entry
    };
    const Case cases[] = {
        {"black input darkens", [](TLevels& l) { l.low_input[0] = 100; }, 100, 0},
        {"black input darkens midtones", [](TLevels& l) { l.low_input[0] = 100; }, 178, 128},
        {"white input brightens", [](TLevels& l) { l.high_input[1] = 128; }, 128, 255},
        {"equal inputs: at or below the point is black", [](TLevels& l) { l.low_input[1] = l.high_input[1] = 90; },
         90, 0},
        {"equal inputs: above the point is white", [](TLevels& l) { l.low_input[1] = l.high_input[1] = 90; }, 91,
         255},
        {"inverted output", [](TLevels& l) { l.low_output[0] = 255, l.high_output[0] = 0; }, 0, 255},
        {"inverted output, white end", [](TLevels& l) { l.low_output[0] = 255, l.high_output[0] = 0; }, 255, 0},
        {"gamma above 1 lightens", [](TLevels& l) { l.gamma[0] = 2; }, 64, 128},
        {"colour channel then value", [](TLevels& l) { l.high_input[1] = 127, l.low_output[0] = 100; }, 255, 255},
        {"black input above white inverts", [](TLevels& l) { l.low_input[0] = 255, l.high_input[0] = 0; }, 0, 255},
    };
    for (const Case& c : cases) {
        TLevels l;
        c.set(l);
        EXPECT_EQ(LevelsLut(l).luts[0][size_t(c.in)], c.out) << c.what;
    }
}

TEST(Levels, OnlyTheEditedChannelsTableChanges)
{
    TLevels l;
    l.low_input[3] = 200;
    const TGimpLut lut = LevelsLut(l);
    const TGimpLut neutral = LevelsLut(TLevels());
    EXPECT_EQ(lut.luts[0], neutral.luts[0]);
    EXPECT_EQ(lut.luts[1], neutral.luts[1]);
    EXPECT_EQ(lut.luts[2][150], 0);
    // Neutral levels and curves leave every level as it is.
    const TGimpLut identity = CurvesLut(TCurves());
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(neutral.luts[size_t(c)][size_t(i)], i);
            ASSERT_EQ(identity.luts[size_t(c)][size_t(i)], i);
        }
}

TEST(Levels, AutomaticLevelsCutAboutSixPerThousandAtEachEnd)
{
    std::vector<std::pair<int, int>> ramp;
    for (int i = 0; i < 256; ++i)
        ramp.push_back({i, 10});
    TGimpHistogram32 h;
    h.gimp_histogram_calculate(GreyPicture(256, ramp));
    TLevels l;
    l.gamma[0] = 3;
    l.levels_stretch(&h, true);
    EXPECT_EQ(l.gamma[0], 1.0);  // value channel reset
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(l.low_input[k], 2);
        EXPECT_EQ(l.high_input[k], 253);
    }
    // All black: nothing to stretch, the channel stays neutral.
    TGimpHistogram32 black;
    black.gimp_histogram_calculate(GreyPicture(4, {{0, 16}}));
    l.levels_stretch(&black, true);
    EXPECT_EQ(l.low_input[1], 0);
    EXPECT_EQ(l.high_input[1], 255);
    l.levels_stretch(nullptr, true);  // no histogram: nothing happens
}

TEST(Levels, MarkersAndDragging)
{
    TLevels l;
    const int width = 320;
    TLevelsMarkers m = LevelsMarkerPositions(l, 0, width);
    EXPECT_EQ(m[0], 3);
    EXPECT_EQ(m[2], 3 + 313);  // round(314 * 255 / 256)
    EXPECT_EQ(m[1], (m[0] + m[2] + 1) / 2);
    EXPECT_EQ(NearestLevelsMarker(m, 100, 0, 2), 1);
    EXPECT_EQ(NearestLevelsMarker(m, 10, 0, 2), 0);

    DragLevelsMarker(l, 0, 1, m[2], width);
    EXPECT_DOUBLE_EQ(l.gamma[0], 0.1);
    DragLevelsMarker(l, 0, 1, m[0], width);
    EXPECT_DOUBLE_EQ(l.gamma[0], 10.0);
    // A gamma the marker gives is one the up-down can store.
    DragLevelsMarker(l, 0, 1, m[0] + 97, width);
    EXPECT_DOUBLE_EQ(l.gamma[0], SnapGamma(l.gamma[0]));

    DragLevelsMarker(l, 1, 0, 3 + 157, width);  // the black point to half way
    EXPECT_EQ(l.low_input[1], 128);
    DragLevelsMarker(l, 1, 2, 0, width);  // white cannot pass black
    EXPECT_EQ(l.high_input[1], 128);
    const double gamma = l.gamma[1] = 2.5;
    DragLevelsMarker(l, 1, 1, 150, width);  // black and white coincide
    EXPECT_EQ(l.gamma[1], gamma);
    DragLevelsMarker(l, 2, 3, 1000, width);
    DragLevelsMarker(l, 2, 4, -50, width);
    EXPECT_EQ(l.low_output[2], 255);
    EXPECT_EQ(l.high_output[2], 0);
}

TEST(Levels, MacroPositionsRoundTripAndClamp)
{
    TLevels l;
    l.low_input[2] = 17;
    l.gamma[2] = 2.3;
    l.high_output[3] = 99;
    const TLevelsPositions p = LevelsPositions(l);
    EXPECT_EQ(p[2].gamma, 23);
    const TLevels back = LevelsFromPositions(p);
    EXPECT_EQ(LevelsLut(back).luts, LevelsLut(l).luts);

    TLevelsPositions wild;
    wild[0] = {-4, 128, 999, 300, -1};
    const TLevels clamped = LevelsFromPositions(wild);
    EXPECT_EQ(clamped.low_input[0], 0);
    EXPECT_DOUBLE_EQ(clamped.gamma[0], 10.0);
    EXPECT_EQ(clamped.high_input[0], 255);
    EXPECT_EQ(clamped.low_output[0], 255);
    EXPECT_EQ(clamped.high_output[0], 0);
}

TEST(Levels, MacroLineHoldsFiveUpDownsPerChannelInChannelOrder)
{
    TLevelsPositions p;
    for (int c = 0; c < 4; ++c)
        p[size_t(c)] = {c, 10 + c, 250 + c, 2 * c, 200 + c};
    const QString line = WriteOperationValues(TMacroOperationId::Levels, LevelsValues(p));
    EXPECT_TRUE(line.startsWith(QStringLiteral("0/|\\10/|\\250/|\\0/|\\200/|\\1/|\\11/|\\251/|\\2/|\\201/|\\")))
        << line.toStdString();
    const TLevelsPositions back =
        LevelsPositionsFromValues(ReadOperationValues(TMacroOperationId::Levels, SplitMacroParams(line)));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(back[size_t(c)].lowInput, c);
        EXPECT_EQ(back[size_t(c)].gamma, 10 + c);
        EXPECT_EQ(back[size_t(c)].highOutput, 200 + c);
    }
    // A short line: the missing pieces take the table's defaults.
    const TLevelsPositions cut = LevelsPositionsFromValues(
        ReadOperationValues(TMacroOperationId::Levels, SplitMacroParams(line).mid(0, 7)));
    EXPECT_EQ(cut[1].gamma, 11);
    EXPECT_EQ(cut[1].highInput, 0);
    EXPECT_EQ(cut[3].lowInput, 255);
}

TEST(CorrectionRegistry, LevelsAndCurvesAreDeclaredFromTheirFolders)
{
    ASSERT_NE(FindCorrectionOperation(TMacroOperationId::Levels), nullptr);
    ASSERT_NE(FindCorrectionOperation(TMacroOperationId::Curves), nullptr);
    EXPECT_NE(FindCorrectionOperation(TMacroOperationId::Balance), nullptr);
    const auto& ops = CorrectionOperations();
    EXPECT_TRUE(std::is_sorted(ops.begin(), ops.end(), [](const auto& a, const auto& b) { return a.id < b.id; }));
}

// ---- Curves -------------------------------------------------------------------------------------

TEST(Curves, TwoEndPointsGiveTheIdentity)
{
    TCurves c;
    for (int ch = 0; ch < 5; ++ch) {
        for (int i = 0; i < 256; ++i)
            c.curve[ch][i] = 0;
        c.curves_recalculate(ch);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(c.curve[ch][i], i) << ch;
    }
}

TEST(Curves, SmoothSplinePassesThroughItsPointsAndIsFlatOutside)
{
    TCurves c;
    c.points[1][0][0] = 20, c.points[1][0][1] = 40;
    c.points[1][4][0] = 64, c.points[1][4][1] = 100;
    c.points[1][12][0] = 192, c.points[1][12][1] = 220;
    c.points[1][16][0] = 230, c.points[1][16][1] = 240;
    c.curves_recalculate(1);
    EXPECT_EQ(c.curve[1][20], 40);
    EXPECT_EQ(c.curve[1][64], 100);
    EXPECT_EQ(c.curve[1][192], 220);
    EXPECT_EQ(c.curve[1][230], 240);
    EXPECT_EQ(c.curve[1][0], 40);
    EXPECT_EQ(c.curve[1][255], 240);
    for (int i = 21; i <= 230; ++i)
        EXPECT_GE(c.curve[1][i] + 2, c.curve[1][i - 1]) << i;  // rising points, a rising curve
    EXPECT_GT(c.curve[1][128], 100);
    EXPECT_LT(c.curve[1][128], 220);
}

TEST(Curves, ValueCurveAppliesAfterEachColourCurve)
{
    TCurves c;
    for (int i = 0; i < 256; ++i) {
        c.curve[0][i] = 128;
        c.curve[1][i] = uint8_t(255 - i);
        c.curve[3][i] = uint8_t(i / 3);
    }
    TBitmap32 picture = NoisePicture(40, 30);
    ApplyCurves(picture, c);
    for (size_t i = 0; i < picture.PixelCount(); ++i)
        ASSERT_EQ(picture.Bits()[i] & 0xFFFFFF, 0x808080u);
    TCurves red;
    for (int i = 0; i < 256; ++i)
        red.curve[1][i] = uint8_t(255 - i);
    EXPECT_EQ(CurvesLut(red).luts[0][0], 255);
    EXPECT_EQ(CurvesLut(red).luts[0][255], 0);
}

TEST(Curves, FreeToSmoothTakesNinePoints)
{
    TCurvesEditor e;
    e.SetChannel(2);
    e.SetCurveType(TCurves::kFree);
    for (int i = 0; i < 256; ++i)
        e.curves.curve[2][i] = uint8_t(i / 2);
    e.curves.points[2][5][0] = 77, e.curves.points[2][5][1] = 5;  // an odd slot stays
    e.SetCurveType(TCurves::kSmooth);
    EXPECT_EQ(e.curves.curve_type[2], TCurves::kSmooth);
    for (int i = 0; i <= 8; ++i) {
        const int x = std::min(32 * i, 255);
        EXPECT_EQ(e.curves.points[2][2 * i][0], x);
        EXPECT_EQ(e.curves.points[2][2 * i][1], x / 2);
    }
    EXPECT_EQ(e.curves.points[2][5][0], 77);
    EXPECT_EQ(e.curves.curve[2][77], 5);
    // Another channel takes the dialog's type as it stands, without conversion.
    e.SetCurveType(TCurves::kFree);
    e.SetChannel(1);
    EXPECT_EQ(e.curves.curve_type[1], TCurves::kFree);
}

// The curve editor is the windowless model behind the graph: its mouse calls
// take graph coordinates, so these test the editing rules, not a window.
TEST(Curves, DraggingASmoothPointPastItsNeighbourRemovesIt)
{
    TCurvesEditor e;
    e.MouseDown(128, 255 - 160);  // a new point at slot 8
    EXPECT_EQ(e.curves.points[0][8][0], 128);
    EXPECT_EQ(e.curves.curve[0][128], 160);
    e.MouseDrag(255, 0);  // onto the white end: gone
    for (int s = 1; s < 16; ++s)
        EXPECT_EQ(e.curves.points[0][s][0], -1);
    EXPECT_EQ(e.curves.curve[0][128], 128);
    e.MouseDrag(100, 255 - 50);  // back between the ends
    EXPECT_EQ(e.curves.points[0][(100 + 8) / 16][0], 100);
    EXPECT_EQ(e.curves.curve[0][100], 50);
    e.MouseUp();
    EXPECT_FALSE(e.Grabbing());
    EXPECT_EQ(e.ClosestSlot(104), 6);
    EXPECT_EQ(e.ClosestSlot(150), (150 + 8) / 16);
    EXPECT_TRUE(e.WouldAddPoint(150));
    EXPECT_FALSE(e.WouldAddPoint(3));
}

TEST(Curves, FreeStrokesFillBetweenSamplesInBothDirections)
{
    TCurvesEditor forward, backward;
    for (TCurvesEditor* e : {&forward, &backward})
        e->SetCurveType(TCurves::kFree);
    forward.MouseDown(10, 255 - 20);
    forward.MouseDrag(50, 255 - 100);
    backward.MouseDown(50, 255 - 100);
    backward.MouseDrag(10, 255 - 20);
    for (int i = 10; i <= 50; ++i)
        EXPECT_EQ(forward.curves.curve[0][i], backward.curves.curve[0][i]) << i;
    EXPECT_EQ(forward.curves.curve[0][30], 60);
}

TEST(Curves, MacroValuesRoundTripAndDamagedLinesAreSafe)
{
    TCurves c;
    c.curve_type[3] = 1;
    c.points[2][7][0] = 111, c.points[2][7][1] = 12;
    c.curve[4][9] = 250;
    const std::vector<int> values = CurvesToValues(c);
    ASSERT_EQ(int(values.size()), kCurvesMacroValues);
    QStringList pieces;
    for (int v : values)
        pieces << QString::number(v);
    EXPECT_TRUE(CurvesFromPieces(pieces) == c);
    const QString line = WriteOperationValues(TMacroOperationId::Curves, CurvesOperationValues(c));
    EXPECT_EQ(SplitMacroParams(line), pieces);

    pieces[0] = QStringLiteral("x");
    pieces[5 + 2 * 17 * 2 + 7 * 2] = QStringLiteral("999");
    pieces[5 + 170 + 3] = QStringLiteral("-40");
    pieces[5 + 170 + 4] = QStringLiteral("abc");
    const TCurves damaged = CurvesFromPieces(pieces);
    EXPECT_EQ(damaged.curve_type[0], 0);
    EXPECT_EQ(damaged.points[2][7][0], 255);
    EXPECT_EQ(damaged.curve[0][3], 0);
    EXPECT_EQ(damaged.curve[0][4], 0);

    const TCurves shortLine = CurvesFromPieces(pieces.mid(0, 200));
    EXPECT_EQ(shortLine.curve[0][100], 0);
    EXPECT_EQ(shortLine.curve[4][255], 0);
    TBitmap32 picture = NoisePicture(8, 8);
    ApplyCurves(picture, shortLine);  // all tables 0: black, no crash
    EXPECT_EQ(picture.Pixel(3, 3) & 0xFFFFFF, 0u);
}

}  // namespace
