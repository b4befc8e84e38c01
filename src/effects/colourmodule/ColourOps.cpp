/*
 * Recolours a 32-bit bitmap pixel by pixel, with no pixel depending on another. Settings are first
 * turned into 256-entry channel tables, a fixed-point hue matrix and a table of saturation
 * factors, gathered in a TPixelPass; RunPass then applies them over the rows in parallel and keeps
 * alpha. The single-operation functions fill in just their own part of a pass. ApplyColorMagic
 * folds all the operations into one pass, in the order temperature and tint, hue, saturation,
 * balance, curve.
 */
#include "effects/colourmodule/ColourOps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

namespace {

// Rounds before clamping, so 254.5 gives 255 and 255.6 goes to 256 and back to 255.
uint8_t ClampByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
inline int ClampInt(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

TChannelTable Identity()
{
    TChannelTable t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint8_t(i);
    return t;
}

// High levels flatten at 255: with a gain of 1.2, level 200 maps to 240, while 213 and above all
// map to 255.
TChannelTable Gain(double gain)
{
    TChannelTable t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = ClampByte(i * gain);
    return t;
}

// The hue turn as a fixed-point matrix (16 fractional bits) about the grey axis.
std::array<int, 9> HueMatrix(int degrees)
{
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Each matrix row sums to c + 3k = 1, so greys stay grey. At 120 degrees k and q are both 0.5
    // and the rows become (0,0,1), (1,0,0), (0,1,0): red takes the old blue, green the old red and
    // blue the old green.
    const double k = (1 - c) / 3, q = s / std::sqrt(3.0);
    const double m[9] = {c + k, k - q, k + q, k + q, c + k, k - q, k - q, k + q, c + k};
    std::array<int, 9> fixed{};
    for (int i = 0; i < 9; ++i)
        fixed[size_t(i)] = int(std::lround(m[i] * 65536.0));
    return fixed;
}

// The saturation factor (16 fractional bits) for each colour spread max - min.
std::array<int, 256> SaturationFactors(const TSaturationVibrance& p)
{
    std::array<int, 256> f{};
    const double s = 1.0 + std::clamp(p.saturation, kColourAmountMin, kColourAmountMax) / 100.0;
    const double v = std::clamp(p.vibrance, kColourAmountMin, kColourAmountMax) / 100.0;
    // Vibrance acts most on dull colours and fades out as the spread grows. With s = 1 and v = 0.5
    // the factor is 1.5 (98304) at spread 0 and 1.0 (65536) at spread 255.
    for (int spread = 0; spread < 256; ++spread)
        f[size_t(spread)] = int(std::lround(s * (1.0 + v * (255 - spread) / 255.0) * 65536.0));
    return f;
}

// One complete recolouring recipe. All six tables must be filled, because RunPass looks them up
// whatever the flags say; m and factor are read only when hue or sat is set.
struct TPixelPass {
    TChannelTable r1, g1, b1;  // before the per-pixel steps
    bool hue = false;
    std::array<int, 9> m{};
    bool sat = false;
    std::array<int, 256> factor{};
    TChannelTable r2, g2, b2;  // after them
};

// Makes first equal to "first, then then". If first[100] is 120 and then[120] is 90, first[100]
// becomes 90. Swapping the arguments gives a different curve.
void Compose(TChannelTable& first, const TChannelTable& then)
{
    for (uint8_t& v : first)
        v = then[v];
}

void RunPass(TBitmap32& bmp, const TPixelPass& pass)
{
    const int w = bmp.Width(), h = bmp.Height();
    if (w <= 0 || h <= 0)
        return;
    TColor32* bits = bmp.Bits();
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x) {
                const TColor32 p = row[x];
                int r = pass.r1[(p >> 16) & 0xFF];
                int g = pass.g1[(p >> 8) & 0xFF];
                int b = pass.b1[p & 0xFF];
                if (pass.hue) {
                    // Adding 32768, half of 65536, rounds to nearest before the shift. The three
                    // sums go into new variables because each needs the old r, g and b.
                    const int nr = (pass.m[0] * r + pass.m[1] * g + pass.m[2] * b + 32768) >> 16;
                    const int ng = (pass.m[3] * r + pass.m[4] * g + pass.m[5] * b + 32768) >> 16;
                    const int nb = (pass.m[6] * r + pass.m[7] * g + pass.m[8] * b + 32768) >> 16;
                    r = ClampInt(nr);
                    g = ClampInt(ng);
                    b = ClampInt(nb);
                }
                if (pass.sat) {
                    // The weights add up to 256, so a grey pixel's l equals its own level and the
                    // step leaves it unchanged. For (200, 100, 50) l is 124 and the spread 150; a
                    // factor of 2.0 moves the channels to 276, 76 and -24, clamped to 255, 76 and
                    // 0. The clamp also keeps them valid as indexes into the second tables.
                    const int l = (77 * r + 150 * g + 29 * b + 128) >> 8;
                    const int spread = std::max({r, g, b}) - std::min({r, g, b});
                    const int f = pass.factor[size_t(spread)];
                    r = ClampInt(l + (((r - l) * f + 32768) >> 16));
                    g = ClampInt(l + (((g - l) * f + 32768) >> 16));
                    b = ClampInt(l + (((b - l) * f + 32768) >> 16));
                }
                row[x] = (p & 0xFF000000u) | (TColor32(pass.r2[size_t(r)]) << 16) |
                         (TColor32(pass.g2[size_t(g)]) << 8) | TColor32(pass.b2[size_t(b)]);
            }
        }
    });
}

TPixelPass TablesOnly(const TChannelTable& r, const TChannelTable& g, const TChannelTable& b)
{
    TPixelPass pass;
    pass.r1 = r;
    pass.g1 = g;
    pass.b1 = b;
    // Identity tables after the steps make the second lookup neutral, so callers can switch on hue
    // or sat without touching them.
    pass.r2 = pass.g2 = pass.b2 = Identity();
    return pass;
}

}  // namespace

void TemperatureTintTables(const TTemperatureTint& p, TChannelTable& r, TChannelTable& g, TChannelTable& b)
{
    const double t = std::clamp(p.temperature, kColourAmountMin, kColourAmountMax) / 100.0;
    const double m = std::clamp(p.tint, kColourAmountMin, kColourAmountMax) / 100.0;
    // Temperature moves red and blue in opposite directions, and a positive tint lowers green. At
    // t = 0.5 level 200 becomes 220 in red and 180 in blue; zero settings give gains of 1, which
    // change nothing.
    r = Gain(1.0 + 0.2 * t);
    g = Gain(1.0 - 0.15 * m);
    b = Gain(1.0 - 0.2 * t);
}

void ColourBalanceTables(const TColourBalance& p, TChannelTable& r, TChannelTable& g, TChannelTable& b)
{
    TChannelTable* tables[3] = {&r, &g, &b};
    for (int c = 0; c < 3; ++c) {
        const double s = std::clamp(p.shadows[size_t(c)], kColourAmountMin, kColourAmountMax);
        const double m = std::clamp(p.midtones[size_t(c)], kColourAmountMin, kColourAmountMax);
        const double hl = std::clamp(p.highlights[size_t(c)], kColourAmountMin, kColourAmountMax);
        for (int v = 0; v < 256; ++v) {
            const double t = v / 255.0;
            // The three weights sum to 1 at every level, so equal settings shift all levels alike,
            // by half the setting. Shadows of 40 alone add 20 at level 0 and nothing at 255;
            // midtones of 40 alone add about 10 at mid-grey.
            const double shift = 0.5 * (s * (1 - t) * (1 - t) + m * 2 * t * (1 - t) + hl * t * t);
            (*tables[c])[size_t(v)] = ClampByte(v + shift);
        }
    }
}

TChannelTable ToneCurveTable(const TToneCurve& p)
{
    // Clamping also sorts the points and drops repeated x values, which the slope division below
    // relies on to avoid a zero divisor.
    const std::vector<QPoint> pts = ClampedColorMagicParams(TColorMagicParams{{}, {}, {}, {}, p}).curve.points;
    if (pts.size() < 2)
        return Identity();
    // Monotone cubic (Fritsch-Carlson): no overshoot between the points.
    const size_t n = pts.size();
    std::vector<double> x(n), y(n), d(n - 1), m(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = pts[i].x();
        y[i] = pts[i].y();
    }
    for (size_t i = 0; i + 1 < n; ++i)
        d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // At a peak, a dip or the edge of a flat stretch the tangent is zero; elsewhere it is the mean
    // of the two neighbouring slopes.
    for (size_t i = 1; i + 1 < n; ++i)
        m[i] = d[i - 1] * d[i] <= 0 ? 0.0 : (d[i - 1] + d[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (d[i] == 0) {
            // A flat segment needs level tangents at both ends, or the cubic would bulge away from
            // it. It also avoids dividing by a zero slope.
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i];
        const double len = a * a + b * b;
        // Keeps the pair (a, b) within a circle of radius 3, which is enough for the segment to
        // stay monotone. For a = 3 and b = 4 the length is 5, tau is 0.6 and the pair shrinks to
        // 1.8 and 2.4.
        if (len > 9) {
            const double tau = 3 / std::sqrt(len);
            m[i] = tau * a * d[i];
            m[i + 1] = tau * b * d[i];
        }
    }
    TChannelTable table{};
    size_t seg = 0;
    for (int v = 0; v < 256; ++v) {
        double out;
        // Outside the points the curve holds the end values: with points (50, 30) and (200, 220),
        // levels 0 to 50 give 30 and levels from 200 up give 220.
        if (v <= x[0]) {
            out = y[0];
        } else if (v >= x[n - 1]) {
            out = y[n - 1];
        } else {
            // seg never has to go back because v only rises, so the points are walked once for the
            // whole table.
            while (seg + 1 < n - 1 && v > x[seg + 1])
                ++seg;
            const double hgt = x[seg + 1] - x[seg];
            const double t = (v - x[seg]) / hgt;
            const double t2 = t * t, t3 = t2 * t;
            // Hermite form: t = 0 gives y[seg] and t = 1 gives y[seg + 1]. The tangents are slopes
            // per level, so they are scaled by the segment's width. With just two points both
            // tangents equal the slope and the result is a straight line.
            out = (2 * t3 - 3 * t2 + 1) * y[seg] + (t3 - 2 * t2 + t) * hgt * m[seg] + (-2 * t3 + 3 * t2) * y[seg + 1] +
                  (t3 - t2) * hgt * m[seg + 1];
        }
        table[size_t(v)] = ClampByte(out);
    }
    return table;
}

void ApplyTemperatureTint(TBitmap32& bmp, const TTemperatureTint& p)
{
    TChannelTable r, g, b;
    TemperatureTintTables(p, r, g, b);
    RunPass(bmp, TablesOnly(r, g, b));
}

void ApplyHueShift(TBitmap32& bmp, const THueShift& p)
{
    TPixelPass pass = TablesOnly(Identity(), Identity(), Identity());
    pass.hue = true;
    pass.m = HueMatrix(std::clamp(p.degrees, kHueMin, kHueMax));
    RunPass(bmp, pass);
}

void ApplySaturationVibrance(TBitmap32& bmp, const TSaturationVibrance& p)
{
    TPixelPass pass = TablesOnly(Identity(), Identity(), Identity());
    pass.sat = true;
    pass.factor = SaturationFactors(p);
    RunPass(bmp, pass);
}

void ApplyColourBalance(TBitmap32& bmp, const TColourBalance& p)
{
    TChannelTable r, g, b;
    ColourBalanceTables(p, r, g, b);
    RunPass(bmp, TablesOnly(r, g, b));
}

void ApplyToneCurve(TBitmap32& bmp, const TToneCurve& p)
{
    const TChannelTable t = ToneCurveTable(p);
    RunPass(bmp, TablesOnly(t, t, t));
}

void ApplyColorMagic(TBitmap32& bmp, const TColorMagicParams& params)
{
    const TColorMagicParams p = ClampedColorMagicParams(params);
    TPixelPass pass;
    TemperatureTintTables(p.temperatureTint, pass.r1, pass.g1, pass.b1);
    // Neutral hue and saturation settings leave their per-pixel steps switched off, which allows
    // the tables to be merged below.
    pass.hue = p.hue.degrees != 0;
    if (pass.hue)
        pass.m = HueMatrix(p.hue.degrees);
    pass.sat = p.saturation.saturation != 0 || p.saturation.vibrance != 0;
    if (pass.sat)
        pass.factor = SaturationFactors(p.saturation);
    ColourBalanceTables(p.balance, pass.r2, pass.g2, pass.b2);
    const TChannelTable curve = ToneCurveTable(p.curve);
    // The curve comes after the balance, so it sees levels the balance has already shifted.
    Compose(pass.r2, curve);
    Compose(pass.g2, curve);
    Compose(pass.b2, curve);
    if (!pass.hue && !pass.sat) {
        // Only tables: one lookup per channel.
        Compose(pass.r1, pass.r2);
        Compose(pass.g1, pass.g2);
        Compose(pass.b1, pass.b2);
        // Balance and curve are now part of the first tables; left in the second as well, they
        // would be applied twice.
        pass.r2 = pass.g2 = pass.b2 = Identity();
    }
    RunPass(bmp, pass);
}

TColorMagicParams ClampedColorMagicParams(const TColorMagicParams& in)
{
    TColorMagicParams p = in;
    auto amount = [](int& v) { v = std::clamp(v, kColourAmountMin, kColourAmountMax); };
    amount(p.temperatureTint.temperature);
    amount(p.temperatureTint.tint);
    p.hue.degrees = std::clamp(p.hue.degrees, kHueMin, kHueMax);
    amount(p.saturation.saturation);
    amount(p.saturation.vibrance);
    for (auto* range : {&p.balance.shadows, &p.balance.midtones, &p.balance.highlights})
        for (int& v : *range)
            amount(v);
    std::vector<QPoint>& pts = p.curve.points;
    for (QPoint& q : pts)
        q = QPoint(std::clamp(q.x(), 0, 255), std::clamp(q.y(), 0, 255));
    // Clamping comes before this, so points at x = -5 and x = 0 now share x = 0. The stable sort
    // keeps such points in their given order, and unique then keeps the one listed first.
    std::stable_sort(pts.begin(), pts.end(), [](const QPoint& a, const QPoint& b) { return a.x() < b.x(); });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const QPoint& a, const QPoint& b) { return a.x() == b.x(); }),
              pts.end());
    // The points are sorted by now, so the sixteen with the lowest x remain.
    if (pts.size() > 16)
        pts.resize(16);
    return p;
}
