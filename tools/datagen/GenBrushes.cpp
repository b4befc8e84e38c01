// Draws the brush shapes of the paint brush (Data/Brushes: 128 x 128, black
// on white, the tip takes their grey levels) and the pipette cursor
// (Resources/Cursors/326.png, hot spot at its lower left corner).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>
#include <functional>

#include "tools/datagen/Generators.h"

namespace {

// Fills thirteen silhouettes and saves each as a PNG, then adds a cursor picture if its folder has
// none. The writer gives every shape a new white image and a painter with a black brush and no
// pen, then calls the drawing function its table pairs with the file name. The drawing functions
// place their geometry in literal coordinates for a 128-pixel square, so changing this constant
// alone resizes the canvas but not the shapes. Registration at the end hands the writer to the
// generator list during static initialisation.
constexpr int kSide = 128;

QPainterPath Star(int points, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 ? inner : outer;
        // Y grows downwards, so the quarter turn back points the first tip up: Star(5, 60, 24)
        // starts at (64, 4) and then steps 36 degrees, alternating tips and notches.
        const double a = M_PI * i / points - M_PI / 2;
        const QPointF p(64 + r * std::cos(a), 64 + r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void DrawStar(QPainter& p) { p.drawPath(Star(5, 60, 24)); }
void DrawSparkle(QPainter& p) { p.drawPath(Star(4, 62, 12)); }
void DrawSquare(QPainter& p) { p.drawRect(QRectF(14, 14, 100, 100)); }
void DrawDiamond(QPainter& p) { p.drawPolygon(QPolygonF({{64, 4}, {124, 64}, {64, 124}, {4, 64}})); }
void DrawTriangle(QPainter& p) { p.drawPolygon(QPolygonF({{64, 8}, {122, 116}, {6, 116}})); }

void DrawHeart(QPainter& p)
{
    QPainterPath path;
    path.moveTo(64, 116);
    // The control points lie off the canvas but the curve does not: halfway along, x is (64 - 60 +
    // 60 + 64) / 8 = 16. The second curve mirrors this one about x = 64.
    path.cubicTo(-20, 60, 20, -10, 64, 34);
    path.cubicTo(108, -10, 148, 60, 64, 116);
    p.drawPath(path);
}

void DrawLeaf(QPainter& p)
{
    QPainterPath path;
    path.moveTo(12, 116);
    path.cubicTo(10, 40, 60, 8, 120, 8);
    path.cubicTo(120, 70, 86, 118, 12, 116);
    p.drawPath(path);
    // The vein is drawn in the paper's white, over the filled leaf.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(14, 114), QPointF(100, 28));
}

void DrawSplatter(QPainter& p)
{
    QRandomGenerator rng(1234);  // fixed: the same picture every build
    p.drawEllipse(QPointF(64, 64), 34, 30);
    for (int i = 0; i < 26; ++i) {
        // The order of these three draws is part of the picture: swapping them changes the drops
        // even with the same seed.
        const double a = rng.bounded(6.283);
        const double d = 30 + rng.bounded(30.0);
        const double r = 2 + rng.bounded(7.0);
        p.drawEllipse(QPointF(64 + d * std::cos(a), 64 + d * std::sin(a)), r, r);
    }
}

void DrawGrass(QPainter& p)
{
    QRandomGenerator rng(77);
    for (int i = 0; i < 14; ++i) {
        // Roots spread from x = 10 to just under 118; a leaning tip can pass the side edges and is
        // clipped there.
        const double x = 10 + i * 8 + rng.bounded(4.0);
        const double top = 8 + rng.bounded(50.0);
        const double lean = rng.bounded(30.0) - 15;
        QPainterPath blade;
        blade.moveTo(x - 3, 124);
        blade.quadTo(x, 70, x + lean, top);
        blade.quadTo(x + 2, 70, x + 3, 124);
        blade.closeSubpath();
        p.drawPath(blade);
    }
}

void DrawFlower(QPainter& p)
{
    for (int i = 0; i < 6; ++i) {
        p.save();
        // Each petal is turned about the centre; without the save and restore the turns would add
        // up and the white middle would land elsewhere.
        p.translate(64, 64);
        p.rotate(i * 60);
        p.drawEllipse(QPointF(0, -32), 16, 28);
        p.restore();
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(64, 64), 10, 10);
}

void DrawCrescent(QPainter& p)
{
    QPainterPath outer;
    outer.addEllipse(QPointF(64, 64), 58, 58);
    QPainterPath inner;
    inner.addEllipse(QPointF(86, 52), 50, 50);
    p.drawPath(outer.subtracted(inner));
}

void DrawCross(QPainter& p)
{
    p.drawRect(QRectF(50, 8, 28, 112));
    p.drawRect(QRectF(8, 50, 112, 28));
}

void DrawDots(QPainter& p)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            p.drawEllipse(QPointF(19 + x * 30, 19 + y * 30), 11, 11);
}

QImage Cursor326()
{
    // A pipette pointing down-left, white-edged so it shows on any photo.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(1, 31);
    body.lineTo(4, 24);
    body.lineTo(19, 9);
    body.lineTo(23, 13);
    body.lineTo(8, 28);
    body.closeSubpath();
    p.setPen(QPen(Qt::white, 3));
    // The wide white stroke must come first: the 1.2 black line then covers its middle and leaves
    // about 0.9 pixel of white outside.
    p.drawPath(body);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(QColor(230, 230, 230));
    p.drawPath(body);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(24, 8), 6, 6);
    return img;
}

bool WriteBrushShapes(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Data/Brushes");
    const QString cursors = programDir + QStringLiteral("/Resources/Cursors");
    if (!QDir().mkpath(dir) || !QDir().mkpath(cursors))
        return false;
    const struct {
        const char* name;
        void (*draw)(QPainter&);
    } shapes[] = {{"Star", DrawStar},         {"Sparkle", DrawSparkle}, {"Square", DrawSquare},
                  {"Diamond", DrawDiamond},   {"Triangle", DrawTriangle}, {"Heart", DrawHeart},
                  {"Leaf", DrawLeaf},         {"Splatter", DrawSplatter}, {"Grass", DrawGrass},
                  {"Flower", DrawFlower},     {"Crescent", DrawCrescent}, {"Cross", DrawCross},
                  {"Dots", DrawDots}};
    bool ok = true;
    for (const auto& s : shapes) {
        QImage img(kSide, kSide, QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            // The block ends the painter before the image is saved.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            s.draw(p);
        }
        // After one failed save the remaining shapes are drawn but no longer written, and the
        // cursor is skipped too.
        ok = ok && img.save(dir + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png"), "PNG");
    }
    const QString cursor = cursors + QStringLiteral("/326.png");
    // An existing cursor is kept, while the brush pictures are overwritten on each run.
    if (!QFile::exists(cursor))
        ok = ok && Cursor326().save(cursor, "PNG");
    return ok;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"brush shapes", &WriteBrushShapes});

}  // namespace
