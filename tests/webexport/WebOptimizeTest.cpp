// The size search, the size cache, the pass and the size arithmetic of
// saving for the web.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output/web/WebOptimize.h"

namespace {

// A monotone size curve: quality q gives q KB.
struct FakeSizes {
    // The qualities asked for, in order, so a test can check both the path of a search and how
    // many measures it took.
    std::vector<int> measured;
    // The size is ten times the quality, so quality 25 measures 250 KB. Tests call this through a
    // lambda that captures by reference; a copied object would record into its own list.
    int operator()(int q)
    {
        measured.push_back(q);
        return q * 10;
    }
};

// The key is the same for each target, so searches for different sizes share cache entries until a
// test changes a key field.
TQualitySearch Target(int kb)
{
    TQualitySearch s;
    s.Manual = false;
    s.TargetKb = kb;
    s.Key = {100, 50, 10, 0, 0, TSharp::shNone};
    return s;
}

TEST(WebQualitySearch, TinyTargetWalksDownTheEightHalvingSteps)
{
    TSizedElManager cache;
    FakeSizes fake;
    const auto r = GetQualityOptimizeHalf(Target(1), cache, [&](int q) { return fake(q); });
    EXPECT_EQ(r.Quality, 1);
    // Each step halves and rounds up: 25 gives 13, 13 gives 7, 7 gives 4. Even quality 1 measures
    // 10 KB, above the 1 KB target, so the search stops at the lowest quality with the target
    // unmet.
    EXPECT_EQ(fake.measured, (std::vector<int>{100, 50, 25, 13, 7, 4, 2, 1}));
    EXPECT_EQ(r.LastSizeKb, 10);

    // The same search again measures nothing.
    fake.measured.clear();
    const auto again = GetQualityOptimizeHalf(Target(1), cache, [&](int q) { return fake(q); });
    EXPECT_EQ(again.Quality, 1);
    EXPECT_TRUE(fake.measured.empty());
}

TEST(WebQualitySearch, CachedSizeAnswersAtOnceAndOtherKeysDoNot)
{
    TSizedElManager cache;
    FakeSizes fake;
    GetQualityOptimizeHalf(Target(1), cache, [&](int q) { return fake(q); });
    fake.measured.clear();
    // 250 KB was measured at quality 25.
    EXPECT_EQ(GetQualityOptimizeHalf(Target(250), cache, [&](int q) { return fake(q); }).Quality, 25);
    EXPECT_TRUE(fake.measured.empty());

    TQualitySearch other = Target(250);
    // Sharpening is part of the key because it changes the encoded size. With another value no
    // stored size matches, and the search starts from 100 again.
    other.Key.Sharp = TSharp::shHigh;
    GetQualityOptimizeHalf(other, cache, [&](int q) { return fake(q); });
    EXPECT_EQ(fake.measured.front(), 100);
}

TEST(WebQualitySearch, QualitiesStayWithinOneToHundred)
{
    for (int target : {1, 9, 333, 555, 999, 1000, 5000}) {
        TSizedElManager cache;
        // Prime the cache with a few sizes so both branches run.
        cache.AddMassEl(Target(target).Key, 1000, 100);
        cache.AddMassEl(Target(target).Key, 500, 50);
        FakeSizes fake;
        const auto r = GetQualityOptimizeHalf(Target(target), cache, [&](int q) { return fake(q); });
        EXPECT_GE(r.Quality, 1) << target;
        EXPECT_LE(r.Quality, 100) << target;
        for (int q : fake.measured) {
            EXPECT_GE(q, 1) << target;
            EXPECT_LE(q, 100) << target;
        }
        // Eight is the length of the full walk from 100 down to 1.
        EXPECT_LE(fake.measured.size(), 8u);
    }
    TSizedElManager cache;
    FakeSizes fake;
    // 5000 KB is more than the 1000 KB of quality 100, so the first measure already fits and the
    // search ends there.
    EXPECT_EQ(GetQualityOptimizeHalf(Target(5000), cache, [&](int q) { return fake(q); }).Quality, 100);
    EXPECT_EQ(fake.measured, std::vector<int>{100});
}

TEST(WebQualitySearch, ManualFirstPassAndFailure)
{
    TSizedElManager cache;
    TQualitySearch manual = Target(1);
    manual.Manual = true;
    manual.Quality = 37;
    int calls = 0;
    // Returns sizes that would pass as valid, so only the call count shows whether anything was
    // measured. Manual mode must return its own 37 and the first pass 80 without a single call.
    auto count = [&](int) { return ++calls; };
    EXPECT_EQ(GetQualityOptimizeHalf(manual, cache, count).Quality, 37);
    TQualitySearch first = Target(1);
    first.FirstPass = true;
    EXPECT_EQ(GetQualityOptimizeHalf(first, cache, count).Quality, 80);
    EXPECT_EQ(calls, 0);
    // A negative size stands for a failed encoding and must end the search as Failed. The calls
    // above left the cache empty, so the measure really is asked for.
    EXPECT_TRUE(GetQualityOptimizeHalf(Target(1), cache, [](int) { return -1; }).Failed);
}

TEST(WebSizeCache, FirstPairOfASizeStays)
{
    TSizedElManager cache;
    const TSizedBaseParams key{10, 10, 100, 0, 0, TSharp::shNone};
    cache.AddMassEl(key, 40, 70);
    // Two qualities can round to the same kilobytes. The second pair is dropped whole, so size 40
    // keeps answering 70 and quality 75 stays unknown.
    cache.AddMassEl(key, 40, 75);
    EXPECT_EQ(cache.GetQualityEl(key, 40), 70);
    EXPECT_EQ(cache.GetSizeEl(key, 75), -1);  // asking for it measures again
    EXPECT_EQ(cache.GetSizeEl(key, 70), 40);
    // Only the fourth field differs from the stored key, and that is enough for no match.
    EXPECT_EQ(cache.IsEquilEl({10, 10, 100, 1, 0, TSharp::shNone}), -1);
}

TEST(WebSizeText, SuffixAndKilobytes)
{
    // A smaller file shows what was saved, 30 of 100 as -70%; an equal or larger one shows its
    // share of the original. A true last argument gives 100% whatever the sizes, and an original
    // size of 0 gives no text instead of a division by zero.
    EXPECT_EQ(WebSizeSuffix(30, 100, false), QStringLiteral("(-70%)"));
    EXPECT_EQ(WebSizeSuffix(130, 100, false), QStringLiteral("(130%)"));
    EXPECT_EQ(WebSizeSuffix(100, 100, false), QStringLiteral("(100%)"));
    EXPECT_EQ(WebSizeSuffix(55, 100, true), QStringLiteral("(100%)"));
    EXPECT_TRUE(WebSizeSuffix(5, 0, false).isEmpty());
}

TEST(WebSizes, PresetsNeverEnlargeAndFollowTheOrientation)
{
    struct Case {
        TSizePreset preset;
        int w, h;
        int wantW, wantH;
    };
    // A preset limits the longer side and the other follows: for HD, 6000 x 4000 becomes 1920 wide
    // and 4000 * 1920 / 6000 = 1280 high. In the 3000 x 4000 case the height is the longer side
    // and takes the 800.
    const Case cases[] = {
        {TSizePreset::spreOptimal, 6000, 4000, 1200, 800},
        {TSizePreset::spreHD, 6000, 4000, 1920, 1280},
        {TSizePreset::spreEconomy, 3000, 4000, 600, 800},
        {TSizePreset::spreEconomy, 1000, 1000, 800, 800},
        {TSizePreset::spreHD, 640, 480, 640, 480},  // smaller than the preset: kept
        {TSizePreset::spreFull, 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        const auto s = SizesFromPreset(c.preset, c.w, c.h, c.w, c.h);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Width, c.wantW) << int(c.preset) << " " << c.w;
        EXPECT_EQ(s->Height, c.wantH) << int(c.preset) << " " << c.w;
    }
    // The user's own preset has no size to offer, so the result is empty, while the pixel value
    // falls back to the current width, 300.
    EXPECT_FALSE(SizesFromPreset(TSizePreset::spreUser, 600, 400, 300, 200));
    EXPECT_EQ(SizePresetPxValue(TSizePreset::spreUser, 600, 400, 300, 200), 300);
}

TEST(WebSizes, CouplingKeepsTheAspectAndAMinimumOfOne)
{
    // Width over height, here 1.5. A width of 1500 gives 1500 / 1.5 = 1000 high and 1500 / 6000 =
    // 25 percent.
    const double koef = 6000.0 / 4000.0;
    auto s = SizesFromWidth(1500, koef, 6000);
    EXPECT_EQ(s.Height, 1000);
    EXPECT_EQ(s.Percent, 25);
    s = SizesFromHeight(500, koef, 6000);
    EXPECT_EQ(s.Width, 750);
    EXPECT_EQ(s.Percent, 12);  // 12.5 to even
    s = SizesFromPercent(50, koef, 6000);
    EXPECT_EQ(s.Width, 3000);
    EXPECT_EQ(s.Height, 2000);
    s = SizesFromPercent(0, koef, 6000);
    EXPECT_EQ(s.Percent, 1);
    // Width 0 is raised to 1 first; the height would then be 1 / 1.5, below one pixel without the
    // lower limit.
    s = SizesFromWidth(0, koef, 6000);
    EXPECT_EQ(s.Width, 1);
    EXPECT_EQ(s.Height, 1);
}

// Red and green are smooth ramps; the x ^ y pattern in blue adds fine detail for the resize,
// sharpening and encoder to work on.
TBitmap32 Gradient(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(x * 255 / w, y * 255 / h, (x ^ y) & 255));
    return b;
}

TEST(WebPass, ResizesOnceEncodesAndShowsTheEncoding)
{
    const TBitmap32 source = Gradient(400, 300);
    TWebPassState state;
    TSizedElManager cache;
    TWebPassSettings s;
    s.PxWidth = 200;
    s.PxHeight = 150;
    s.Sharp = TSharp::shMiddle;
    s.FirstPass = true;
    s.Manual = false;
    int encodes = 0;
    const TWebEncoder base = DefaultWebEncoder();
    // Forwards to the real encoder and only counts, so the results stay genuine while the number
    // of encodings can be checked.
    const TWebEncoder counting = [&](const TBitmap32& p, int q, int sm, QByteArray& out, QString* e) {
        ++encodes;
        return base(p, q, sm, out, e);
    };
    auto r = StartWebOptimize(source, s, state, cache, counting);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Quality, 80);
    // The first pass takes quality 80 without a search, so a single encoding is enough.
    EXPECT_EQ(encodes, 1);
    EXPECT_EQ(r.Shown.Width(), 200);
    EXPECT_EQ(r.Shown.Height(), 150);
    EXPECT_EQ(r.SizeKb, int(std::nearbyint(r.Jpeg.size() / 1024.0)));

    // A size target: at most eight measures plus the final encoding, and the
    // resized picture is kept.
    const TColor32* sized = state.Sized.Bits();
    s.FirstPass = false;
    s.TargetKb = 3;
    encodes = 0;
    r = StartWebOptimize(source, s, state, cache, counting);
    ASSERT_TRUE(r.Ok);
    EXPECT_LE(encodes, 9);
    EXPECT_EQ(state.Sized.Bits(), sized);
    EXPECT_GE(r.Quality, 1);
    EXPECT_LE(r.Quality, 100);
}

TEST(WebPass, TinyPictureSkipsSharpeningAndEncoderErrorsAreReported)
{
    const TBitmap32 source = Gradient(40, 30);
    TWebPassState state;
    TSizedElManager cache;
    TWebPassSettings s;
    s.PxWidth = 1;
    s.PxHeight = 0;  // raised to 1
    s.Sharp = TSharp::shHigh;
    auto r = StartWebOptimize(source, s, state, cache);
    ASSERT_TRUE(r.Ok);
    EXPECT_TRUE(r.RewriteTarget);
    EXPECT_EQ(r.Shown.Width(), 1);
    EXPECT_EQ(r.Shown.Height(), 1);

    // The message is written only if the caller passed a place for it, and it must reach the
    // result unchanged.
    const TWebEncoder failing = [](const TBitmap32&, int, int, QByteArray&, QString* e) {
        if (e)
            *e = QStringLiteral("disk full");
        return false;
    };
    r = StartWebOptimize(source, s, state, cache, failing);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, QStringLiteral("disk full"));
}

}  // namespace
