// Draws the decoration pictures: the frame tiles of "SFrames/" (square
// 24-bit BMPs whose top row is the frame's outer edge and whose bottom row
// meets the photo) and the grey masks of the four "Masks/" categories
// (white keeps the photo, black hides it). Every picture is procedural and
// the same on every build.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "tools/datagen/Generators.h"

namespace {

// Computes the pictures pixel by pixel from formulas and hashed noise, without a painter.
// WriteDecor first compares the stamp and looks for the files; if it has to draw, TilePixel
// colours each frame tile for WriteBmp24, and the mask functions go to WriteShapeMask, which
// samples them into JPEGs. Mask shapes are mostly signed distances, negative inside, that Inside
// turns into a soft edge. The noise depends only on position and seed, so a changed seed or table
// order changes the pictures.
constexpr double kPi = 3.14159265358979323846;
// Tile side in pixels. The worked pixel sizes in the motifs below follow from 64.
constexpr int kTile = 64;
// Bump when a picture changes so that existing files are drawn again.
constexpr const char* kStamp = "decor 1";

// Mixes a lattice position and a seed into 32 bits, relying on unsigned wrap-around. The last
// shift folds the high bits into the low ones, which are the bits the callers mask out.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 374761393u + b * 668265263u + c * 2246822519u + 0x9E3779B9u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value noise: random values at the lattice points, blended between the four nearest, so the
// result stays within 0..1. A larger cells gives finer grain.
double Noise(double u, double v, double cells, uint32_t seed)
{
    const double fx = u * cells, fy = v * cells;
    // floor rather than a plain cast, so that negative coordinates also round down and tx and ty
    // stay in 0..1.
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    // Smoothstep weights have zero slope at the cell borders, which hides the lattice lines.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto L = [seed](int x, int y) { return double(Hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; };
    const double a = L(x0, y0), b = L(x0 + 1, y0), c = L(x0, y0 + 1), d = L(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Noise that repeats every `cells` cells across (the tiles repeat along the edge).
double WrapNoise(double u, double v, int cells, uint32_t seed)
{
    const double fx = u * cells, fy = v * cells;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto L = [seed, cells](int x, int y) {
        // Only the column wraps. With 4 cells, the right neighbour of column 3 is column 0, so the
        // tile's last pixels blend towards its first. Adding cells keeps the remainder positive
        // for a negative x. The rows do not repeat, since tiles are not stacked that way.
        return double(Hash(uint32_t(((x % cells) + cells) % cells), uint32_t(y), seed) & 0xFFFF) / 65535.0;
    };
    const double a = L(x0, y0), b = L(x0 + 1, y0), c = L(x0, y0 + 1), d = L(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Channels are on a 0..255 scale but may overshoot while colours are combined; Byte clamps them
// when the file is written.
struct Rgb {
    double r, g, b;
};
Rgb Scale(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
uint8_t Byte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// A bevel across the tile's rows: light near the outer edge, shade towards
// the photo, and a dark lip on the last rows.
double Bevel(double v)
{
    // k climbs from 0.55 at the very edge to 1.15 at v = 0.08, falls to about 1.05 at 0.25, then
    // slowly to 0.86. The pieces nearly meet, so no step shows between them.
    double k = 1.0;
    if (v < 0.08)
        k = 0.55 + v / 0.08 * 0.6;
    else if (v < 0.25)
        k = 1.15 - (v - 0.08) * 0.6;
    else
        k = 1.05 - (v - 0.25) * 0.25;
    // On a 64 pixel tile this catches rows 59 to 63.
    if (v > 0.92)
        k *= 0.55;
    return k;
}

enum class Motif { Wood, Gold, Stone, Film, Lace, Marble, Metal, Velvet, Bamboo, Rope, Mosaic, Pearl, Ice, Chrome };

// name becomes the BMP's file name, and base is the colour that the motif shades or paints over.
struct TileDef {
    const char* name;
    Motif motif;
    Rgb base;
};

// Order matters: WriteDecor gives the first entry seed 7 and adds one per entry, so "16" gets seed
// 16. Inserting an entry in the middle changes the noise of the ones after it; adding at the end
// leaves them alone.
const TileDef kTiles[] = {
    {"02", Motif::Wood, {150, 96, 52}},   {"03", Motif::Stone, {150, 146, 138}}, {"05", Motif::Velvet, {120, 20, 40}},
    {"08", Motif::Gold, {212, 170, 60}},  {"09", Motif::Marble, {225, 222, 215}}, {"10", Motif::Film, {20, 20, 22}},
    {"11", Motif::Lace, {245, 240, 232}}, {"12", Motif::Metal, {160, 165, 175}}, {"15", Motif::Bamboo, {180, 170, 90}},
    {"16", Motif::Wood, {95, 55, 30}},    {"23", Motif::Rope, {190, 160, 110}},  {"26", Motif::Mosaic, {40, 90, 150}},
    {"31", Motif::Pearl, {235, 228, 240}}, {"110", Motif::Gold, {190, 120, 70}}, {"112", Motif::Ice, {170, 210, 235}},
    {"120", Motif::Chrome, {120, 120, 130}},
};

Rgb TilePixel(const TileDef& d, int x, int y, uint32_t seed)
{
    // Tiles repeat sideways, so every motif that varies with u must complete a whole number of
    // periods over 0..1, and its noise has to be WrapNoise. Otherwise a seam shows where two tiles
    // meet.
    const double u = (x + 0.5) / kTile, v = (y + 0.5) / kTile;
    Rgb c = d.base;
    switch (d.motif) {
    case Motif::Wood: {
        // Nine bands run along the edge, and the noise shifts them by up to three bands, which
        // makes the lines wander like grain.
        const double grain = std::sin((v * 9 + WrapNoise(u, v, 4, seed) * 3) * 2 * kPi) * 0.5 + 0.5;
        c = Scale(c, 0.8 + 0.3 * grain);
        break;
    }
    case Motif::Gold: {
        const double ornament = std::sin(u * 4 * kPi) * std::sin(v * 3 * kPi);
        c = Mix(c, {255, 235, 150}, std::clamp(ornament, 0.0, 1.0) * 0.6);
        break;
    }
    case Motif::Stone:
        c = Scale(c, 0.75 + 0.45 * WrapNoise(u, v, 6, seed));
        break;
    case Motif::Film: {
        // Four holes per tile, one every 16 pixels: each covers columns 5 to 10 of its 16 and rows
        // 12 to 23.
        const bool hole = v > 0.18 && v < 0.38 && std::fmod(u * 4, 1.0) > 0.3 && std::fmod(u * 4, 1.0) < 0.7;
        if (hole)
            c = {235, 235, 235};
        break;
    }
    case Motif::Lace: {
        const double dx = std::fmod(u * 4, 1.0) - 0.5, dy = v - 0.35;
        // dx is in quarters of a tile and dy in whole tiles, so the ring is taller than wide: its
        // outer edge reaches about 5 pixels sideways and 10 up and down.
        const double r = std::sqrt(dx * dx + dy * dy * 4);
        if (r < 0.32 && r > 0.2)
            c = {200, 190, 180};
        if (v < 0.2 && std::fmod(u * 8, 1.0) < 0.5 && v < 0.2 * std::sin(std::fmod(u * 8, 1.0) * 2 * kPi) + 0.1)
            c = {215, 205, 195};
        break;
    }
    case Motif::Marble: {
        // The vein lies where the sine crosses zero. The eighth power keeps it thin: at vein = 0.1
        // the mix is still 0.43, at 0.5 it is only 0.004.
        const double vein = std::abs(std::sin((u * 2 + v + WrapNoise(u, v, 3, seed) * 1.5) * 2 * kPi));
        c = Mix(c, {120, 120, 130}, std::pow(1 - vein, 8));
        break;
    }
    case Motif::Metal:
        // v is squeezed to a tenth, so the noise changes quickly along the edge and slowly across
        // it, giving brushed streaks.
        c = Scale(c, 0.85 + 0.25 * WrapNoise(u, v * 0.1, 16, seed));
        break;
    case Motif::Velvet:
        c = Scale(c, 0.8 + 0.35 * WrapNoise(u, v, 8, seed));
        break;
    case Motif::Bamboo: {
        // Two joints per tile, each 2 pixels wide (columns 15 and 16, 47 and 48).
        const double joint = std::abs(std::fmod(u * 2, 1.0) - 0.5) < 0.04 ? 0.6 : 1.0;
        c = Scale(c, joint * (0.9 + 0.15 * std::sin(v * 6 * kPi)));
        break;
    }
    case Motif::Rope: {
        const double twist = std::sin((u * 6 + v * 2) * 2 * kPi) * 0.5 + 0.5;
        c = Scale(c, 0.7 + 0.45 * twist);
        break;
    }
    case Motif::Mosaic: {
        const int cx = int(u * 4), cy = int(v * 4);
        // Hashing the cell, not the pixel, gives each of the 4 x 4 squares a single brightness
        // from 0.7 to 1.2.
        const double k = 0.7 + 0.5 * double(Hash(uint32_t(cx), uint32_t(cy), seed) & 0xFF) / 255.0;
        // 8 % of a 16 pixel square leaves one pixel of grout, at its left and top.
        const bool grout = std::fmod(u * 4, 1.0) < 0.08 || std::fmod(v * 4, 1.0) < 0.08;
        c = grout ? Rgb{220, 215, 200} : Scale(c, k);
        break;
    }
    case Motif::Pearl: {
        // Both axes are in quarters of a tile, so the pearls are round, about 7 pixels in radius,
        // in one row centred at v = 0.375.
        const double dx = std::fmod(u * 4, 1.0) - 0.5, dy = v * 4 - 1.5;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r < 0.45)
            c = Mix({255, 255, 255}, c, r / 0.45);
        break;
    }
    case Motif::Ice:
        c = Mix(c, {250, 252, 255}, std::pow(WrapNoise(u, v, 5, seed), 3));
        break;
    case Motif::Chrome:
        // Brightness runs from 0.6 at both edges to 1.5 halfway, a single broad highlight.
        c = Scale(c, 0.6 + 0.9 * std::pow(std::sin(v * kPi), 2));
        break;
    }
    // The bevel comes last, so it shades the holes, grout and pearls as well as the base.
    return Scale(c, Bevel(v));
}

// A 24-bit bottom-up BMP.
bool WriteBmp24(const QString& path, const std::vector<Rgb>& px, int w, int h)
{
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16,
    // while 64 pixels take 192 and need no padding.
    const int stride = (w * 3 + 3) & ~3;
    // 54 bytes are the 14 byte file header plus the 40 byte info header. The zero fill supplies
    // the row padding and the header fields not set below, such as no compression.
    QByteArray data(54 + stride * h, '\0');
    // Writes byte by byte, so the file is little-endian whatever the machine is.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, uint32_t(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    data[26] = 1;
    data[28] = 24;
    put32(34, uint32_t(stride * h));
    // Horizontal and vertical resolution, in pixels per metre.
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        // A positive height means the bottom row is stored first, so picture row 0, the frame's
        // outer edge, goes at the end of the file.
        char* row = data.data() + 54 + size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const Rgb& c = px[size_t(y) * w + x];
            // BMP stores blue, green, red.
            row[x * 3] = char(Byte(c.b));
            row[x * 3 + 1] = char(Byte(c.g));
            row[x * 3 + 2] = char(Byte(c.r));
        }
    }
    QFile f(path);
    // A short write, for example on a full disk, counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// ---- masks ------------------------------------------------------------------------------

double Smooth(double e0, double e1, double x)
{
    // Needs e0 and e1 to differ, so the soft value given to Inside must be above zero. With soft =
    // 0.02, Inside gives 1 at d = -0.02, 0.5 on the outline and 0 at 0.02.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Coverage from a distance (negative inside) with a soft edge of `soft`.
double Inside(double d, double soft) { return 1 - Smooth(-soft, soft, d); }

// Signed distance to a box with half sizes hw and hh and corner radius r, which should not exceed
// either. With 0.85, 0.6 and r = 0, the point (0.95, 0) gives 0.1 and the centre gives -0.6.
double RoundRect(double x, double y, double hw, double hh, double r)
{
    const double qx = std::abs(x) - hw + r, qy = std::abs(y) - hh + r;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Exact for a circle, otherwise an approximation that is short along the longer axis: with a =
// 0.85 and b = 0.62, a point 0.1 beyond the right end gives 0.073, so the soft edge is wider
// there.
double Ellipse(double x, double y, double a, double b) { return (std::hypot(x / a, y / b) - 1) * std::min(a, b); }

// Distance along the ray from the centre, not to the nearest edge. r0 is the radius at the tips,
// r1 between them. The quarter turn puts one tip straight up.
double Star(double x, double y, int points, double r0, double r1)
{
    const double ang = std::atan2(y, x) + kPi / 2;
    const double seg = 2 * kPi / points;
    // The added 100 segments keep the argument of fmod positive, as the angle can be as low as -90
    // degrees.
    const double t = std::abs(std::fmod(ang + 100 * seg, seg) / seg - 0.5) * 2;  // 1 at tips, 0 between
    const double r = r1 + (r0 - r1) * t;
    return std::hypot(x, y) - r;
}

// Only the sign means anything: below zero is inside. The value is no distance, so the mask tests
// it against 0 instead of passing it to Inside.
double Heart(double x, double y)
{
    // the classic implicit heart, y up
    y = -y + 0.1;
    const double a = x * x + y * y - 0.16;
    return a * a * a - x * x * y * y * y * 0.8;
}

// One mask: a value 0..1 per relative point (x, y in -1..1 over the width,
// the height scaled to keep circles round).
using MaskFn = std::function<double(double x, double y)>;

// folder is decoded as UTF-8 and name as Latin-1. fn may leave 0..1, because WriteShapeMask clamps
// each sample.
struct MaskDef {
    const char* folder;
    const char* name;
    MaskFn fn;
};

// Masks are 400 x 300, so x spans -1..1 and y only -0.75..0.75, growing downwards; one unit is 200
// pixels on both axes. A box of 0.85 by 0.6 therefore leaves a margin of 30 pixels on each side.
std::vector<MaskDef> Masks()
{
    const char* rect = "Прямоугольная";
    const char* round = "Закруглённая";
    const char* complex = "Сложная форма";
    const char* style = "Стилизация";
    auto brush = [](double margin, uint32_t seed, double amp) {
        // Captured by value, because the returned function outlives this call.
        return [=](double x, double y) {
            const double n = Noise(x * 0.5 + 0.5, y * 0.5 + 0.5, 14, seed) - 0.5;
            // The noise moves the outline by up to half of amp either way: 0.12 means 0.06, or 12
            // pixels.
            const double d = RoundRect(x, y, 1 - margin, 0.75 - margin, 0.02) + n * amp;
            return Inside(d, 0.015);
        };
    };
    return {
        {rect, "001", [](double x, double y) { return Inside(RoundRect(x, y, 0.85, 0.6, 0.0), 0.06); }},
        {rect, "002", [](double x, double y) { return Inside(RoundRect(x, y, 0.9, 0.65, 0.0), 0.02); }},
        {rect, "003", [](double x, double y) { return Inside(RoundRect(x, y, 0.75, 0.5, 0.0), 0.15); }},
        {rect, "004", [](double x, double y) { return Inside(RoundRect(x, y, 0.92, 0.68, 0.05), 0.04); }},
        {rect, "005",
         [](double x, double y) {
             const double outer = Inside(RoundRect(x, y, 0.9, 0.65, 0.0), 0.02);
             // Taking abs of a distance turns the outline into a band, here about 0.03 or 6 pixels
             // wide, which the product below cuts out as a dark line.
             const double gap = Inside(std::abs(RoundRect(x, y, 0.8, 0.55, 0.0)) - 0.015, 0.005);
             return outer * (1 - gap);
         }},
        {rect, "006", [](double x, double y) { return Inside(std::max(std::abs(x) - 0.8, std::abs(y) - 0.55), 0.25); }},
        {rect, "007", [](double x, double y) { return Inside(RoundRect(x, y * 1.2, 0.7, 0.7, 0.0), 0.08); }},
        {rect, "008", [](double x, double y) { return Inside(RoundRect(x, y, 0.6, 0.6, 0.0), 0.05); }},

        {round, "001", [](double x, double y) { return Inside(Ellipse(x, y, 0.85, 0.62), 0.05); }},
        {round, "002", [](double x, double y) { return Inside(Ellipse(x, y, 0.6, 0.6), 0.04); }},
        {round, "003", [](double x, double y) { return Inside(RoundRect(x, y, 0.88, 0.62, 0.25), 0.03); }},
        {round, "004", [](double x, double y) { return Inside(Ellipse(x, y, 0.9, 0.7), 0.25); }},
        {round, "005", [](double x, double y) { return Inside(RoundRect(x, y, 0.85, 0.6, 0.5), 0.05); }},
        {round, "006", [](double x, double y) { return Inside(Ellipse(x, y, 0.5, 0.7), 0.05); }},
        {round, "007", [](double x, double y) { return Inside(RoundRect(x, y, 0.9, 0.66, 0.12), 0.02); }},
        {round, "008",
         [](double x, double y) {
             // The larger coverage joins the two shapes. The circles reach 0.02 past the middle,
             // so they overlap there.
             return std::max(Inside(Ellipse(x + 0.4, y, 0.42, 0.42), 0.03), Inside(Ellipse(x - 0.4, y, 0.42, 0.42), 0.03));
         }},

        {complex, "41", [](double x, double y) { return Inside(Star(x, y, 5, 0.72, 0.3), 0.02); }},
        {complex, "42", [](double x, double y) { return Heart(x / 0.8, y / 0.8) < 0 ? 1.0 : 0.0; }},
        {complex, "43", [](double x, double y) { return Inside(std::abs(x) / 0.85 + std::abs(y) / 0.65 - 1, 0.02); }},
        {complex, "44",
         [](double x, double y) {
             double v = 0;
             const double cx[] = {-0.45, 0.0, 0.45, -0.22, 0.22};
             const double cy[] = {0.1, -0.15, 0.1, 0.25, 0.25};
             for (int i = 0; i < 5; ++i)
                 v = std::max(v, Inside(Ellipse(x - cx[i], y - cy[i], 0.35, 0.3), 0.03));
             return v;
         }},
        {complex, "45", [](double x, double y) { return Inside(Star(x, y, 6, 0.7, 0.45), 0.03); }},
        {complex, "46",
         [](double x, double y) {
             const double a = std::atan2(y, x);
             // A whole number of lobes makes the outline meet itself where atan2 jumps from pi to
             // -pi.
             const double r = 0.6 + 0.08 * std::sin(8 * a);
             return Inside(std::hypot(x, y) - r, 0.02);
         }},
        {complex, "47",
         [](double x, double y) {
             // A half circle above y = -0.1 and straight sides below. At that height both formulas
             // give abs(x) - 0.5, so they join without a step.
             const double arch = y < -0.1 ? Ellipse(x, y + 0.1, 0.5, 0.5) : std::abs(x) - 0.5;
             // max intersects two shapes, here trimming the arch flat at y = 0.65.
             return Inside(std::max(arch, y - 0.65), 0.02);
         }},
        {complex, "48",
         [](double x, double y) {
             // Each max is a bar, the overlap of two strips; min joins the upright bar and the
             // level one.
             const double cross = std::min(std::max(std::abs(x) - 0.25, std::abs(y) - 0.65),
                                           std::max(std::abs(x) - 0.8, std::abs(y) - 0.2));
             return Inside(cross, 0.02);
         }},

        {style, "001", brush(0.08, 11, 0.12)},
        {style, "002", brush(0.12, 12, 0.2)},
        {style, "003", brush(0.05, 13, 0.06)},
        {style, "004",
         [](double x, double y) {
             const double n = Noise(x * 0.5 + 0.5, y * 0.5 + 0.5, 40, 21);
             const double d = RoundRect(x, y, 0.85, 0.6, 0.0);
             // A speckled edge: over d from -0.1 to 0.1 the noise has to beat a threshold that
             // rises from 0 to 1, so white spots thin out outwards. On the outline the threshold
             // is 0.5.
             return d < -0.1 ? 1.0 : (d > 0.1 ? 0.0 : (n > (d + 0.1) / 0.2 ? 1.0 : 0.0));
         }},
        {style, "005",
         [](double x, double y) {
             const double wave = 0.04 * std::sin(x * 30) + 0.03 * std::sin(y * 23);
             return Inside(RoundRect(x, y, 0.85, 0.6, 0.0) + wave, 0.01);
         }},
        {style, "006",
         [](double x, double y) {
             const double n = Noise(x * 0.5 + 0.5, y * 0.5 + 0.5, 6, 31) - 0.5;
             return Inside(Ellipse(x, y, 0.8, 0.6) + n * 0.3, 0.04);
         }},
        {style, "007",
         [](double x, double y) {
             // Noise cells are about 33 pixels wide and under 6 high, so they read as level brush
             // strokes. The side edge varies between 0.65 and 0.9.
             const double stroke = Noise(x * 0.5 + 0.5, y * 3, 12, 41) * 0.25;
             // The product keeps only what lies inside both limits, so the ragged sides end in
             // straight edges at top and bottom.
             return Inside(std::abs(x) - 0.75 - stroke + 0.1, 0.02) * Inside(std::abs(y) - 0.62, 0.03);
         }},
        {style, "008", brush(0.15, 14, 0.35)},
    };
}

bool WriteDecor(const QString& programDir)
{
    const QString stamp = programDir + QStringLiteral("/SFrames/.decor");
    const QString frames = programDir + QStringLiteral("/SFrames/");
    // Used for both the existence check and the writing, so the two agree on the paths.
    auto maskFile = [&programDir](const MaskDef& m) {
        return programDir + QStringLiteral("/Masks/") + QString::fromUtf8(m.folder) + QLatin1Char('/') +
               QLatin1String(m.name) + QStringLiteral(".jpg");
    };
    // Drawn already, unless the stamp changed or a file went missing.
    QFile st(stamp);
    if (st.open(QIODevice::ReadOnly) && st.readAll() == kStamp) {
        bool all = true;
        for (const TileDef& d : kTiles)
            all = all && QFile::exists(frames + QLatin1String(d.name) + QStringLiteral(".bmp"));
        for (const MaskDef& m : Masks())
            all = all && QFile::exists(maskFile(m));
        if (all)
            return true;
    }
    st.close();
    if (!QDir().mkpath(frames))
        return false;
    // Advances once per tile; see kTiles for what that means for its order.
    uint32_t seed = 7;
    for (const TileDef& d : kTiles) {
        std::vector<Rgb> px(size_t(kTile) * kTile);
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x)
                px[size_t(y) * kTile + x] = TilePixel(d, x, y, seed);
        ++seed;
        const QString file = frames + QLatin1String(d.name) + QStringLiteral(".bmp");
        if (!WriteBmp24(file, px, kTile, kTile)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    for (const MaskDef& m : Masks()) {
        const QString file = maskFile(m);
        // The folder is made for each mask, since the categories have separate ones; mkpath
        // succeeds if it already exists.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !WriteShapeMask(file, m.fn)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    // Written only after everything has been saved, so a failed first run is repeated in full.
    QFile done(stamp);
    return done.open(QIODevice::WriteOnly | QIODevice::Truncate) && done.write(kStamp) > 0;
}

// Registration happens while this constant is initialised; nothing here reads it.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"decoration frames and masks", &WriteDecor});

}  // namespace

namespace {
constexpr int kShapeMaskW = 400, kShapeMaskH = 300;
}  // namespace

// Stands outside the unnamed namespace, so other generators can link to it. fn gets x in -1..1 and
// y in -0.75..0.75 and returns the coverage, 1 for white.
bool WriteShapeMask(const QString& path, const std::function<double(double x, double y)>& fn)
{
    TBitmap32 bmp(kShapeMaskW, kShapeMaskH);
    const double aspect = double(kShapeMaskH) / kShapeMaskW;
    for (int py = 0; py < kShapeMaskH; ++py) {
        TColor32* row = bmp.ScanLine(py);
        for (int px = 0; px < kShapeMaskW; ++px) {
            // two by two samples per pixel: smooth edges for the hard shapes
            double sum = 0;
            for (int s = 0; s < 4; ++s) {
                // Samples lie a quarter and three quarters into the pixel; bit 0 of s picks the
                // column and bit 1 the row.
                const double x = ((px + 0.25 + 0.5 * (s & 1)) / kShapeMaskW) * 2 - 1;
                const double y = (((py + 0.25 + 0.5 * (s >> 1)) / kShapeMaskH) * 2 - 1) * aspect;
                // Clamped per sample, so one overshooting value cannot outweigh the other three.
                sum += std::clamp(fn(x, y), 0.0, 1.0);
            }
            // With two of four samples inside, 0.5 * 255 = 127.5 rounds to 128, which gives even a
            // hard 0 or 1 shape a grey edge.
            const uint8_t g = uint8_t(std::clamp(std::lround(sum / 4 * 255), 0L, 255L));
            row[px] = Color32(g, g, g);
        }
    }
    TImageIOParams params;
    params.JPEG_Quality = 92;
    return SaveBitmap32AsJpeg(path, bmp, params, nullptr);
}
