// Draws the picture placeholder of the recent-photo lists
// (Resources/Images/Start/Zaglushka.png, 48 x 48) and the small seamless
// texture tiles of the "Textures" folder that the first run copies to each
// user. Every tile wraps at its edges: all its noise and stripes have
// periods that divide the tile's side.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tools/datagen/Generators.h"

namespace {

// Cell counts and stripe periods have to divide this side for a tile to wrap, so a new size must
// suit them too.
constexpr int kTile = 128;
constexpr double kPi = 3.14159265358979323846;

uint32_t Hash(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Folds the point into 0..period-1 before hashing, so with period 8 point 8 reads the same value
// as point 0 and the edges meet. The added period handles negatives, as -1 % 8 is -1 in C++ and
// has to become 7.
double Lattice(int x, int y, int period, uint32_t seed)
{
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return double(Hash(x, y, seed) & 0xFFFF) / 65535.0;
}

// Value noise with `cells` cells across the tile, wrapping at the tile's edge.
double Noise(double x, double y, int cells, uint32_t seed)
{
    // Pixel 127 with 8 cells gives 7.9375; its right-hand lattice point is 8, which Lattice wraps
    // to 0.
    const double fx = x * cells / kTile, fy = y * cells / kTile;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Lattice(x0, y0, cells, seed), b = Lattice(x0 + 1, y0, cells, seed);
    const double c = Lattice(x0, y0 + 1, cells, seed), d = Lattice(x0 + 1, y0 + 1, cells, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of noise, 0..1.
double Fbm(double x, double y, int cells, int octaves, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    // Doubling a whole cell count keeps each octave periodic over the tile, so the sum wraps as
    // well.
    for (int o = 0; o < octaves; ++o, cells *= 2, amp *= 0.5) {
        sum += amp * Noise(x, y, cells, seed + uint32_t(o) * 17u);
        norm += amp;
    }
    return sum / norm;
}

QRgb Mix(QColor a, QColor b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                int(a.blue() + (b.blue() - a.blue()) * t));
}

using Shade = QRgb (*)(int x, int y);

QRgb Paper(int x, int y) { return Mix(QColor(236, 230, 214), QColor(250, 247, 238), Fbm(x, y, 8, 4, 1)); }
QRgb Canvas(int x, int y)
{
    // Both sines repeat every 4 pixels, and their product makes a weave between 0.25 and 0.75.
    const double weave = 0.5 + 0.25 * std::sin(2 * kPi * x * 32 / kTile) * std::sin(2 * kPi * y * 32 / kTile);
    return Mix(QColor(196, 182, 150), QColor(232, 222, 196), 0.6 * weave + 0.4 * Fbm(x, y, 16, 3, 2));
}
QRgb Wood(int x, int y)
{
    // y runs through six whole rings over the tile, so top and bottom meet; the noise shifts them
    // by up to 1.5 rings and wraps by itself.
    const double v = y * 6.0 / kTile + 1.5 * Fbm(x, y, 4, 3, 3);
    const double ring = 0.5 + 0.5 * std::sin(2 * kPi * v);
    return Mix(QColor(120, 72, 36), QColor(184, 128, 74), 0.7 * ring + 0.3 * Noise(x, y, 64, 4));
}
QRgb Marble(int x, int y)
{
    // The sine has two whole periods across and one down, bent by wrapping noise. The power of
    // 0.35 lifts small values towards the light colour, 0.1 to about 0.45, which leaves thin dark
    // veins around the zero crossings.
    const double v = std::abs(std::sin(2 * kPi * (x * 2.0 / kTile + y * 1.0 / kTile) + 5 * Fbm(x, y, 4, 4, 5)));
    return Mix(QColor(150, 150, 158), QColor(242, 242, 246), std::pow(v, 0.35));
}
QRgb Fabric(int x, int y)
{
    // Diagonal bands 4 pixels wide repeat every 8, which divides 128. With the noise added, the
    // blend stays within 0.15..0.85.
    const bool twill = ((x + y) / 4) % 2 == 0;
    return Mix(QColor(150, 40, 50), QColor(196, 70, 78), (twill ? 0.7 : 0.3) + 0.3 * Noise(x, y, 32, 6) - 0.15);
}
QRgb Denim(int x, int y)
{
    const bool twill = ((x - y + kTile) / 3) % 2 == 0;
    return Mix(QColor(40, 62, 110), QColor(96, 124, 170), (twill ? 0.6 : 0.25) + 0.35 * Fbm(x, y, 32, 2, 7));
}
QRgb Brick(int x, int y)
{
    // Joints sit inside the tile so its edges cut through bricks.
    const int row = ((y + 16) / 32) % (kTile / 32);
    // Bricks are 64 x 32 with 3-pixel joints, and odd rows shift by half a brick. At y = 0 the
    // offset lands on 16, mid-brick, and at y = 127 row 4 folds back to 0, so the same brick goes
    // on across the edge.
    const int bx = (x + 16 + (row % 2) * 32) % kTile;
    if ((y + 16) % 32 < 3 || bx % 64 < 3)
        return Mix(QColor(180, 176, 168), QColor(210, 206, 198), Noise(x, y, 32, 8));
    // The lattice is read by brick, not by pixel, so a brick has one base tone; the 7 gives odd
    // rows columns of their own.
    const double tone = Lattice(bx / 64 + (row % 2) * 7, row, 64, 9);
    return Mix(QColor(140, 52, 36), QColor(186, 84, 58), 0.5 * tone + 0.5 * Fbm(x, y, 16, 3, 10));
}
QRgb Stone(int x, int y) { return Mix(QColor(96, 96, 92), QColor(178, 176, 170), Fbm(x, y, 8, 5, 11)); }
QRgb Sand(int x, int y)
{
    // With 128 cells on 128 pixels each pixel hits a lattice point, so the second noise is
    // unsmoothed grain.
    return Mix(QColor(204, 178, 120), QColor(238, 218, 168), 0.6 * Fbm(x, y, 8, 3, 12) + 0.4 * Noise(x, y, 128, 13));
}
QRgb Leather(int x, int y)
{
    const double n = Fbm(x, y, 16, 3, 14);
    // Where the noise passes 0.55 the blend jumps to 0.9, which gives light patches with a sharp
    // edge.
    return Mix(QColor(76, 44, 26), QColor(128, 80, 48), n > 0.55 ? 0.9 : n);
}
QRgb Cork(int x, int y)
{
    // Noise above 0.8 takes away the speck's half of the blend and leaves dark spots.
    const double speck = Noise(x, y, 64, 15) > 0.8 ? 0.0 : 1.0;
    return Mix(QColor(132, 90, 50), QColor(200, 156, 100), 0.5 * speck + 0.5 * Fbm(x, y, 16, 3, 16));
}
QRgb Linen(int x, int y)
{
    const double threads = 0.5 + 0.25 * (std::sin(2 * kPi * x * 64 / kTile) + std::sin(2 * kPi * y * 64 / kTile));
    return Mix(QColor(208, 200, 180), QColor(236, 230, 214), 0.5 * threads + 0.5 * Noise(x, y, 64, 17));
}

QImage Tile(Shade shade)
{
    QImage img(kTile, kTile, QImage::Format_RGB32);
    for (int y = 0; y < kTile; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kTile; ++x)
            row[x] = shade(x, y);
    }
    return img;
}

QImage PlaceholderPicture()
{
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 1.5));
    p.setBrush(QColor(236, 236, 236));
    p.drawRoundedRect(QRectF(3.5, 8.5, 41, 31), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 170, 170));
    QPainterPath hills;
    hills.moveTo(6, 37);
    hills.lineTo(18, 22);
    hills.lineTo(26, 31);
    hills.lineTo(31, 26);
    hills.lineTo(42, 37);
    hills.closeSubpath();
    p.drawPath(hills);
    p.drawEllipse(QPointF(33, 16), 3.5, 3.5);
    return img;
}

// Overwrites the files on each call. A failed save does not stop the rest, as &= still evaluates
// its right side, but the function then returns false.
bool WriteRecentPictures(const QString& programDir)
{
    const QString start = QDir(programDir).filePath(QStringLiteral("Resources/Images/Start")) + QLatin1Char('/');
    const QString textures = QDir(programDir).filePath(QStringLiteral("Textures")) + QLatin1Char('/');
    if (!QDir().mkpath(start) || !QDir().mkpath(textures)) {
        std::fprintf(stderr, "datagen: cannot create the texture folders\n");
        return false;
    }
    bool ok = PlaceholderPicture().save(start + QStringLiteral("Zaglushka.png"), "PNG");
    const struct {
        const char* name;
        Shade shade;
    } tiles[] = {
        {"Paper", Paper}, {"Canvas", Canvas}, {"Wood", Wood},   {"Marble", Marble},   {"Fabric", Fabric},
        {"Denim", Denim}, {"Brick", Brick},   {"Stone", Stone}, {"Sand", Sand},       {"Leather", Leather},
        {"Cork", Cork},   {"Linen", Linen},
    };
    for (const auto& t : tiles)
        ok &= Tile(t.shade).save(textures + QLatin1String(t.name) + QStringLiteral(".jpg"), "JPEG", 92);
    if (!ok)
        std::fprintf(stderr, "datagen: cannot write the recent-list and texture pictures\n");
    return ok;
}

[[maybe_unused]] const bool registered =
    RegisterDataGenerator({"recent-list and texture pictures", &WriteRecentPictures});

}  // namespace
