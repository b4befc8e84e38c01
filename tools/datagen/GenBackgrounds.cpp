// Draws the background catalogue ("Data/Cards/<Theme>/", landscape 1024 x
// 768 pictures: Nature/01.jpg is also the default calendar and card photo;
// Nature/25.jpg, Nature/36.jpg and Simple/024.jpg are named by the calendar
// styles), the seamless paper and surface tiles "Textures/01.jpg".."04.jpg"
// (the catalogue's textured look tiles 01.jpg), and the clip-art pictures
// "Images/Clipart/<Group>/" (256 x 256 PNG shapes on transparency).
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "tools/datagen/Generators.h"

namespace {

// The scene functions place things as fractions of these sizes, but some steps and offsets are
// plain pixels. The 8 pixel curve step in Hills, FantasyAurora and AbstractWaves relies on kW
// being a multiple of 8, so that the last point lands exactly on the right edge.
constexpr int kW = 1024, kH = 768;
constexpr int kClip = 256;
// The texture functions pass this as the noise side, so it also sets the grain: 8 cells over 256
// pixels are 32 pixels each. CanvasWeave's 4 pixel thread period divides it evenly, which lets the
// weave meet itself at the tile edges.
constexpr int kTile = 256;
constexpr double kPi = 3.14159265358979323846;

// Stands in for a random generator: the same a, b and seed give the same value, so a rerun places
// the same shapes. Callers pass the item index as a and a small channel number as b, which gives
// one item separate values for x, y, size and so on.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t seed)
{
    // Unsigned products wrap modulo 2^32, which is well defined. With signed integers the same
    // overflow would be undefined.
    uint32_t h = a * 374761393u + b * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Uses the low 16 bits, and both ends can occur: 0 gives 0.0 and 0xFFFF gives exactly 1.0. Code
// that scales the result to an index or a hue has to allow for that upper end.
double Unit(uint32_t h) { return double(h & 0xFFFF) / 65535.0; }

// Periodic value noise: `cells` cells across a side of `side` pixels, so the
// picture wraps at its edges.
double Noise(double x, double y, int side, int cells, uint32_t seed)
{
    // x is a double, so this is no integer division: x = 48 with 8 cells over 256 pixels gives
    // 1.5, halfway through cell 1.
    const double fx = x * cells / side, fy = y * cells / side;
    // floor rather than a plain cast, so that negative coordinates go to the cell on their left
    // and tx, ty stay in 0 to 1.
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    auto at = [&](int cx, int cy) {
        // The second modulo handles negative cells: with 8 cells, -1 becomes 7. Cell 8 becomes 0,
        // so the last cell blends towards the first one, and this is what makes the noise
        // periodic.
        cx = ((cx % cells) + cells) % cells;
        cy = ((cy % cells) + cells) % cells;
        return Unit(Hash(uint32_t(cx), uint32_t(cy), seed));
    };
    // Smoothstep weights have zero slope at 0 and 1, so neighbouring cells join without a visible
    // crease. A fraction of 0.5 stays 0.5, while 0.25 drops to about 0.16.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    // Blends along x on the cell's upper and lower lattice rows, then along y between the two
    // results. The weights lie in 0 to 1, so the noise never leaves the range of Unit.
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Sums four layers of Noise, each with twice the cells and half the strength of the one before.
// Starting from 8 cells the layers have 8, 16, 32 and 64; whole numbers of cells keep each layer
// periodic over `side`. Each layer takes the next seed, so one call uses four seeds in a row.
double Fractal(double x, double y, int side, int cells, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < 4; ++o, cells *= 2, amp *= 0.5) {
        sum += amp * Noise(x, y, side, cells, seed + uint32_t(o));
        norm += amp;
    }
    // The strengths 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375, so dividing by their sum brings
    // the result back to 0 to 1.
    return sum / norm;
}

QImage Canvas()
{
    // QImage leaves its pixels uninitialised, so the fill has to come before any painting. RGB32
    // carries no transparency, which suits the JPEG output.
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// horizon is the fraction of the height where the bottom colour is reached: 0.7 ends the blend at
// y = 537.6. The fill still covers the whole canvas, because a gradient continues with its last
// colour beyond its end. It therefore has to be the first layer.
void Sky(QPainter& p, QColor top, QColor bottom, double horizon = 1.0)
{
    QLinearGradient g(0, 0, 0, kH * horizon);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(0, 0, kW, kH, g);
}

// Fills everything from a wavy ridge down to the bottom edge, so ranges must be drawn from the
// farthest to the nearest. y grows downwards, so a larger base means a lower ridge. The two sines
// together move the ridge by at most 1.4 * amp, for example 42 pixels for amp 30.
void Hills(QPainter& p, double base, double amp, double freq, double phase, QColor color)
{
    QPainterPath path;
    path.moveTo(0, kH);
    for (int x = 0; x <= kW; x += 8)
        path.lineTo(x, base + amp * std::sin(x * freq + phase) + amp * 0.4 * std::sin(x * freq * 2.7 + phase * 1.3));
    path.lineTo(kW, kH);
    path.closeSubpath();
    // fillPath takes its own colour and draws no outline, so the pen and brush left by an earlier
    // helper don't matter here.
    p.fillPath(path, color);
}

// Paints a disc of radius r with a halo out to 3 * r in one ellipse. The gradient is solid up to
// 0.33 of its radius: for r = 40 that is about 40 of 120 pixels. The painter is left without a pen
// and with the gradient as brush.
void Sun(QPainter& p, QPointF c, double r, QColor core)
{
    QRadialGradient g(c, r * 3);
    g.setColorAt(0, core);
    g.setColorAt(0.33, core);
    // The outer stop keeps the core's colour and changes just the alpha, so the halo fades to
    // nothing at the rim of the ellipse and shows no edge.
    QColor glow = core;
    glow.setAlpha(0);
    g.setColorAt(1, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r * 3, r * 3);
}

// Draws a fir of height h standing on y = ground. The trunk comes first so that the crown covers
// its upper part. With ground 500 and h 100 the three tiers start at 400, 422 and 444 and are 40
// high, so they overlap, and the last ends at 484, leaving 16 pixels of trunk in sight.
void Tree(QPainter& p, double x, double ground, double h, QColor crown)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 64, 40));
    p.drawRect(QRectF(x - h * 0.05, ground - h * 0.35, h * 0.1, h * 0.35));
    p.setBrush(crown);
    QPolygonF fir;
    for (int i = 0; i < 3; ++i) {
        const double top = ground - h + i * h * 0.22, w = h * (0.22 + i * 0.08);
        // The polygon is reused for each tier; without clearing, the next tier would also contain
        // the corners of the earlier ones.
        fir.clear();
        fir << QPointF(x, top) << QPointF(x - w, top + h * 0.4) << QPointF(x + w, top + h * 0.4);
        p.drawPolygon(fir);
    }
}

// Scatters dots with radii of 0.6 to 2.4 pixels and alpha from 120 to 255 between the top edge and
// maxY. Channels 1 to 4 of Hash supply x, y, radius and alpha, so these vary independently of each
// other.
void Stars(QPainter& p, int count, uint32_t seed, double maxY)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = Unit(Hash(uint32_t(i), 1, seed)) * kW, y = Unit(Hash(uint32_t(i), 2, seed)) * maxY;
        const double r = 0.6 + 1.8 * Unit(Hash(uint32_t(i), 3, seed));
        p.setBrush(QColor(255, 255, 230, 120 + int(135 * Unit(Hash(uint32_t(i), 4, seed)))));
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// Asks the callback for a colour once per circle, passing its index. Centres lie anywhere on the
// canvas, so circles near the border are cut off by it. The hash channels 11 to 13 differ from
// those in Stars, so one seed can serve both without giving matching positions.
void Circles(QPainter& p, int count, uint32_t seed, const std::function<QColor(int)>& color, double rMin, double rMax)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = Unit(Hash(uint32_t(i), 11, seed)) * kW, y = Unit(Hash(uint32_t(i), 12, seed)) * kH;
        const double r = rMin + (rMax - rMin) * Unit(Hash(uint32_t(i), 13, seed));
        p.setBrush(color(i));
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// ---- the five themes ------------------------------------------------------------

QImage NatureMeadow()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, QColor(70, 140, 220), QColor(200, 228, 250), 0.7);
    Sun(p, QPointF(kW * 0.78, kH * 0.2), 40, QColor(255, 240, 170));
    Hills(p, kH * 0.6, 30, 0.006, 0.5, QColor(110, 160, 90));
    Hills(p, kH * 0.72, 24, 0.009, 2.0, QColor(80, 140, 60));
    Hills(p, kH * 0.85, 16, 0.013, 4.0, QColor(60, 120, 45));
    // The ground line repeats every three trees and the height every second one, so the row looks
    // uneven without random numbers. The seventh tree has the same size and ground line as the
    // first.
    for (int i = 0; i < 7; ++i)
        Tree(p, 80 + i * 140.0, kH * (0.74 + 0.02 * (i % 3)), 110 + 20 * (i % 2), QColor(30, 90, 40));
    return img;
}

QImage NatureSunset()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, QColor(60, 40, 110), QColor(250, 150, 80), 0.75);
    // Must precede the hills: the solid disc reaches down to about y = 536, and the first ridge
    // runs around y = 522, so it hides the sun's lower rim.
    Sun(p, QPointF(kW * 0.5, kH * 0.62), 60, QColor(255, 210, 120));
    Hills(p, kH * 0.68, 40, 0.005, 1.0, QColor(90, 50, 80));
    Hills(p, kH * 0.8, 20, 0.011, 3.0, QColor(50, 30, 55));
    return img;
}

QImage NatureLake()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, QColor(120, 180, 235), QColor(225, 240, 250), 0.55);
    Hills(p, kH * 0.5, 50, 0.004, 0.2, QColor(120, 130, 150));
    QLinearGradient water(0, kH * 0.58, 0, kH);
    water.setColorAt(0, QColor(90, 150, 190));
    water.setColorAt(1, QColor(30, 80, 120));
    // Covers the foot of the hills, which Hills has filled down to the bottom edge. 0.58 and 0.42
    // add up to the full height, so no strip is left uncovered.
    p.fillRect(QRectF(0, kH * 0.58, kW, kH * 0.42), water);
    p.setPen(QPen(QColor(255, 255, 255, 70), 2));
    for (int i = 0; i < 40; ++i) {
        // The ripples go from y = 460.8 in steps of 7.5 to 753.3, inside the water. They start at
        // x = 819 at most and are 60 to 140 long, so they end before the right edge.
        const double y = kH * 0.6 + i * 7.5, x = Unit(Hash(uint32_t(i), 5, 9)) * kW * 0.8;
        p.drawLine(QPointF(x, y), QPointF(x + 60 + 80 * Unit(Hash(uint32_t(i), 6, 9)), y));
    }
    return img;
}

QImage NatureForest()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, QColor(180, 210, 190), QColor(235, 245, 225), 0.6);
    Hills(p, kH * 0.55, 20, 0.007, 1.5, QColor(120, 160, 120));
    // Rows go from back to front: each is lower, taller and darker than the last, with heights
    // 150, 190 and 230 and green values 110, 80 and 50. Drawing them in this order lets near trees
    // cover far ones.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 12; ++i) {
            const double x = i * 92.0 + row * 35 + 20 * Unit(Hash(uint32_t(i), uint32_t(row), 3));
            const int shade = 110 - row * 30;
            Tree(p, x, kH * (0.62 + row * 0.12), 150 + row * 40, QColor(20, shade, 40));
        }
    return img;
}

QImage NatureField()
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, QColor(90, 160, 230), QColor(210, 230, 250), 0.55);
    // The circles serve as clouds, but their centres may fall anywhere on the canvas. The field
    // painted next covers whatever lies below the horizon at y = 422.4, so the order matters.
    Circles(p, 6, 21, [](int) { return QColor(255, 255, 255, 200); }, 30, 60);
    QLinearGradient field(0, kH * 0.55, 0, kH);
    field.setColorAt(0, QColor(225, 200, 90));
    field.setColorAt(1, QColor(190, 150, 50));
    p.fillRect(QRectF(0, kH * 0.55, kW, kH * 0.45), field);
    p.setPen(QPen(QColor(160, 120, 40), 2));
    // The furrows fan out from one point on the horizon. Their lower ends run from x = -512 for i
    // = 0 through 512 for i = 30 to about 1502 for i = 59; the ends outside the canvas are
    // clipped, so the outer furrows leave through the sides.
    for (int i = 0; i < 60; ++i) {
        const double x = i * kW / 60.0;
        p.drawLine(QPointF(kW / 2.0, kH * 0.55), QPointF(x * 2 - kW / 2.0, kH));
    }
    return img;
}

QImage FantasyNight(uint32_t seed, QColor top, QColor bottom, QColor planet)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, top, bottom);
    Stars(p, 400, seed, kH);
    // The third argument is the focal point, where the lightest colour sits. Placing it up and to
    // the left of the centre makes the disc look like a lit ball.
    QRadialGradient g(QPointF(kW * 0.3, kH * 0.35), 150, QPointF(kW * 0.25, kH * 0.3));
    g.setColorAt(0, planet.lighter(150));
    g.setColorAt(1, planet.darker(200));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // The seed moves the planet to the right: 40 pixels for seed 1, 120 for seed 3. The modulo
    // keeps the shift below 300, so the disc's right rim stays below x = 757 and inside the canvas
    // for any seed.
    p.drawEllipse(QPointF(kW * 0.3 + seed * 40 % 300, kH * 0.35), 150, 150);
    return img;
}

QImage FantasyAurora(uint32_t seed)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    Sky(p, QColor(5, 10, 40), QColor(20, 40, 80));
    Stars(p, 250, seed, kH * 0.7);
    for (int band = 0; band < 4; ++band) {
        QPainterPath path;
        const double base = kH * (0.25 + band * 0.08);
        path.moveTo(0, base);
        for (int x = 0; x <= kW; x += 8)
            path.lineTo(x, base + 60 * std::sin(x * 0.006 + band + seed));
        // The hue starts at a value set by the seed and moves 15 degrees per band: seed 4 gives
        // 220, 235, 250 and 265. The bands narrow from 30 to 15 pixels, and the low alpha lets the
        // stars shine through. Setting a pen is required because Stars leaves none.
        p.setPen(QPen(QColor::fromHsv(int(100 + seed * 30 + band * 15) % 360, 170, 255, 90), 30 - band * 5));
        // Stars leaves its last brush on the painter, and drawPath would use it to fill the area
        // between the curve and its chord.
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    Hills(p, kH * 0.85, 30, 0.01, seed, QColor(5, 10, 20));
    return img;
}

// The margins keep each balloon whole: x stays within 60 to 964 for a half width of 40, and y
// within 100 to 568. The string ends 200 below the centre, so at the lowest position it just
// reaches the bottom edge at 768.
QImage HolidayBalloons(uint32_t seed, QColor back)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), back);
    static const QColor colors[] = {QColor(230, 60, 70), QColor(250, 200, 40), QColor(60, 150, 230),
                                    QColor(90, 200, 100), QColor(200, 90, 220)};
    for (int i = 0; i < 14; ++i) {
        const double x = 60 + Unit(Hash(uint32_t(i), 1, seed)) * (kW - 120);
        const double y = 100 + Unit(Hash(uint32_t(i), 2, seed)) * (kH - 300);
        p.setPen(QPen(QColor(90, 90, 90), 1.5));
        p.drawLine(QPointF(x, y + 55), QPointF(x + 10, y + 200));
        p.setPen(Qt::NoPen);
        p.setBrush(colors[i % 5]);
        p.drawEllipse(QPointF(x, y), 40, 55);
    }
    return img;
}

QImage HolidayConfetti(uint32_t seed, QColor back)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), back);
    for (int i = 0; i < 300; ++i) {
        const double x = Unit(Hash(uint32_t(i), 1, seed)) * kW, y = Unit(Hash(uint32_t(i), 2, seed)) * kH;
        // Moving the origin to the piece lets it turn about its own centre. Without save and
        // restore the shifts and rotations would add up from one piece to the next.
        p.save();
        p.translate(x, y);
        p.rotate(360 * Unit(Hash(uint32_t(i), 3, seed)));
        // Unit can return exactly 1.0, which would give hue 360. fromHsv accepts 0 to 359, so the
        // modulo turns that case into 0.
        p.fillRect(QRectF(-6, -3, 12, 6), QColor::fromHsv(int(360 * Unit(Hash(uint32_t(i), 4, seed))) % 360, 200, 240));
        p.restore();
    }
    return img;
}

QImage AbstractWaves(uint32_t seed, QColor a, QColor b)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, kW, kH);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
    // The waves lie 64 pixels apart, each shifted in phase by 0.5 against its neighbour, and the
    // seed shifts them all. No brush has been set on this painter, so drawPath strokes the curves
    // without filling them.
    for (int i = 0; i < 12; ++i) {
        QPainterPath path;
        path.moveTo(0, kH * i / 12.0);
        for (int x = 0; x <= kW; x += 8)
            path.lineTo(x, kH * i / 12.0 + 40 * std::sin(x * 0.01 + i * 0.5 + seed));
        p.setPen(QPen(QColor(255, 255, 255, 60), 6));
        p.drawPath(path);
    }
    return img;
}

QImage AbstractCircles(uint32_t seed, QColor back)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), back);
    // Hues advance 9 degrees per circle, so 40 circles span 351 degrees, nearly the whole colour
    // wheel, starting at seed * 50. With alpha 110 the overlaps show mixed colours.
    Circles(p, 40, seed, [seed](int i) { return QColor::fromHsv(int(seed * 50 + i * 9) % 360, 160, 230, 110); }, 20,
            140);
    return img;
}

QImage AbstractStripes(uint32_t seed)
{
    QImage img = Canvas();
    QPainter p(&img);
    // A stripe is 42.67 pixels wide, so its borders fall between pixels. The extra pixel of width
    // closes possible gaps, and the next stripe paints over it.
    for (int i = 0; i < 24; ++i)
        p.fillRect(QRectF(i * kW / 24.0, 0, kW / 24.0 + 1, kH), QColor::fromHsv(int(seed * 30 + i * 12) % 360, 120, 220));
    // Switched on after the stripes on purpose of order: their edges stay hard, while the circle
    // gets a smooth rim.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawEllipse(QPointF(kW / 2.0, kH / 2.0), 300, 300);
    return img;
}

// The radial form has a radius of 716.8 while the corners are 640 from the centre, so they reach
// about 89 percent of the way from a to b. The vertical form runs the full way from a at the top
// to b at the bottom.
QImage SimpleGradient(QColor a, QColor b, bool radial)
{
    QImage img = Canvas();
    QPainter p(&img);
    if (radial) {
        QRadialGradient g(QPointF(kW / 2.0, kH / 2.0), kW * 0.7);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(img.rect(), g);
    } else {
        QLinearGradient g(0, 0, 0, kH);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(img.rect(), g);
    }
    return img;
}

QImage SimpleDots(QColor back, QColor dot)
{
    QImage img = Canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(img.rect(), back);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    for (int y = 16; y < kH; y += 32)
        for (int x = 16 + (y / 32 % 2) * 16; x < kW; x += 32)
            p.drawEllipse(QPointF(x, y), 5, 5);
    return img;
}

// ---- textures ----------------------------------------------------------------------

QImage TextureTile(const std::function<QRgb(int x, int y)>& shade)
{
    QImage img(kTile, kTile, QImage::Format_RGB32);
    for (int y = 0; y < kTile; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < kTile; ++x)
            row[x] = shade(x, y);
    }
    return img;
}

// qRgb keeps just the low eight bits of each channel, so 258 would turn into 2, a nearly black
// speck on light paper. The fraction is cut off, not rounded.
int Clamp8(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

// Centring the noise on 0 keeps the mean brightness near 238. The two terms add at most 15 and 5,
// so v can reach 258 and the clamp is really needed. Taking less from red than from green and blue
// gives a warm tint.
QRgb Paper(int x, int y)
{
    const double n = Fractal(x, y, kTile, 8, 101) - 0.5;
    const double fibre = Noise(x, y * 0.25, kTile, 32, 102) - 0.5;
    const double v = 238 + 30 * n + 10 * fibre;
    return qRgb(Clamp8(v), Clamp8(v - 3), Clamp8(v - 10));
}

QRgb CanvasWeave(int x, int y)
{
    // With a period of 4 pixels each sine takes the values 0, 8, 0 and -8, which gives threads in
    // both directions. Together with the noise, v stays between 189 and 241.
    const double weave = 8 * std::sin(2 * kPi * x / 4.0) + 8 * std::sin(2 * kPi * y / 4.0);
    const double v = 215 + weave + 20 * (Fractal(x, y, kTile, 4, 201) - 0.5);
    return qRgb(Clamp8(v), Clamp8(v - 8), Clamp8(v - 22));
}

QRgb Plaster(int x, int y)
{
    const double v = 200 + 60 * (Fractal(x, y, kTile, 16, 301) - 0.5);
    return qRgb(Clamp8(v), Clamp8(v), Clamp8(v - 4));
}

// Folds the noise at its middle value: n = 0.5 gives ridge 1 and brightness 250, n = 0.25 gives
// 220, and 0 or 1 gives 190. Bright creases therefore appear along the lines where the noise
// crosses 0.5.
QRgb Crumpled(int x, int y)
{
    const double n = Fractal(x, y, kTile, 4, 401);
    const double ridge = 1 - std::fabs(2 * n - 1);
    const double v = 190 + 60 * ridge;
    return qRgb(Clamp8(v), Clamp8(v - 2), Clamp8(v - 6));
}

// ---- clip art ----------------------------------------------------------------------

using TShape = std::function<void(QPainter&)>;

// Gives each shape a fresh painter with a dark rounded 4 pixel outline, no brush and an untouched
// transform. A shape may therefore change the pen or rotate the painter without restoring it.
// Shapes work in 256 x 256 coordinates, and what they leave unpainted stays transparent.
QImage ClipArt(const TShape& draw)
{
    QImage img(kClip, kClip, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(p);
    return img;
}

void Paw(QPainter& p)
{
    p.setBrush(QColor(120, 80, 50));
    p.drawEllipse(QPointF(128, 160), 55, 45);
    const QPointF toes[] = {{68, 100}, {105, 70}, {151, 70}, {188, 100}};
    for (const QPointF& t : toes)
        p.drawEllipse(t, 22, 26);
}

void Fish(QPainter& p)
{
    p.setBrush(QColor(250, 150, 40));
    p.drawEllipse(QPointF(115, 128), 75, 45);
    p.drawPolygon(QPolygonF({QPointF(185, 128), QPointF(235, 88), QPointF(235, 168)}));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(75, 118), 6, 6);
}

// Appends a closed outline to the path: from the lower tip up the left side to the notch, then
// down the mirrored right side. With centre 128, 128 and s = 100 the tip is at y = 218 and the
// notch at y = 78. The control points lie far outside, but the curve itself gets no farther left
// than about x = 36.
void HeartPath(QPainterPath& path, double cx, double cy, double s)
{
    path.moveTo(cx, cy + 0.9 * s);
    path.cubicTo(cx - 1.6 * s, cy - 0.2 * s, cx - 0.8 * s, cy - 1.3 * s, cx, cy - 0.5 * s);
    path.cubicTo(cx + 0.8 * s, cy - 1.3 * s, cx + 1.6 * s, cy - 0.2 * s, cx, cy + 0.9 * s);
}

void Heart(QPainter& p)
{
    QPainterPath path;
    HeartPath(path, 128, 128, 100);
    p.setBrush(QColor(220, 30, 60));
    p.drawPath(path);
}

void Rings(QPainter& p)
{
    // Without a fill the first ring stays visible through the second.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(220, 170, 40), 16));
    p.drawEllipse(QPointF(100, 140), 55, 55);
    p.drawEllipse(QPointF(156, 120), 55, 55);
}

void Car(QPainter& p)
{
    p.setBrush(QColor(30, 100, 200));
    QPainterPath body;
    body.moveTo(20, 170);
    body.lineTo(20, 130);
    body.lineTo(70, 120);
    body.lineTo(100, 80);
    body.lineTo(170, 80);
    body.lineTo(205, 120);
    body.lineTo(236, 130);
    body.lineTo(236, 170);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(200, 230, 250));
    p.drawRect(QRectF(108, 90, 55, 30));
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(70, 172), 26, 26);
    p.drawEllipse(QPointF(188, 172), 26, 26);
}

void Wheel(QPainter& p)
{
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(128, 128), 100, 100);
    p.setBrush(QColor(190, 190, 200));
    p.drawEllipse(QPointF(128, 128), 55, 55);
    // Spokes are 72 degrees apart and end on the rim of the inner disc, since both use the radius
    // 55.
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * kPi / 5;
        p.drawLine(QPointF(128, 128), QPointF(128 + 55 * std::cos(a), 128 + 55 * std::sin(a)));
    }
}

void Lipstick(QPainter& p)
{
    p.setBrush(QColor(200, 170, 60));
    p.drawRect(QRectF(98, 140, 60, 90));
    p.setBrush(QColor(200, 20, 70));
    QPainterPath tip;
    tip.moveTo(106, 140);
    tip.lineTo(106, 60);
    tip.lineTo(150, 35);
    tip.lineTo(150, 140);
    tip.closeSubpath();
    p.drawPath(tip);
}

void Mirror(QPainter& p)
{
    p.setBrush(QColor(230, 120, 170));
    // The handle begins at y = 150, inside the oval that ends at 175, so it must be drawn first
    // for the oval to cover its top.
    p.drawRoundedRect(QRectF(116, 150, 24, 90), 10, 10);
    p.drawEllipse(QPointF(128, 95), 70, 80);
    p.setBrush(QColor(210, 235, 250));
    p.drawEllipse(QPointF(128, 95), 55, 65);
}

void Book(QPainter& p)
{
    p.setBrush(QColor(160, 40, 40));
    p.drawRect(QRectF(40, 60, 176, 140));
    p.setBrush(QColor(250, 245, 230));
    p.drawRect(QRectF(50, 70, 74, 120));
    p.drawRect(QRectF(132, 70, 74, 120));
}

void Pencil(QPainter& p)
{
    // Puts the origin at the picture's centre, so the pencil can be drawn lying flat and be turned
    // as a whole. Negative angles turn anticlockwise, which sends the tip from (100, 0) to about
    // (199, 57), the upper right.
    p.translate(128, 128);
    p.rotate(-45);
    p.setBrush(QColor(250, 200, 40));
    p.drawRect(QRectF(-90, -18, 150, 36));
    p.setBrush(QColor(240, 200, 160));
    p.drawPolygon(QPolygonF({QPointF(60, -18), QPointF(100, 0), QPointF(60, 18)}));
    p.setBrush(QColor(240, 130, 150));
    p.drawRect(QRectF(-110, -18, 20, 36));
}

void Flower(QPainter& p)
{
    p.setBrush(QColor(240, 90, 160));
    for (int i = 0; i < 6; ++i) {
        const double a = i * kPi / 3;
        p.drawEllipse(QPointF(128 + 55 * std::cos(a), 128 + 55 * std::sin(a)), 38, 38);
    }
    // The petals reach to within 17 pixels of the centre and leave a small gap there. The disc of
    // radius 35 covers it, so it has to come last.
    p.setBrush(QColor(250, 210, 40));
    p.drawEllipse(QPointF(128, 128), 35, 35);
}

void Tulip(QPainter& p)
{
    p.setPen(QPen(QColor(40, 120, 40), 8));
    p.drawLine(QPointF(128, 120), QPointF(128, 240));
    // Replaces the thick green stem pen, which would otherwise outline the cup. The cup then hides
    // the top 20 pixels of the stem.
    p.setPen(QPen(QColor(40, 40, 40), 4));
    p.setBrush(QColor(230, 40, 40));
    QPainterPath cup;
    cup.moveTo(78, 50);
    cup.lineTo(103, 80);
    cup.lineTo(128, 45);
    cup.lineTo(153, 80);
    cup.lineTo(178, 50);
    cup.cubicTo(185, 120, 160, 140, 128, 140);
    cup.cubicTo(96, 140, 71, 120, 78, 50);
    p.drawPath(cup);
}

void Snowflake(QPainter& p)
{
    p.setPen(QPen(QColor(60, 140, 220), 10, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        const double a = i * kPi / 3;
        const QPointF c(128, 128), e(128 + 105 * std::cos(a), 128 + 105 * std::sin(a));
        p.drawLine(c, e);
        const QPointF m(128 + 65 * std::cos(a), 128 + 65 * std::sin(a));
        // Two side branches leave each arm 65 pixels from the centre, turned 45 degrees to either
        // side of the arm's direction, so they point outwards.
        for (double side : {-1.0, 1.0}) {
            const double b = a + side * kPi / 4;
            p.drawLine(m, QPointF(m.x() + 30 * std::cos(b), m.y() + 30 * std::sin(b)));
        }
    }
}

void FirTree(QPainter& p)
{
    p.setBrush(QColor(110, 70, 40));
    p.drawRect(QRectF(113, 200, 30, 40));
    p.setBrush(QColor(30, 130, 60));
    // The tiers start at 20, 70 and 120 and are 80 high, so neighbours overlap by 30. The last one
    // ends at y = 200, exactly where the trunk begins.
    for (int i = 0; i < 3; ++i) {
        const double top = 20 + i * 50, w = 50 + i * 30;
        p.drawPolygon(QPolygonF({QPointF(128, top), QPointF(128 - w, top + 80), QPointF(128 + w, top + 80)}));
    }
    p.setBrush(QColor(250, 220, 40));
    p.drawEllipse(QPointF(128, 22), 12, 12);
}

void Apple(QPainter& p)
{
    p.setBrush(QColor(210, 30, 40));
    p.drawEllipse(QPointF(100, 145), 65, 75);
    p.drawEllipse(QPointF(156, 145), 65, 75);
    p.setBrush(QColor(60, 150, 50));
    p.drawEllipse(QPointF(150, 55), 25, 12);
}

void Cup(QPainter& p)
{
    p.setBrush(QColor(245, 245, 240));
    p.drawRoundedRect(QRectF(50, 80, 120, 130), 20, 20);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(185, 140), 30, 35);
    p.setBrush(QColor(120, 70, 40));
    p.drawRect(QRectF(60, 90, 100, 14));
}

void MedCross(QPainter& p)
{
    p.setBrush(QColor(220, 30, 40));
    p.drawRect(QRectF(98, 30, 60, 196));
    p.drawRect(QRectF(30, 98, 196, 60));
}

void Pill(QPainter& p)
{
    p.translate(128, 128);
    p.rotate(-30);
    p.setBrush(QColor(240, 240, 240));
    p.drawRoundedRect(QRectF(-100, -38, 200, 76), 38, 38);
    p.setBrush(QColor(60, 120, 220));
    QPainterPath half;
    half.addRoundedRect(QRectF(-100, -38, 200, 76), 38, 38);
    QPainterPath right;
    right.addRect(QRectF(0, -40, 110, 80));
    // Cuts the coloured half out of the same rounded outline, so its curve matches the white shape
    // beneath. The rectangle is larger than the pill except at x = 0, the middle after the
    // translate, which becomes the seam.
    p.drawPath(half.intersected(right));
}

void Ball(QPainter& p)
{
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(128, 128), 100, 100);
    p.setBrush(QColor(30, 30, 30));
    QPolygonF pent;
    for (int i = 0; i < 5; ++i) {
        // y grows downwards, so starting at -90 degrees puts the first corner at the top.
        const double a = -kPi / 2 + i * 2 * kPi / 5;
        pent << QPointF(128 + 35 * std::cos(a), 128 + 35 * std::sin(a));
    }
    p.drawPolygon(pent);
}

void Dumbbell(QPainter& p)
{
    p.setBrush(QColor(90, 90, 100));
    p.drawRect(QRectF(60, 118, 136, 20));
    p.drawRoundedRect(QRectF(25, 70, 40, 116), 8, 8);
    p.drawRoundedRect(QRectF(191, 70, 40, 116), 8, 8);
}

void Gear(QPainter& p)
{
    QPainterPath path;
    const int teeth = 10;
    for (int i = 0; i < teeth * 2; ++i) {
        // Twenty sections of 18 degrees alternate between radius 105 for a tooth and 80 for a gap.
        // One section ends at the angle where the next begins, so the line joining them runs
        // straight along the radius and forms the tooth's side.
        const double a0 = i * kPi / teeth, a1 = (i + 1) * kPi / teeth;
        const double r = i % 2 ? 80 : 105;
        const QPointF p0(128 + r * std::cos(a0), 128 + r * std::sin(a0));
        const QPointF p1(128 + r * std::cos(a1), 128 + r * std::sin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // QPainterPath fills by the odd-even rule unless told otherwise, so a circle inside the
    // outline becomes a transparent hole instead of a disc.
    path.addEllipse(QPointF(128, 128), 30, 30);
    p.setBrush(QColor(150, 155, 165));
    p.drawPath(path);
}

void Bulb(QPainter& p)
{
    p.setBrush(QColor(255, 230, 90));
    p.drawEllipse(QPointF(128, 100), 70, 75);
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(98, 170, 60, 50));
}

void Suitcase(QPainter& p)
{
    p.setBrush(QColor(150, 90, 40));
    p.drawRoundedRect(QRectF(30, 80, 196, 140), 14, 14);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(98, 50, 60, 34), 8, 8);
    p.drawLine(QPointF(30, 130), QPointF(226, 130));
}

void Palm(QPainter& p)
{
    p.setPen(QPen(QColor(130, 90, 50), 16, Qt::SolidLine, Qt::RoundCap));
    QPainterPath trunk;
    trunk.moveTo(140, 240);
    trunk.quadTo(110, 150, 130, 80);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trunk);
    p.setPen(QPen(QColor(30, 140, 60), 14, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 5; ++i) {
        // Angles run from 180 to 360 degrees in steps of 45, and the sine is zero or negative
        // there, so the leaves arch over the trunk. The outer two end at (35, 130) and (225, 130),
        // the middle one at (130, 60).
        const double a = kPi + i * kPi / 4;
        QPainterPath leaf;
        leaf.moveTo(130, 80);
        leaf.quadTo(130 + 60 * std::cos(a - 0.3), 60 + 60 * std::sin(a - 0.3), 130 + 95 * std::cos(a),
                    90 + 70 * std::sin(a) + 40);
        p.drawPath(leaf);
    }
}

void Star(QPainter& p)
{
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Ten corners alternate between radius 110 and 45, beginning with a point at the top. The
        // centre is at y = 135 because the lower points reach less far down than the top one
        // reaches up: the star spans about 25 to 224.
        const double a = -kPi / 2 + i * kPi / 5, r = i % 2 ? 45 : 110;
        star << QPointF(128 + r * std::cos(a), 135 + r * std::sin(a));
    }
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(star);
}

void Balloon(QPainter& p)
{
    p.drawLine(QPointF(128, 170), QPointF(138, 245));
    p.setBrush(QColor(60, 170, 230));
    p.drawEllipse(QPointF(128, 100), 65, 80);
}

// ---- writing -----------------------------------------------------------------------

bool Save(const QImage& img, const QString& file, const char* format)
{
    if (img.save(file, format, QByteArrayView(format) == "JPG" ? 90 : -1))
        return true;
    std::fprintf(stderr, "datagen: cannot write %s\n", qPrintable(file));
    return false;
}

// Carries on after a failure and returns false if any folder or file could not be written. `ok &=
// Save(...)` evaluates the call even when ok is already false, whereas `ok = ok && Save(...)`
// would skip the remaining pictures.
bool WriteBackgrounds(const QString& programDir)
{
    const QDir root(programDir);
    bool ok = true;
    // Creates the folder with its parents; one that exists already counts as success. The path is
    // returned with a trailing slash, so callers append just the file name. It is returned after a
    // failure too, with ok cleared through the captured reference.
    auto folder = [&](const QString& sub) {
        const QString path = root.filePath(sub) + QLatin1Char('/');
        if (!QDir().mkpath(path)) {
            std::fprintf(stderr, "datagen: cannot create %s\n", qPrintable(path));
            ok = false;
        }
        return path;
    };

    const QString nature = folder(QStringLiteral("Data/Cards/Nature"));
    ok &= Save(NatureMeadow(), nature + QStringLiteral("01.jpg"), "JPG");
    ok &= Save(NatureLake(), nature + QStringLiteral("07.jpg"), "JPG");
    ok &= Save(NatureForest(), nature + QStringLiteral("12.jpg"), "JPG");
    ok &= Save(NatureSunset(), nature + QStringLiteral("25.jpg"), "JPG");
    ok &= Save(NatureField(), nature + QStringLiteral("36.jpg"), "JPG");

    const QString fantasy = folder(QStringLiteral("Data/Cards/Fantasy"));
    // The first argument is the seed, which fixes both the stars and the planet's position;
    // changing it changes the picture behind this file name.
    ok &= Save(FantasyNight(1, QColor(10, 10, 50), QColor(70, 30, 110), QColor(200, 120, 60)), fantasy + QStringLiteral("01.jpg"), "JPG");
    ok &= Save(FantasyNight(2, QColor(0, 30, 60), QColor(0, 90, 120), QColor(120, 200, 220)), fantasy + QStringLiteral("02.jpg"), "JPG");
    ok &= Save(FantasyNight(3, QColor(40, 0, 40), QColor(120, 40, 80), QColor(230, 200, 120)), fantasy + QStringLiteral("03.jpg"), "JPG");
    ok &= Save(FantasyAurora(4), fantasy + QStringLiteral("04.jpg"), "JPG");
    ok &= Save(FantasyAurora(7), fantasy + QStringLiteral("05.jpg"), "JPG");

    const QString holiday = folder(QStringLiteral("Data/Cards/Holiday"));
    ok &= Save(HolidayBalloons(1, QColor(250, 245, 220)), holiday + QStringLiteral("01.jpg"), "JPG");
    ok &= Save(HolidayBalloons(2, QColor(210, 235, 250)), holiday + QStringLiteral("02.jpg"), "JPG");
    ok &= Save(HolidayConfetti(3, QColor(30, 30, 70)), holiday + QStringLiteral("03.jpg"), "JPG");
    ok &= Save(HolidayConfetti(4, QColor(250, 250, 250)), holiday + QStringLiteral("04.jpg"), "JPG");
    ok &= Save(HolidayBalloons(5, QColor(250, 220, 230)), holiday + QStringLiteral("05.jpg"), "JPG");

    const QString abstro = folder(QStringLiteral("Data/Cards/Abstro"));
    ok &= Save(AbstractWaves(1, QColor(40, 80, 180), QColor(160, 60, 200)), abstro + QStringLiteral("01.jpg"), "JPG");
    ok &= Save(AbstractWaves(2, QColor(250, 140, 40), QColor(220, 40, 90)), abstro + QStringLiteral("02.jpg"), "JPG");
    ok &= Save(AbstractCircles(3, QColor(245, 245, 240)), abstro + QStringLiteral("03.jpg"), "JPG");
    ok &= Save(AbstractCircles(4, QColor(30, 40, 60)), abstro + QStringLiteral("04.jpg"), "JPG");
    ok &= Save(AbstractStripes(5), abstro + QStringLiteral("05.jpg"), "JPG");

    const QString simple = folder(QStringLiteral("Data/Cards/Simple"));
    ok &= Save(SimpleGradient(QColor(255, 255, 255), QColor(200, 220, 240), false), simple + QStringLiteral("001.jpg"), "JPG");
    ok &= Save(SimpleGradient(QColor(255, 250, 230), QColor(230, 200, 150), true), simple + QStringLiteral("002.jpg"), "JPG");
    ok &= Save(SimpleDots(QColor(250, 240, 245), QColor(230, 180, 200)), simple + QStringLiteral("003.jpg"), "JPG");
    ok &= Save(SimpleDots(QColor(235, 245, 235), QColor(170, 210, 170)), simple + QStringLiteral("004.jpg"), "JPG");
    ok &= Save(SimpleGradient(QColor(240, 250, 255), QColor(150, 190, 230), true), simple + QStringLiteral("024.jpg"), "JPG");

    const QString textures = folder(QStringLiteral("Textures"));
    ok &= Save(TextureTile(Paper), textures + QStringLiteral("01.jpg"), "JPG");
    ok &= Save(TextureTile(CanvasWeave), textures + QStringLiteral("02.jpg"), "JPG");
    ok &= Save(TextureTile(Plaster), textures + QStringLiteral("03.jpg"), "JPG");
    ok &= Save(TextureTile(Crumpled), textures + QStringLiteral("04.jpg"), "JPG");

    // names[i] belongs to shapes[i], so both lists must keep the same order. The arrays hold two
    // entries, and the loop below counts to 2; a third shape per group means changing all three
    // places.
    const struct {
        const char* folder;
        const char* names[2];
        void (*shapes[2])(QPainter&);
    } groups[] = {
        {"Animals", {"paw", "fish"}, {Paw, Fish}},
        {"Romantic", {"heart", "rings"}, {Heart, Rings}},
        {"Auto", {"car", "wheel"}, {Car, Wheel}},
        {"Beauty", {"lipstick", "mirror"}, {Lipstick, Mirror}},
        {"Education", {"book", "pencil"}, {Book, Pencil}},
        {"Flowers", {"flower", "tulip"}, {Flower, Tulip}},
        {"Winter", {"snowflake", "firtree"}, {Snowflake, FirTree}},
        {"Foods", {"apple", "cup"}, {Apple, Cup}},
        {"Medical", {"cross", "pill"}, {MedCross, Pill}},
        {"Sport", {"ball", "dumbbell"}, {Ball, Dumbbell}},
        {"Technical", {"gear", "bulb"}, {Gear, Bulb}},
        {"Tourism", {"suitcase", "palm"}, {Suitcase, Palm}},
        {"Misc", {"star", "balloon"}, {Star, Balloon}},
    };
    for (const auto& g : groups) {
        const QString dir = folder(QStringLiteral("Images/Clipart/") + QLatin1String(g.folder));
        for (int i = 0; i < 2; ++i)
            ok &= Save(ClipArt(g.shapes[i]), dir + QLatin1String(g.names[i]) + QStringLiteral(".png"), "PNG");
    }
    return ok;
}

// The initialiser runs the registration during static initialisation, so nothing in this file has
// to be called by name from outside. The variable exists just to hold the result, hence
// maybe_unused.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"backgrounds, paper textures and clip art", &WriteBackgrounds});

}  // namespace
