// The one-click effects' pixels through the effect library, on small drawn
// pictures, against values worked out by hand from each effect's formula and
// written here as numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effects/filters/Emboss.h"
#include "effects/oneclick/OneClickEffects.h"
#include "platform/gr32/TBitmap32.h"

namespace {

std::string Hex(TColor32 c)
{
    char s[12];
    std::snprintf(s, sizeof s, "%08X", unsigned(c));
    return s;
}

TEffectResult Apply(int number, TBitmap32& p, TOneClickOps& ops = LibraryOneClickOps())
{
    TOneClickRun run;
    return ApplyOneClickEffect(number, p, ops, run);
}

}  // namespace

// Relief (173) and colour relief (178): light from azimuth 30, elevation 45
// (FLx = 156.706, FLy = 90.474, FLz = 180.949), depth 20 (Nz = 76.5), normals
// from red, then the luminance stretch of auto contrast (one pixel's clip).
// Red is 200 or 0, green 200 minus red, blue 50.
// Across (6 x 4, rows alike, by column red 200, 200, 0, 0, 200, 200):
// - columns 1 and 2 face the light: Nx = 600, NdotL = round(600 FLx + Nz
//   FLz) = 107866, shade round(107866 / sqrt(600^2 + 76.5^2)) = 178;
// - columns 3 and 4 face away (Nx = -600, NdotL < 0): black;
// - relief greys the end columns by their luminance (200, 0, 50) -> 51, and
//   the stretch over 0 .. 178 gives 0, 73 and 255;
// - colour relief keeps the end columns and scales the others' colours by
//   178 / 256: (139, 0, 34) and (0, 139, 34), luminances 35 and 97; the
//   stretch over 0 .. 97 maps 34 -> 89, 50 -> 131 and 139, 200 -> 255.
// Down (4 x 6, columns alike, red 0 in rows 0..2 and 200 below):
// - rows 2 and 3 see the edge below them: Ny = 600, NdotL = round(600 FLy +
//   Nz FLz) = 68127, shade 113; the other rows are flat: round(FLz) = 181;
//   the first and last rows copy their neighbours' windows;
// - relief: end columns 140 (rows 0..2) and 51; the stretch over 51 .. 181
//   gives 140 -> 175, 113 -> 122, 51 -> 0, 181 -> 255;
// - colour relief shades the window's top row: rows 0, 1 (0, 141, 35), rows
//   2, 3 (0, 88, 22), rows 4, 5 (141, 0, 35); the stretch over 36 .. 140 maps
//   88 -> 127.5, to the even 128, 50 -> 34, 141 and 200 -> 255, 35 -> 0.
TEST(OneClickValues, ReliefsShadeByTheRedChannelAndStretch)
{
    struct Case {
        int number;
        bool across;
        std::vector<std::vector<TColor32>> rows;
    };
    const std::vector<TColor32> relief = {0xFF494949, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF494949};
    const std::vector<TColor32> colour = {0xFFFF0083, 0xFFFF0059, 0xFF00FF59, 0xFF000000, 0xFF000000, 0xFFFF0083};
    const Case cases[] = {
        {173, true, {relief, relief, relief, relief}},
        {178, true, {colour, colour, colour, colour}},
        {173, false,
         {{0xFFAFAFAF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFAFAFAF},
          {0xFFAFAFAF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFAFAFAF},
          {0xFFAFAFAF, 0xFF7A7A7A, 0xFF7A7A7A, 0xFFAFAFAF},
          {0xFF000000, 0xFF7A7A7A, 0xFF7A7A7A, 0xFF000000},
          {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000},
          {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}}},
        {178, false,
         {{0xFF00FF22, 0xFF00FF00, 0xFF00FF00, 0xFF00FF22},
          {0xFF00FF22, 0xFF00FF00, 0xFF00FF00, 0xFF00FF22},
          {0xFF00FF22, 0xFF008000, 0xFF008000, 0xFF00FF22},
          {0xFFFF0022, 0xFF008000, 0xFF008000, 0xFFFF0022},
          {0xFFFF0022, 0xFFFF0000, 0xFFFF0000, 0xFFFF0022},
          {0xFFFF0022, 0xFFFF0000, 0xFFFF0000, 0xFFFF0022}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + (c.across ? " across" : " down"));
        const int w = int(c.rows[0].size()), h = int(c.rows.size());
        TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool lit = c.across ? (x < 2 || x > 3) : y > 2;
                const uint8_t red = lit ? 200 : 0;
                b.SetPixel(x, y, Color32(red, uint8_t(200 - red), 50));
            }
        ASSERT_TRUE(Apply(c.number, b));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(Hex(b.Pixel(x, y)), Hex(c.rows[size_t(y)][size_t(x)])) << "(" << x << ", " << y << ")";
    }
}

// The optics (bloat: the source is the centre + (u, v)(1 - power (1 -
// rho^2)^2), the lens: radius 2 / pi asin(rho); u, v scaled so the edges are
// at +-1) on a 9 x 9 photo whose red is 20 x: along the middle row the red a
// pixel shows is 20 times its source column, 4 + 4 u s.
TEST(OneClickValues, OpticsMoveTheMiddleRowByTheirPower)
{
    TBitmap32 photo(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            photo.SetPixel(x, y, Color32(uint8_t(20 * x), 100, 30));
    struct Case {
        int number;
        int x, red;  // on row 4
    };
    const Case cases[] = {
        {193, 5, 102}, {193, 7, 141}, {193, 2, 37},   // -0.12: source columns 5.106, 7.069, 1.865
        {194, 5, 98},  {194, 7, 139}, {194, 2, 42},   // 0.11: 4.903, 6.937, 2.124
        {195, 5, 93},  {195, 7, 123}, {195, 2, 53},   // the lens: 4.643, 6.160, 2.667
        {197, 5, 104}, {197, 7, 142}, {197, 2, 35},   // -0.21: 5.185, 7.121, 1.764
        {199, 5, 96},  {199, 7, 138},                 // 0.2: 4.824, 6.885
        {199, 4, 80},                                 // the centre stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " at " + std::to_string(c.x));
        TBitmap32 b = photo;
        ASSERT_TRUE(Apply(c.number, b));
        EXPECT_EQ(Hex(b.Pixel(c.x, 4)), Hex(Color32(uint8_t(c.red), 100, 30)));
        EXPECT_EQ(b.Pixel(0, 0), photo.Pixel(0, 0)) << "a corner lies outside the lens";
    }
}

namespace {

// The library's routines with a map of one colour in place of the data file.
class TFlatMapOps final : public TOneClickOps {
public:
    explicit TFlatMapOps(TColor32 mapColour) : colour(mapColour) {}
    TColor32 colour;
    TOneClickOps& lib = LibraryOneClickOps();
    void Emboss(TBitmap32& p, TEmbossFilter& f) override { lib.Emboss(p, f); }
    TEffectResult Watercolour(TBitmap32& p, int i) override { return lib.Watercolour(p, i); }
    void HueSatLight(const TBitmap32& s, TBitmap32& d, int h, int sat, int l) override { lib.HueSatLight(s, d, h, sat, l); }
    TEffectResult LoadMap(const QString&, TBitmap32& map) override
    {
        map.SetSize(3, 3);
        map.Clear(colour);
        return {};
    }
    void Displace(TBitmap32& p, const TBitmap32& m, double a, double period) override { lib.Displace(p, m, a, period); }
    void Spread(TBitmap32& p, int r) override { lib.Spread(p, r); }
    void Tunnel(TBitmap32& p, int n, int b, int s) override { lib.Tunnel(p, n, b, s); }
    void Bloat(TBitmap32& p, float power) override { lib.Bloat(p, power); }
    void ShadowsHighlights(const TBitmap32& s, TBitmap32& p, const TParams& t) override { lib.ShadowsHighlights(s, p, t); }
    void AutoLevels(TBitmap32& p) override { lib.AutoLevels(p); }
    void AutoContrast(TBitmap32& p) override { lib.AutoContrast(p); }
};

}  // namespace

// Displacement (wet glass, ripple, frost): every pixel moves by
// (round(-5 sin(v / 10)), round(5 cos(v / 10))) for the map's blue v, and
// one whose place falls outside keeps its own colour. Blue 0 moves by (0, 5)
// (a pixel shows the one five rows below); blue 16 by (-5, 0) (the one five
// columns to its left); blue 47 by (5, 0).
TEST(OneClickValues, DisplacementsMoveByTheMapsBlue)
{
    TBitmap32 photo(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            photo.SetPixel(x, y, Color32(uint8_t(30 * x), uint8_t(30 * y), 9));
    struct Case {
        int number;
        uint8_t blue;
        int dx, dy;
    };
    const Case cases[] = {{174, 0, 0, 5}, {176, 16, -5, 0}, {180, 47, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        TFlatMapOps ops(Color32(200, 100, c.blue));
        TBitmap32 b = photo;
        ASSERT_TRUE(Apply(c.number, b, ops));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int sx = x + c.dx, sy = y + c.dy;
                const bool inside = sx >= 0 && sx < 8 && sy >= 0 && sy < 8;
                EXPECT_EQ(b.Pixel(x, y), inside ? photo.Pixel(sx, sy) : photo.Pixel(x, y)) << x << ", " << y;
            }
    }
}

// The ordinary tunnel (184: ten copies, step 0.03): copy i of the photo is
// drawn shrunk into (a, b, W - a, H - b) with a = round(0.03 W i), the
// innermost last. On a grey photo of 100 x 60 whose left column is red, the
// middle row shows the red column of every copy at a = 3, 6, ... 30 and the
// photo's own at 0, and nothing else reddish (the sunken rings the copies
// get start at their second column, and however a copy is shrunk, only its
// first column reaches into the red).
// The deep tunnel (187: fifteen copies, step 0.02) puts them at a = 2, 4,
// ... 30 (its rings after every copy reach only the outermost column, which
// is left out here).
TEST(OneClickValues, TunnelNestsItsCopiesAtTheirInsets)
{
    struct Case {
        int number;
        std::vector<int> red;  // columns of the middle row from 1 on
    };
    const Case cases[] = {
        {184, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}},
        {187, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        TBitmap32 b(100, 60);
        b.Clear(Color32(128, 128, 128));
        for (int y = 0; y < 60; ++y)
            b.SetPixel(0, y, Color32(220, 40, 40));
        ASSERT_TRUE(Apply(c.number, b));
        std::vector<int> red;
        for (int x = 1; x < 100; ++x) {
            const TColor32 p = b.Pixel(x, 30);
            if (int(RedComponent(p)) - int(GreenComponent(p)) > 20)  // a copy's first column holds its red
                red.push_back(x);
        }
        EXPECT_EQ(red, c.red);
    }
}
