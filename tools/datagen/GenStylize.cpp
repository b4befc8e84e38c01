// Draws the pictures of the stylize effects and the effect pickers: the
// hatching paper of the pencil drawing "Data/Pencil.jpg" (light paper with
// patches of grey diagonal strokes, 2400 x 1800), the wood boards of the wood
// burning "Data/Full/Wood/0.jpg".."9.jpg" (1536 x 1000) with their thumbnails
// "Data/Small/Wood/0.jpg".."9.jpg" (138 x 90, the same boards by number), and
// the eight buttons of the category picker
// "Resources/Images/EffectBrowser/<name>.png" (160 x 120).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/parallel/ParallelFor.h"
#include "tools/datagen/Generators.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Bump when a picture changes so that existing files are drawn again.
constexpr const char* kStamp = "stylize pictures 1";

// Unsigned arithmetic wraps, so overflow is well defined and the same inputs give the same bits in
// whichever thread a row is drawn. The pictures come out alike however the rows are split.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 374761393u + b * 668265263u + c * 2246822519u + 0x9E3779B9u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Takes the low 16 bits of the hash and divides by 65535, so both 0 and 1 can occur.
double Rand(int x, int y, uint32_t seed) { return double(Hash(uint32_t(x), uint32_t(y), seed) & 0xFFFF) / 65535.0; }

// Smooth value noise with cells of `cell` pixels.
double Noise(double x, double y, double cell, uint32_t seed)
{
    const double fx = x / cell, fy = y / cell;
    // floor, not a plain cast, picks the cell: -0.25 must fall in cell -1, otherwise the cells on
    // both sides of zero would merge.
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Rand(x0, y0, seed), b = Rand(x0 + 1, y0, seed);
    const double c = Rand(x0, y0 + 1, seed), d = Rand(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Adds octaves of Noise, halving cell size and weight each time, and divides by the sum of the
// weights to stay in 0..1: three octaves give a norm of 0.875. With fewer than one octave the
// result would be 0 / 0.
double Fbm(double x, double y, double cell, int octaves, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o, cell /= 2, amp *= 0.5) {
        sum += amp * Noise(x, y, cell, seed + uint32_t(o) * 31u);
        norm += amp;
    }
    return sum / norm;
}

int Clamp(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// Rows drawn in parallel (the generator runs at build time on every core).
template <typename Shade>
QImage Draw(int w, int h, Shade shade)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A call gets the rows from y0 up to but not including y1. Bands write separate rows and need
    // no lock, but shade runs on several threads, so it must depend on nothing but its arguments
    // and constant data.
    qv::ParallelFor(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] = shade(x, y);
        }
    });
    return img;
}

// Light paper with grey strokes at 45 degrees in patches; a second, sparser
// layer crosses them where the patches are darkest.
QRgb PencilPaper(int x, int y)
{
    const double paper = 236 + 12 * Fbm(x, y, 90, 4, 7) + 5 * (Rand(x, y, 8) - 0.5);
    const double patch = Fbm(x, y, 260, 3, 9);
    double v = paper;
    // Strokes along x + y, 7 px apart, their darkness following the patch.
    const double d1 = std::fmod(double(x + y) + 4 * Noise(x, y, 40, 10), 7.0);
    // A stroke is darkest where d1 is 0 and fades out at 1.6. Its strength grows from zero as
    // patch passes 0.42, so patches have no hard outline: patch 0.62, d1 0 and the inner noise at
    // 1 take off 0.2 * 260 = 52 levels.
    if (d1 < 1.6 && patch > 0.42)
        v -= (patch - 0.42) * 260 * (1 - d1 / 1.6) * (0.7 + 0.3 * Noise(x, y, 12, 11));
    // fmod keeps the sign of its first operand, and x - y falls to -1799 in the bottom left
    // corner. Adding 100000 keeps the operand positive; a negative remainder would pass the d2 <
    // 1.3 test at once and fill the area.
    const double d2 = std::fmod(double(x - y + 100000) + 4 * Noise(x, y, 40, 12), 9.0);
    if (d2 < 1.3 && patch > 0.6)
        v -= (patch - 0.6) * 300 * (1 - d2 / 1.3);
    const int g = Clamp(v);
    return qRgb(g, g, std::max(0, g - 4));
}

// A board: the grain runs along x with rings bent by noise; each board has
// its own tone, from pale birch to burnt oak.
QRgb Board(int k, int x, int y)
{
    // k indexes both tables and must be 0..9.
    static const QRgb kLight[10] = {0xe8cfa0, 0xdcb784, 0xd2a56e, 0xe2c08e, 0xc99a62,
                                    0xd9b27c, 0xbf8c58, 0xe6c79a, 0xcfa06a, 0xb88450};
    static const QRgb kDark[10] = {0xb88a58, 0xa06e40, 0x8c5a30, 0xa87a4c, 0x7a4c26,
                                   0x96683c, 0x6a401e, 0xb08456, 0x84562e, 0x5e3618};
    const uint32_t seed = uint32_t(100 + 13 * k);
    // The bend is added to y before the sine, so the rings waver by up to 72 pixels but still run
    // mainly along x. Their spacing grows from 22 pixels on board 0 to 49 on board 9.
    const double bend = 60 * Fbm(x, y, 420, 3, seed) + 12 * Noise(x, y, 60, seed + 1);
    const double rings = 0.5 + 0.5 * std::sin(2 * kPi * (y + bend) / (22.0 + 3 * k));
    // Squeezing x and stretching y turns the 3-pixel cells into streaks 37.5 pixels long and 1.2
    // high.
    const double fibre = Noise(x * 0.08, y * 2.5, 3, seed + 2);
    // Cubing thins the dark rings, as a middle value of 0.5 drops to 0.125. The three weights add
    // up to 1.
    double t = 0.65 * std::pow(rings, 3) + 0.25 * fibre + 0.1 * Fbm(x, y, 180, 2, seed + 3);
    // A knot or two.
    const double kx = 300 + 900 * Rand(k, 1, seed), ky = 200 + 600 * Rand(k, 2, seed);
    // The factor 0.6 stretches the knot along the grain to 150 pixels on each side, against 90 up
    // and down. Its centre lies within 300..1200 by 200..800, so the whole knot stays on the
    // board.
    const double r = std::hypot((x - kx) * 0.6, y - ky);
    // Taking the maximum lets the knot darken the grain but never lighten it. At the centre the
    // sum is 0.9 + 0.4 * 0.5 = 1.1, which the clamp below brings back to 1.
    if (r < 90)
        t = std::max(t, 0.9 * (1 - r / 90) + 0.4 * (0.5 + 0.5 * std::sin(r / 4)));
    t = std::clamp(t, 0.0, 1.0);
    const QColor a(kLight[k]), b(kDark[k]);
    return qRgb(Clamp(a.red() + (b.red() - a.red()) * t), Clamp(a.green() + (b.green() - a.green()) * t),
                Clamp(a.blue() + (b.blue() - a.blue()) * t));
}

// ---- Picker buttons ------------------------------------------------------------------

enum class Glyph { Light, Colour, Basic, Geometric, Composite, Stylize, Nature, Montage };

// Paints a rounded plate in a vertical gradient of tone, then one glyph over it. The switch starts
// with a white round-capped pen and the plate's gradient still set as brush, so a case that wants
// bare outlines must clear the brush itself.
QImage Button(Glyph g, QRgb tone)
{
    QImage img(160, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 120);
    back.setColorAt(0, QColor(tone).lighter(150));
    back.setColorAt(1, QColor(tone).darker(120));
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, 156, 116), 10, 10);
    const QPointF c(80, 60);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    switch (g) {
    case Glyph::Light: {
        QRadialGradient sun(c, 30);
        sun.setColorAt(0, QColor(255, 255, 220));
        sun.setColorAt(1, QColor(255, 200, 60));
        p.setBrush(sun);
        p.drawEllipse(c, 22, 22);
        for (int i = 0; i < 12; ++i) {
            const double a = i * kPi / 6;
            p.drawLine(c + QPointF(30 * std::cos(a), 30 * std::sin(a)), c + QPointF(44 * std::cos(a), 44 * std::sin(a)));
        }
        break;
    }
    case Glyph::Colour:
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            p.setBrush(QColor::fromHsv(i * 60, 220, 240));
            // drawPie counts in sixteenths of a degree: 960 is 60 degrees, so six slices close the
            // circle.
            p.drawPie(QRectF(c.x() - 40, c.y() - 40, 80, 80), i * 960, 960);
        }
        break;
    case Glyph::Basic:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(40, 25, 80, 70));
        p.drawLine(QPointF(40, 80), QPointF(120, 40));
        break;
    case Glyph::Geometric: {
        QPainterPath wave(QPointF(25, 60));
        for (int x = 25; x <= 135; x += 2)
            wave.lineTo(x, 60 + 22 * std::sin((x - 25) / 14.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        p.drawEllipse(c, 40, 40);
        break;
    }
    case Glyph::Composite:
        p.setPen(QPen(Qt::white, 2));
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) {
                p.setBrush(QColor::fromHsv((i * 50 + j * 30) % 360, 160, 230));
                p.drawRect(QRectF(30 + i * 20, 20 + j * 20, 18, 18));
            }
        break;
    case Glyph::Stylize: {
        p.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath pencil(QPointF(40, 95));
        pencil.lineTo(110, 25);
        p.drawPath(pencil);
        p.setPen(QPen(QColor(70, 70, 70), 1.5));
        for (int i = 0; i < 8; ++i)
            p.drawLine(QPointF(30 + i * 12, 100), QPointF(50 + i * 12, 80));
        break;
    }
    case Glyph::Nature: {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 250, 230));
        p.drawEllipse(QPointF(118, 34), 14, 14);
        p.setBrush(QColor(40, 110, 60));
        QPainterPath hills(QPointF(10, 110));
        hills.lineTo(50, 55);
        hills.lineTo(80, 85);
        hills.lineTo(110, 50);
        hills.lineTo(150, 110);
        hills.closeSubpath();
        p.drawPath(hills);
        break;
    }
    case Glyph::Montage:
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(QColor(200, 220, 250));
        p.drawRect(QRectF(30, 22, 70, 55));
        p.setBrush(QColor(250, 210, 170));
        p.drawRect(QRectF(60, 45, 70, 55));
        break;
    }
    return img;
}

// Returns early when the stamp matches and the 21 JPEGs exist, otherwise draws everything again.
// The stamp is written last, after the saves have succeeded, so a first run that breaks off leaves
// none and the next call starts over.
bool WriteStylizePictures(const QString& programDir)
{
    const QString root = programDir.endsWith(QLatin1Char('/')) ? programDir : programDir + QLatin1Char('/');
    for (const char* dir : {"Data/Full/Wood", "Data/Small/Wood", "Resources/Images/EffectBrowser"})
        if (!QDir().mkpath(root + QLatin1String(dir))) {
            std::fprintf(stderr, "datagen: cannot create %s%s\n", qPrintable(root), dir);
            return false;
        }
    const QString stamp = root + QStringLiteral("Data/Full/Wood/.stylize");
    auto all = [&] {
        for (int k = 0; k < 10; ++k)
            if (!QFile::exists(root + QStringLiteral("Data/Full/Wood/%1.jpg").arg(k)) ||
                !QFile::exists(root + QStringLiteral("Data/Small/Wood/%1.jpg").arg(k)))
                return false;
        return QFile::exists(root + QStringLiteral("Data/Pencil.jpg"));
    };
    {
        QFile st(stamp);
        // The enclosing block closes the stamp file before it is opened for writing further down.
        // The whole content is compared, so any edit to kStamp forces a redraw.
        if (st.open(QIODevice::ReadOnly) && st.readAll() == kStamp && all())
            return true;
    }
    bool ok = Draw(2400, 1800, PencilPaper).save(root + QStringLiteral("Data/Pencil.jpg"), "JPEG", 90);
    for (int k = 0; k < 10 && ok; ++k) {
        const QImage board = Draw(1536, 1000, [k](int x, int y) { return Board(k, x, y); });
        // The thumbnail is scaled from the board in memory, so it does not inherit the JPEG loss
        // of the large picture. IgnoreAspectRatio gives exactly 138 x 90, although the two ratios
        // differ slightly (1.536 and 1.533).
        ok = board.save(root + QStringLiteral("Data/Full/Wood/%1.jpg").arg(k), "JPEG", 90) &&
             board.scaled(138, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .save(root + QStringLiteral("Data/Small/Wood/%1.jpg").arg(k), "JPEG", 90);
    }
    const struct {
        const char* name;
        Glyph glyph;
        QRgb tone;
    } buttons[] = {
        {"Light", Glyph::Light, 0xffd9a020},       {"Colour", Glyph::Colour, 0xff6a5acd},
        {"Basic", Glyph::Basic, 0xff4682b4},       {"Geometric", Glyph::Geometric, 0xff2e8b8b},
        {"Composite", Glyph::Composite, 0xff8b5a2b}, {"Stylize", Glyph::Stylize, 0xffb0a090},
        {"Nature", Glyph::Nature, 0xff4a8ac8},     {"Montage", Glyph::Montage, 0xffa0522d},
    };
    for (const auto& b : buttons)
        ok = ok && Button(b.glyph, b.tone)
                       .save(root + QStringLiteral("Resources/Images/EffectBrowser/") + QLatin1String(b.name) +
                                 QStringLiteral(".png"),
                             "PNG");
    if (!ok) {
        std::fprintf(stderr, "datagen: cannot write the stylize and picker pictures\n");
        return false;
    }
    QFile done(stamp);
    // write gives -1 on an error, so a stamp that cannot be written counts as a failure even
    // though the pictures are there.
    return done.open(QIODevice::WriteOnly | QIODevice::Truncate) && done.write(kStamp) > 0;
}

// The initialiser hands the function to the registry during static initialisation; the bool is
// there just to have something to initialise.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"stylize and picker pictures", &WriteStylizePictures});

}  // namespace
