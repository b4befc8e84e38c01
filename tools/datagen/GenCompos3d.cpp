// Draws the pictures of the 3D composition, the 3D reflection and the
// postcards: the eight preset thumbnails "Data/Pers/0.jpg".."7.jpg" (67 x 65,
// each showing its preset's corners), the rounded-corner mask
// "Data/Special/Mask01.jpg", the reflection fade "Data/Special/MaskRef01.jpg",
// the glow mask "Masks/M11.jpg" and the card templates "Cards/<category>/X.jpg"
// with their masks "X.jpg.jpeg" (light keeps the card, dark is the photo's
// window). Every picture is procedural and the same on every build.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "compositions/compos3d/Compos3dOps.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "tools/datagen/Generators.h"

namespace {

// Pairs each output path with a closure that draws its picture, then runs the closures and encodes
// the results as JPEG, stopping at the first failure. The closures run only when the stamp file
// does not hold kStamp or a listed file is gone, so a change to the drawing code reaches an
// already filled folder only if kStamp changes too. A card's picture and its mask take the window
// from the same path, which keeps the photo's opening lined up with the painted frame.
constexpr const char* kStamp = "compos3d 1";
constexpr double kPi = 3.14159265358979323846;

// Creates the target's folder first, so the output list may name folders that do not exist yet. A
// failed write is reported on stderr, a failed mkpath only through the result.
bool SaveJpeg(const QString& path, const QImage& image)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    TBitmap32 bmp;
    bmp.FromQImage(image.convertToFormat(QImage::Format_ARGB32));
    MakeOpaque(bmp);
    TImageIOParams params;
    params.JPEG_Quality = 92;
    if (!SaveBitmap32AsJpeg(path, bmp, params, nullptr)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A grey picture from a function of (x, y) in 0..1 giving 0..1.
QImage GreyPicture(int w, int h, const std::function<double(double, double)>& fn)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // fn is sampled at pixel centres, so with w = 400 the first u is 0.00125, not 0. The
            // clamp comes before the scaling, so fn may overshoot: 1.2 still gives 255.
            const int g = int(std::lround(std::clamp(fn((x + 0.5) / w, (y + 0.5) / h), 0.0, 1.0) * 255));
            row[x] = qRgb(g, g, g);
        }
    }
    return img;
}

// Smoothstep: flat at both ends, so fades start and stop without a visible crease. Input outside
// 0..1 is clamped; 0.25 gives 0.0625 * 2.5 = 0.156 and 0.5 gives 0.5.
double Smooth(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

QImage PresetThumbnail(int preset)
{
    const int w = 67, h = 65;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(246, 246, 246));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing below takes c[0] to c[3] as the panel's left side and c[1] to c[2] as its right
    // side, both running downwards.
    TQuadCorners c;
    PerspectivePresetCorners(preset, w, h, c);
    QPolygonF quad;
    for (const QPointF& pt : c)
        quad << pt;
    QLinearGradient g(quad.boundingRect().topLeft(), quad.boundingRect().bottomRight());
    g.setColorAt(0, QColor(120, 170, 225));
    g.setColorAt(1, QColor(40, 90, 160));
    p.setBrush(g);
    p.setPen(QPen(QColor(30, 50, 90), 1));
    p.drawPolygon(quad);
    // a horizon and a sun inside the panel show which way it leans
    const QPointF l = (c[0] * 0.4 + c[3] * 0.6), r = (c[1] * 0.4 + c[2] * 0.6);
    p.setPen(QPen(QColor(250, 250, 230), 1));
    p.drawLine(l, r);
    p.setBrush(QColor(255, 220, 90));
    p.setPen(Qt::NoPen);
    // The weights add up to 1, so the sun moves with the corners. On an unskewed panel it sits
    // 0.25 + 0.1 = 35 % across and 0.1 + 0.2 = 30 % down.
    const QPointF sun = c[0] * 0.45 + c[1] * 0.25 + c[2] * 0.1 + c[3] * 0.2;
    p.drawEllipse(sun, 3.5, 3.5);
    return img;
}

// Outputs decodes category as UTF-8 for the folder name, but name as Latin-1, so name has to stay
// within Latin-1.
struct CardDef {
    const char* category;
    const char* name;
    int w, h;
    QColor a, b;  // the card's two colours
    int window;   // 0 rounded rectangle, 1 oval, 2 heart
};

const CardDef kCards[] = {
    {"Праздники", "01", 800, 600, QColor(170, 20, 40), QColor(250, 200, 80), 0},
    {"Праздники", "02", 600, 800, QColor(20, 90, 50), QColor(240, 240, 220), 1},
    {"Любовь", "01", 800, 600, QColor(200, 60, 110), QColor(255, 220, 230), 2},
    {"Любовь", "02", 800, 600, QColor(120, 30, 80), QColor(250, 190, 210), 1},
    {"Детские", "01", 800, 600, QColor(40, 120, 200), QColor(255, 240, 120), 0},
    {"Детские", "02", 600, 800, QColor(250, 140, 40), QColor(140, 220, 250), 1},
};

// Used by both CardPicture and CardMask, so a change here moves the painted frame and the hole
// together.
QPainterPath WindowPath(const CardDef& d)
{
    // The margin is 14 % at the left, right and top and 18 % at the bottom. An 800 x 600 card gets
    // a 576 x 408 window at (112, 84).
    const QRectF r(d.w * 0.14, d.h * 0.14, d.w * 0.72, d.h * 0.68);
    QPainterPath path;
    if (d.window == 0) {
        path.addRoundedRect(r, d.w * 0.05, d.w * 0.05);
    } else if (d.window == 1) {
        path.addEllipse(r);
    } else {
        // The heart is two mirrored curves: from the bottom point up the left side to the notch,
        // then down the right side back to the bottom. The notch lies a quarter of the way down
        // the rectangle, at y = 84 + 102 = 186 on an 800 x 600 card.
        const double cx = r.center().x(), top = r.top() + r.height() * 0.25;
        path.moveTo(cx, r.bottom());
        path.cubicTo(r.left() - r.width() * 0.1, r.center().y(), r.left() + r.width() * 0.05, r.top() - r.height() * 0.1,
                     cx, top);
        path.cubicTo(r.right() - r.width() * 0.05, r.top() - r.height() * 0.1, r.right() + r.width() * 0.1,
                     r.center().y(), cx, r.bottom());
        path.closeSubpath();
    }
    return path;
}

QImage CardPicture(const CardDef& d)
{
    QImage img(d.w, d.h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, d.w, d.h);
    g.setColorAt(0, d.a);
    g.setColorAt(1, d.a.darker(140));
    // The gradient covers the whole image, which starts out uninitialised.
    p.fillRect(img.rect(), g);
    // scattered ornaments: stars and dots in the second colour
    uint32_t seed = uint32_t(d.w * 31 + d.h * 17 + d.window * 7 + int(d.a.red()));
    auto rnd = [&seed] {
        // A linear congruential generator that relies on unsigned wrap-around. Its low bits are
        // the least random, so the top 24 are used, giving a value from 0 to just under 1. The
        // seed comes from the card's own fields, so its ornaments do not depend on the other
        // cards.
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        QColor c = d.b;
        c.setAlpha(120 + int(rnd() * 135));
        p.setBrush(c);
        const QPointF at(rnd() * d.w, rnd() * d.h);
        const double s = 4 + rnd() * 14;
        QPolygonF star;
        for (int k = 0; k < 10; ++k) {
            // Ten corners, 36 degrees apart, starting straight up; the odd ones are pulled in to
            // 0.45 of the radius, which makes a five-pointed star.
            const double ang = kPi / 5 * k - kPi / 2, rad = (k % 2) ? s * 0.45 : s;
            star << at + QPointF(std::cos(ang) * rad, std::sin(ang) * rad);
        }
        p.drawPolygon(star);
    }
    // a frame around the window
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so on an 800 wide card 8 of its 16 pixels fall inside the
    // window, where the mask is black.
    p.setPen(QPen(d.b, d.w * 0.02));
    p.drawPath(WindowPath(d));
    p.setPen(QPen(d.b.lighter(120), 3));
    p.drawRect(QRectF(10, 10, d.w - 20, d.h - 20));
    return img;
}

QImage CardMask(const CardDef& d)
{
    QImage img(d.w, d.h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(WindowPath(d));
    return img;
}

// The picture is drawn only when draw is called, so checking which files exist costs no painting.
struct Output {
    QString path;
    std::function<QImage()> draw;
};

std::vector<Output> Outputs(const QString& dir)
{
    std::vector<Output> out;
    for (int i = 0; i < kPerspectivePresetCount; ++i)
        out.push_back({dir + QStringLiteral("/Data/Pers/%1.jpg").arg(i), [i] { return PresetThumbnail(i); }});
    out.push_back({dir + QStringLiteral("/Data/Special/Mask01.jpg"), [] {
                       // white with black rounded corners (radius 8 % of the width)
                       const int w = 400, h = 300;
                       // r is 32 pixels here. dx and dy are zero except within r of a side, so
                       // their hypotenuse grows beyond r only in the corners.
                       const double r = 0.08 * w;
                       return GreyPicture(w, h, [=](double u, double v) {
                           const double x = u * w, y = v * h;
                           const double dx = std::max({r - x, x - (w - r), 0.0});
                           const double dy = std::max({r - y, y - (h - r), 0.0});
                           // The edge fades over one pixel, from distance r - 0.5 to r + 0.5. The
                           // first pixel of a straight side has distance 31.5 and stays fully
                           // white.
                           return Smooth(r + 0.5 - std::hypot(dx, dy));
                       });
                   }});
    out.push_back({dir + QStringLiteral("/Data/Special/MaskRef01.jpg"), [] {
                       // white at the top, fading to black by 60 % of the height
                       return GreyPicture(400, 300, [](double, double v) { return 1.0 - Smooth(v / 0.6); });
                   }});
    out.push_back({dir + QStringLiteral("/Masks/M11.jpg"), [] {
                       // white centre (the photo's place) fading to black edges
                       return GreyPicture(400, 400, [](double u, double v) {
                           // White holds up to 0.32 from the centre, and the remaining 0.18
                           // reaches the border. At u = 0.91 and v = 0.5, ex is 0.09 / 0.18 = 0.5,
                           // a middle grey.
                           const double ex = std::max(0.0, std::abs(u - 0.5) - 0.32) / 0.18;
                           const double ey = std::max(0.0, std::abs(v - 0.5) - 0.32) / 0.18;
                           return 1.0 - Smooth(std::hypot(ex, ey));
                       });
                   }});
    for (const CardDef& d : kCards) {
        const QString base = dir + QStringLiteral("/Cards/") + QString::fromUtf8(d.category) + QLatin1Char('/') +
                             QLatin1String(d.name) + QStringLiteral(".jpg");
        // The card is captured by value, so the closure does not depend on the loop's reference.
        out.push_back({base, [d] { return CardPicture(d); }});
        out.push_back({base + QStringLiteral(".jpeg"), [d] { return CardMask(d); }});
    }
    return out;
}

bool WriteCompos3d(const QString& programDir)
{
    const QString stamp = programDir + QStringLiteral("/Data/Pers/.compos3d");
    const std::vector<Output> outputs = Outputs(programDir);
    QFile st(stamp);
    // The stamp alone is not enough: a deleted picture also causes the whole set to be drawn
    // again.
    if (st.open(QIODevice::ReadOnly) && st.readAll() == kStamp) {
        if (std::all_of(outputs.begin(), outputs.end(), [](const Output& o) { return QFile::exists(o.path); }))
            return true;
    }
    st.close();
    for (const Output& o : outputs)
        if (!SaveJpeg(o.path, o.draw()))
            return false;
    // Written last, so a first run that fails halfway leaves no stamp and the next one starts
    // over. The folder exists by now because SaveJpeg created it for the thumbnails.
    QFile out(stamp);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(kStamp) > 0;
}

// Initialising this constant is what registers the generator; its value is not read here.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"3D composition, reflection and postcards", &WriteCompos3d});

}  // namespace
