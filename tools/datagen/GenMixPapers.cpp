// Draws the pictures of the picture mix: the soft-edge mask "Area/Center.jpg"
// (white in the middle fading to black at the edges), the ready backgrounds
// "Data/Mix/0.jpg" .. "9.jpg" (clouds, water, paper, fabric and other calm
// surfaces) and the old-scroll papers "Data/Canvas/1.jpg" .. "5.jpg" (plain
// paper, curled corners, ornamental border, papyrus, old parchment). The
// papers sit around 180 in every channel, the value the print leaves as it
// is, so a photo printed into them keeps its colours.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/parallel/ParallelFor.h"
#include "tools/datagen/Generators.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Bump when a picture changes so that existing files are drawn again.
constexpr const char* kStamp = "mix papers 2";

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 374761393u + b * 668265263u + c * 2246822519u + 0x9E3779B9u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double Rand(int x, int y, uint32_t seed) { return double(Hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; }

double Noise(double u, double v, double cells, uint32_t seed)
{
    const double fx = u * cells, fy = v * cells;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Rand(x0, y0, seed), b = Rand(x0 + 1, y0, seed), c = Rand(x0, y0 + 1, seed),
                 d = Rand(x0 + 1, y0 + 1, seed);
    return a + (b - a) * tx + (c - a + (a - b + d - c) * tx) * ty;
}
double Fbm(double u, double v, double cells, uint32_t seed)
{
    return 0.5 * Noise(u, v, cells, seed) + 0.27 * Noise(u, v, cells * 2.1, seed + 1) +
           0.15 * Noise(u, v, cells * 4.3, seed + 2) + 0.08 * Noise(u, v, cells * 8.7, seed + 3);
}
double Smooth(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct Rgb {
    double r, g, b;
};
Rgb Lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }

// A picture from a colour function of relative coordinates (u 0..1 across,
// v 0..1 down) and the pixel position.
using Painter = std::function<Rgb(double u, double v, int x, int y)>;

bool Save(const QString& file, int w, int h, const Painter& paint)
{
    TBitmap32 bmp(w, h);
    auto ch = [](double t) { return uint8_t(std::clamp(int(std::lround(t)), 0, 255)); };
    for (int y = 0; y < h; ++y) {
        TColor32* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const Rgb c = paint((x + 0.5) / w, (y + 0.5) / h, x, y);
            row[x] = Color32(ch(c.r), ch(c.g), ch(c.b));
        }
    }
    TJpegEncodeParams params;
    params.Quality = 90;
    QByteArray data;
    if (!EncodeJpegToMemory(JpegRowsOf(bmp), params, data))
        return false;
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
}

// ---- the soft-edge mask -------------------------------------------------------

Rgb CenterMask(double u, double v, int, int)
{
    // 1 in the middle, smoothly down to 0 over the outer 18 % on every side.
    const double k = Smooth(0.0, 0.18, std::min(u, 1 - u)) * Smooth(0.0, 0.18, std::min(v, 1 - v));
    return {255 * k, 255 * k, 255 * k};
}

// ---- ready backgrounds -------------------------------------------------------------

Rgb MixPicture(int k, double u, double v, int x, int y)
{
    const uint32_t seed = 900u + uint32_t(k) * 17u;
    const double grain = (Rand(x, y, seed + 9) - 0.5) * 6;
    switch (k) {
    case 0: {  // clouds in a blue sky
        const double c = Smooth(0.45, 0.8, Fbm(u * 1.3, v, 3.0, seed));
        return Lerp(Lerp({70, 125, 200}, {150, 190, 235}, v), {245, 245, 248}, c);
    }
    case 1: {  // calm water with ripples
        const double ripple = std::sin((v * 60 + Fbm(u, v, 4, seed) * 8) * kPi) * 0.5 + 0.5;
        return Lerp({30, 90, 120}, {90, 160, 185}, 0.25 + 0.5 * ripple * v + 0.25 * Fbm(u, v, 6, seed + 4));
    }
    case 2: {  // cream writing paper
        const double f = Fbm(u, v, 12, seed);
        return {232 + 14 * f + grain, 224 + 12 * f + grain, 200 + 10 * f + grain};
    }
    case 3: {  // linen: woven threads
        const double warp = std::sin(x * kPi / 2.0) * 0.5 + 0.5, weft = std::sin(y * kPi / 2.0) * 0.5 + 0.5;
        const double f = 0.6 * std::max(warp, weft) + 0.4 * Fbm(u, v, 20, seed);
        return {170 + 50 * f + grain, 160 + 45 * f + grain, 135 + 40 * f + grain};
    }
    case 4: {  // sunset
        const double glow = std::exp(-((u - 0.5) * (u - 0.5) + (v - 0.75) * (v - 0.75)) / 0.08);
        return Lerp(Lerp({60, 40, 110}, {245, 140, 70}, v), {255, 225, 150}, glow);
    }
    case 5: {  // marble
        const double vein = std::sin((u * 6 + v * 3 + Fbm(u, v, 4, seed) * 5) * kPi);
        const double t = std::pow(std::fabs(vein), 0.35);
        return Lerp({120, 118, 125}, {238, 236, 232}, t);
    }
    case 6: {  // denim
        const double twill = std::sin((x + y) * kPi / 3.0) * 0.5 + 0.5;
        const double f = 0.5 * twill + 0.5 * Fbm(u, v, 30, seed);
        return {40 + 50 * f + grain, 70 + 55 * f + grain, 120 + 60 * f + grain};
    }
    case 7: {  // soft warm watercolour wash, the default background
        const double f = Fbm(u, v, 2.5, seed);
        return Lerp(Lerp({225, 200, 160}, {190, 215, 225}, u), {250, 240, 225}, Smooth(0.3, 0.8, f));
    }
    case 8: {  // green foliage blur
        const double f = Fbm(u, v, 5, seed);
        return Lerp({40, 90, 40}, {170, 210, 110}, Smooth(0.25, 0.85, f));
    }
    default: {  // sand
        const double dune = std::sin((v * 14 + Fbm(u, v, 3, seed) * 4) * kPi) * 0.5 + 0.5;
        return {200 + 30 * dune + grain, 175 + 25 * dune + grain, 130 + 20 * dune + grain};
    }
    }
}

// ---- old-scroll papers ---------------------------------------------------------------

// The paper body around 180: slow stains, fibres and grain with a warm cast.
Rgb PaperBody(double u, double v, int x, int y, uint32_t seed, double stains)
{
    const double f = Fbm(u * 1.33, v, 5, seed) - 0.5;
    const double spots = Smooth(0.62, 0.8, Fbm(u * 1.33, v, 9, seed + 7)) * stains;
    const double fibre = (Noise(u * 40, v * 4, 8, seed + 3) - 0.5) * 6;
    const double grain = (Rand(x, y, seed + 5) - 0.5) * 5;
    const double l = 180 + 16 * f + fibre + grain - 28 * spots;
    return {l + 6, l, l - 9};
}

// Darkening towards the edges (0 in the middle, 1 at the border).
double EdgeBurn(double u, double v, double width)
{
    const double d = std::min({u, 1 - u, (v) * 0.75, (1 - v) * 0.75});
    return 1 - Smooth(0.0, width, d);
}

Rgb Canvas(int kind, double u, double v, int x, int y)
{
    const uint32_t seed = 700u + uint32_t(kind) * 31u;
    switch (kind) {
    case 1:  // plain paper
        return Scale(PaperBody(u, v, x, y, seed, 0.3), 1 - 0.2 * EdgeBurn(u, v, 0.06));
    case 2: {  // curled corners: each corner rolls up, a highlight then a shadow
        Rgb c = Scale(PaperBody(u, v, x, y, seed, 0.4), 1 - 0.25 * EdgeBurn(u, v, 0.05));
        for (int corner = 0; corner < 4; ++corner) {
            const double cu = corner & 1 ? 1 - u : u, cv = corner & 2 ? 1 - v : v;
            const double d = (cu + cv * 0.75) / 0.12;  // diagonal distance from the corner
            if (d < 1) {
                const double roll = std::sin(d * kPi);
                c = Scale(c, 0.78 + 0.35 * roll);
            }
        }
        return c;
    }
    case 3: {  // ornamental border: a double rule with a meander between
        Rgb c = PaperBody(u, v, x, y, seed, 0.25);
        const double du = std::min(u, 1 - u), dv = std::min(v, 1 - v) * 0.75;
        const double d = std::min(du, dv);
        auto rule = [](double d, double at, double w) { return Smooth(w, 0, std::fabs(d - at)); };
        double ink = rule(d, 0.035, 0.003) + rule(d, 0.075, 0.003);
        if (d > 0.04 && d < 0.07) {
            const double along = du < dv ? v * 0.75 : u;
            const double wave = std::sin(along * 90) * 0.012 + 0.055;
            ink += rule(d, wave, 0.0025);
        }
        return Lerp(c, {95, 70, 45}, std::min(1.0, ink));
    }
    case 4: {  // papyrus: crossed strips of fibre
        const double strip = std::sin(u * 70 + Noise(u, v, 6, seed) * 3) * 0.5 + 0.5;
        const double cross = std::sin(v * 52 + Noise(v, u, 6, seed + 1) * 3) * 0.5 + 0.5;
        const Rgb c = PaperBody(u, v, x, y, seed, 0.2);
        const double k = 1 + 0.07 * (strip - 0.5) + 0.05 * (cross - 0.5);
        return Scale({c.r + 4, c.g + 2, c.b - 6}, k * (1 - 0.2 * EdgeBurn(u, v, 0.04)));
    }
    default: {  // old parchment: heavy stains and a burnt edge
        const Rgb c = PaperBody(u, v, x, y, seed, 0.8);
        const double ragged = 0.05 + 0.03 * Noise(u + v, u - v, 12, seed + 11);
        return Scale({c.r + 12, c.g + 12, c.b + 12}, 1 - 0.4 * EdgeBurn(u, v, ragged));
    }
    }
}

struct Job {
    QString file;
    int w, h;
    Painter paint;
};

bool WriteMixPapers(const QString& programDir)
{
    for (const char* dir : {"/Area", "/Data/Mix", "/Data/Canvas"})
        if (!QDir().mkpath(programDir + QLatin1String(dir))) {
            std::fprintf(stderr, "cannot create %s%s\n", qPrintable(programDir), dir);
            return false;
        }
    std::vector<Job> jobs;
    jobs.push_back({programDir + QStringLiteral("/Area/Center.jpg"), 800, 600, CenterMask});
    for (int k = 0; k < 10; ++k)
        jobs.push_back({programDir + QStringLiteral("/Data/Mix/%1.jpg").arg(k), 1200, 900,
                        [k](double u, double v, int x, int y) { return MixPicture(k, u, v, x, y); }});
    for (int k = 1; k <= 5; ++k)
        jobs.push_back({programDir + QStringLiteral("/Data/Canvas/%1.jpg").arg(k), 1500, 1060,
                        [k](double u, double v, int x, int y) { return Canvas(k, u, v, x, y); }});
    const QString stamp = programDir + QStringLiteral("/Data/Mix/.mixpapers");
    QFile st(stamp);
    if (st.open(QIODevice::ReadOnly) && st.readAll() == kStamp &&
        std::all_of(jobs.begin(), jobs.end(), [](const Job& j) { return QFile::exists(j.file); }))
        return true;
    st.close();
    std::atomic<bool> ok{true};
    qv::ParallelFor(int(jobs.size()), [&](int a, int b) {
        for (int i = a; i < b; ++i)
            if (!Save(jobs[size_t(i)].file, jobs[size_t(i)].w, jobs[size_t(i)].h, jobs[size_t(i)].paint)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(jobs[size_t(i)].file));
                ok = false;
            }
    }, 1);
    if (!ok)
        return false;
    QFile done(stamp);
    return done.open(QIODevice::WriteOnly | QIODevice::Truncate) && done.write(kStamp) > 0;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"mix pictures and papers", &WriteMixPapers});

}  // namespace
