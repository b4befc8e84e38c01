// Draws the effect overlay pictures of "Data/Full/<Set>/" (1600 x 1200) and
// "Data/Small/<Set>/" (200 x 150), numbered 0.jpg, 1.jpg, ... Each picture is
// one procedural motif drawn from coordinates relative to the picture, so a
// set's small and full pictures show the same thing. Where a routine blends
// an offset from 180 (night, spot, stars, natural light) the background is
// 180; the paper textures sit on the base value their routine subtracts;
// the old-photo masks are white where the photo shows.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "effects/filters/EffectSupport.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "platform/parallel/ParallelFor.h"
#include "tools/datagen/Generators.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFullW = 1600, kFullH = 1200, kSmallW = 200, kSmallH = 150;
// Bump when a motif changes so that existing pictures are drawn again.
constexpr const char* kStamp = "overlays 2";

struct Rgb {
    double r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Mix(Rgb a, Rgb b, double t) { return a + (b + a * -1) * t; }

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 374761393u + b * 668265263u + c * 2246822519u + 0x9E3779B9u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double Rand(uint32_t set, uint32_t k, uint32_t i) { return double(Hash(set, k, i) & 0xFFFFFF) / double(0xFFFFFF); }

// Value noise over the picture's relative coordinates, `cells` cells across.
double Noise(double u, double v, double cells, uint32_t seed)
{
    const double fx = u * cells, fy = v * cells;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto L = [seed](int x, int y) { return double(Hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; };
    const double a = L(x0, y0), b = L(x0 + 1, y0), c = L(x0, y0 + 1), d = L(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}
double Fbm(double u, double v, double cells, uint32_t seed)
{
    return 0.5 * Noise(u, v, cells, seed) + 0.3 * Noise(u, v, cells * 2, seed + 1) + 0.2 * Noise(u, v, cells * 4, seed + 2);
}

// A saturated colour of hue h (0..1).
Rgb Hue(double h)
{
    auto f = [h](double n) {
        const double k = std::fmod(n + h * 6, 6.0);
        return 1 - std::max(0.0, std::min({k, 4 - k, 1.0}));
    };
    return {f(5), f(3), f(1)};
}

// A soft glow: 1 at (cx, cy), falling off with the radius s (relative units,
// the width of the picture being 1 and the height 0.75).
double Glow(double u, double v, double cx, double cy, double s)
{
    const double dx = u - cx, dy = (v - cy) * 0.75;
    return std::exp(-(dx * dx + dy * dy) / (s * s));
}

// Grain that looks alike at both sizes: tied to the picture, not to pixels.
double Grain(double u, double v, uint32_t seed) { return Noise(u, v, 180, seed) - 0.5; }

struct Motif {
    uint32_t set;
    int k;
};

Rgb Gradients(const Motif& m, double u, double v)
{
    const double angle = Rand(m.set, m.k, 1) * 2 * kPi;
    const Rgb c1 = Mix(Rgb{180, 180, 180}, Hue(Rand(m.set, m.k, 2)) * 255, 0.55);
    const Rgb c2 = Mix(Rgb{180, 180, 180}, Hue(Rand(m.set, m.k, 3)) * 255, 0.55);
    double t;
    if (m.k % 3 == 2)
        t = std::min(1.0, std::hypot(u - 0.5, (v - 0.5) * 0.75) * 1.6);
    else
        t = 0.5 + ((u - 0.5) * std::cos(angle) + (v - 0.5) * std::sin(angle)) * 0.9;
    return Mix(c1, c2, std::clamp(t, 0.0, 1.0));
}

Rgb ColorLights(const Motif& m, double u, double v)
{
    Rgb c{150, 150, 150};
    for (int i = 0; i < 4; ++i) {
        const double g = Glow(u, v, Rand(m.set, m.k, 10 + i), Rand(m.set, m.k, 20 + i), 0.18 + 0.2 * Rand(m.set, m.k, 30 + i));
        c = c + Hue(Rand(m.set, m.k, 40 + i)) * (110 * g);
    }
    return c;
}

Rgb Lights(const Motif& m, double u, double v)
{
    const Rgb warm = Mix(Rgb{255, 230, 190}, Hue(Rand(m.set, m.k, 5)) * 255, 0.3);
    double g = 0;
    // Light leaks from an edge and a few glows.
    const int edge = m.k % 4;
    const double e = edge == 0 ? u : edge == 1 ? 1 - u : edge == 2 ? v : 1 - v;
    g += std::exp(-e * (4 + 4 * Rand(m.set, m.k, 6))) * (0.6 + 0.3 * Noise(u, v, 3, m.k));
    for (int i = 0; i < 3; ++i)
        g += 0.8 * Glow(u, v, Rand(m.set, m.k, 10 + i), Rand(m.set, m.k, 20 + i), 0.1 + 0.2 * Rand(m.set, m.k, 30 + i));
    return warm * std::min(1.0, g);
}

Rgb SpecLights(const Motif& m, double u, double v)
{
    double g = 0;
    const int discs = 10 + m.k;
    for (int i = 0; i < discs; ++i) {
        const double cx = Rand(m.set, m.k, 100 + i), cy = Rand(m.set, m.k, 200 + i);
        const double r = 0.02 + 0.06 * Rand(m.set, m.k, 300 + i);
        const double d = std::hypot(u - cx, (v - cy) * 0.75) / r;
        g += 0.55 * std::clamp((1.1 - d) * 8, 0.0, 1.0) * (0.7 + 0.3 * d);
    }
    // A diagonal streak.
    const double s = (u - 0.5) * std::sin(m.k * 0.7) - (v - 0.5) * std::cos(m.k * 0.7);
    g += 0.5 * std::exp(-s * s * 400);
    return Mix(Rgb{255, 255, 255}, Hue(Rand(m.set, m.k, 7)) * 255, 0.25) * std::min(1.0, g);
}

Rgb Night(const Motif& m, double u, double v)
{
    const double cx = 0.2 + 0.6 * Rand(m.set, m.k, 1), cy = 0.15 + 0.5 * Rand(m.set, m.k, 2);
    const double d = std::hypot(u - cx, (v - cy) * 0.75);
    // 180 (unchanged) round the moonlit spot, darker towards the edges,
    // a little brighter in the spot itself.
    double r = 180 - 150 * std::clamp((d - 0.12 - 0.1 * Rand(m.set, m.k, 3)) * 1.6, 0.0, 1.0);
    r += 50 * Glow(u, v, cx, cy, 0.05);
    return {r, r * 0.95, std::min(255.0, r * 1.15)};
}

Rgb Spot(const Motif& m, double u, double v)
{
    const double cx = 0.3 + 0.4 * Rand(m.set, m.k, 1), cy = 0.3 + 0.4 * Rand(m.set, m.k, 2);
    const double g = Glow(u, v, cx, cy, 0.15 + 0.15 * Rand(m.set, m.k, 3));
    const Rgb tint = Mix(Rgb{255, 255, 255}, Hue(Rand(m.set, m.k, 4)) * 255, m.k % 2 ? 0.5 : 0.15);
    return Mix(Rgb{180, 180, 180} + Rgb{-40, -40, -40} * (1 - g), tint, g * 0.8);
}

Rgb Stars(const Motif& m, double u, double v)
{
    Rgb c{180, 180, 180};
    // Stars in a grid of cells, at most one a cell, so each pixel looks at one cell.
    const double cells = 10 + 2 * m.k;
    const int ix = int(u * cells), iy = int(v * cells * 0.75);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const uint32_t cx = uint32_t(ix + dx), cy = uint32_t(iy + dy);
            if (Rand(m.set, cx * 131u + cy, uint32_t(m.k)) > 0.6)
                continue;
            const double sx = (ix + dx + Rand(m.set, cx, cy + 7u)) / cells;
            const double sy = (iy + dy + Rand(m.set, cy, cx + 11u)) / (cells * 0.75);
            const double size = 0.002 + 0.004 * Rand(m.set, cx + 5u, cy);
            const double ddx = u - sx, ddy = (v - sy) * 0.75;
            double g = std::exp(-(ddx * ddx + ddy * ddy) / (size * size));
            // Four-point sparkle on the bigger stars.
            if (size > 0.0045)
                g += 0.5 * (std::exp(-ddy * ddy / 1e-6 - std::fabs(ddx) / 0.02) + std::exp(-ddx * ddx / 1e-6 - std::fabs(ddy) / 0.02));
            c = c + Mix(Rgb{75, 75, 75}, Hue(Rand(m.set, cx, cy)) * 75, 0.3) * std::min(1.0, g);
        }
    return c;
}

Rgb Atmos(const Motif& m, double u, double v)
{
    const Rgb tone = Mix(Rgb{200, 210, 230}, Hue(Rand(m.set, m.k, 1)) * 230, 0.35);
    double fog = std::pow(Fbm(u, v, 3 + m.k % 4, uint32_t(m.k) * 7u), 2.0) * (0.4 + 0.6 * v);
    // Rays from a sun.
    const double sx = Rand(m.set, m.k, 2), sy = 0.1 * Rand(m.set, m.k, 3);
    const double a = std::atan2(v - sy, u - sx);
    fog += 0.35 * std::pow(0.5 + 0.5 * std::sin(a * (12 + m.k)), 6) * Glow(u, v, sx, sy, 0.7);
    fog += 0.6 * Glow(u, v, sx, sy, 0.12);
    return tone * std::min(1.0, fog);
}

Rgb FireLight(const Motif& m, double u, double v)
{
    const int side = m.k % 3;  // from below, from the left, from the right
    const double e = side == 0 ? 1 - v : side == 1 ? u : 1 - u;
    const double flame = Fbm(u * 2, v * 2 + m.k, 4, uint32_t(m.k) * 13u);
    double g = std::exp(-e * 3.5) * (0.6 + 0.8 * flame);
    // Embers.
    const double n = Noise(u, v, 120, uint32_t(m.k) + 77u);
    if (n > 0.93)
        g += (n - 0.93) * 12 * (1 - e);
    g = std::min(1.2, g);
    return Rgb{255, 140 + 60 * Rand(m.set, m.k, 2), 40} * g;
}

Rgb Textures(const Motif& m, double u, double v)
{
    // The routine's neutral value for this picture.
    const int base = m.k == 4 ? 120 : m.k == 6 ? 170 : m.k <= 6 ? 190 : 120;
    double relief = 0;
    switch (m.k % 4) {
    case 0: relief = 50 * (Fbm(u, v, 12, uint32_t(m.k)) - 0.5); break;  // rough paper
    case 1: relief = 25 * std::sin(u * 2 * kPi * 90) * std::sin(v * 2 * kPi * 68); break;  // canvas
    case 2: relief = 40 * (Noise(u * 6, v * 80, 4, uint32_t(m.k)) - 0.5); break;  // laid fibres
    default: relief = 60 * (std::fabs(Fbm(u, v, 5, uint32_t(m.k)) - 0.5) - 0.12); break;  // crumples
    }
    const double g = base + relief + 20 * Grain(u, v, uint32_t(m.k) + 3u);
    return {g, g, g};
}

Rgb Ancient(const Motif& m, double u, double v)
{
    // White where the photo shows, falling to dark at a ragged edge.
    const double edge = std::min({u, 1 - u, v, 1 - v}) + 0.04 * (Fbm(u, v, 8, uint32_t(m.k)) - 0.5);
    double a = std::clamp((edge - 0.02 - 0.03 * (m.k % 3)) * 9, 0.0, 1.0);
    // Scratches and stains.
    for (int i = 0; i < 3 + m.k % 4; ++i) {
        const double x = Rand(m.set, m.k, 50 + i) + 0.05 * std::sin(v * 9 + i);
        a *= 1 - 0.6 * std::exp(-std::pow((u - x) * 900, 2));
    }
    a *= 1 - 0.35 * std::pow(std::max(0.0, Noise(u, v, 6, uint32_t(m.k) + 9u) - 0.6) * 2.5, 2);
    const double g = 255 * a + 12 * Grain(u, v, uint32_t(m.k));
    return {g, g, g};
}

using MotifFn = Rgb (*)(const Motif&, double, double);
constexpr MotifFn kMotifs[kOverlaySetCount] = {Gradients, Lights, SpecLights, ColorLights, Night, Spot,
                                               Stars,     Atmos,  FireLight,  Textures,    Ancient};

// The motifs are smooth at the scale of a few full-size pixels, so they are
// evaluated on a grid of at most 400 x 300 points and stretched bilinearly;
// the small pictures are evaluated pixel by pixel.
bool DrawAndSave(const QString& file, TOverlaySet set, int k, int w, int h)
{
    const Motif m{uint32_t(set) + 1u, k};
    const MotifFn fn = kMotifs[size_t(set)];
    const int gw = std::min(w, 400), gh = std::min(h, 300);
    std::vector<Rgb> grid(size_t(gw) * size_t(gh));
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x)
            grid[size_t(y) * size_t(gw) + size_t(x)] = fn(m, (x + 0.5) / gw, (y + 0.5) / gh);
    TBitmap32 bmp(w, h);
    auto ch = [](double t) { return uint8_t(std::clamp(int(std::lround(t)), 0, 255)); };
    for (int y = 0; y < h; ++y) {
        const double gy = std::clamp((y + 0.5) * gh / h - 0.5, 0.0, double(gh - 1));
        const int y0 = int(gy), y1 = std::min(gh - 1, y0 + 1);
        const double ty = gy - y0;
        const Rgb* r0 = grid.data() + size_t(y0) * size_t(gw);
        const Rgb* r1 = grid.data() + size_t(y1) * size_t(gw);
        TColor32* row = bmp.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const double gx = std::clamp((x + 0.5) * gw / w - 0.5, 0.0, double(gw - 1));
            const int x0 = int(gx), x1 = std::min(gw - 1, x0 + 1);
            const double tx = gx - x0;
            const Rgb c = Mix(Mix(r0[x0], r0[x1], tx), Mix(r1[x0], r1[x1], tx), ty);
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

struct Job {
    QString file;
    TOverlaySet set;
    int k;
    bool small;
};

bool WriteOverlays(const QString& programDir)
{
    const QString stamp = programDir + QStringLiteral("/Data/Full/.overlays");
    std::vector<Job> jobs;
    for (int s = 0; s < kOverlaySetCount; ++s) {
        const auto set = TOverlaySet(s);
        for (bool small : {false, true}) {
            const QString dir = programDir + QStringLiteral("/Data/") + (small ? QStringLiteral("Small/") : QStringLiteral("Full/")) +
                                QLatin1String(OverlaySetFolder(set));
            if (!QDir().mkpath(dir)) {
                std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
                return false;
            }
            for (int k = 0; k < OverlaySetSize(set); ++k)
                jobs.push_back({OverlayPath(programDir, set, k, small), set, k, small});
        }
    }
    QFile st(stamp);
    if (st.open(QIODevice::ReadOnly) && st.readAll() == kStamp &&
        std::all_of(jobs.begin(), jobs.end(), [](const Job& j) { return QFile::exists(j.file); }))
        return true;
    st.close();
    std::atomic<bool> ok{true};
    qv::ParallelFor(int(jobs.size()), [&](int a, int b) {
        for (int i = a; i < b; ++i) {
            const Job& j = jobs[size_t(i)];
            if (!DrawAndSave(j.file, j.set, j.k, j.small ? kSmallW : kFullW, j.small ? kSmallH : kFullH)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(j.file));
                ok = false;
            }
        }
    }, 1);
    if (!ok)
        return false;
    QFile done(stamp);
    return done.open(QIODevice::WriteOnly | QIODevice::Truncate) && done.write(kStamp) > 0;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"effect overlays", &WriteOverlays});

}  // namespace
