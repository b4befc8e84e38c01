// Draws the crop tool's proportion thumbnails (Resources/Images/CropPresets:
// a frame of each proportion on white, legible at 69 x 69) and the closed
// and open lock of the image-size dialog (Resources/Images/Locks).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "tools/datagen/Generators.h"

namespace {

// Paints small icons with fixed coordinates and saves them as PNG, creating the two target folders
// first. The thumbnails share a kSide square canvas and the same ink, and the plain proportions
// come from a table that supplies both file name and ratio. There is no stamp or existence check,
// so each run draws and writes the pictures again.
constexpr int kSide = 69;
const QColor kInk(60, 60, 70);
const QColor kFill(120, 170, 230);

QImage Blank(int w, int h, const QColor& background)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(background);
    return img;
}

// A filled rectangle of proportion w : h, as large as fits with a margin, centred.
void DrawProportion(QPainter& p, double w, double h)
{
    const double room = kSide - 14;
    // The tighter direction sets the scale. For 16 : 9 the room is 55, so k = min(3.44, 6.11) =
    // 3.44 and the frame is 55 x 30.9 at (7, 19). Both w and h must be above zero.
    const double k = std::min(room / w, room / h);
    const QRectF r((kSide - w * k) / 2, (kSide - h * k) / 2, w * k, h * k);
    p.setPen(QPen(kInk, 2));
    p.setBrush(kFill);
    p.drawRect(r);
}

QImage Free()
{
    QImage img = Blank(kSide, kSide, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // The frame's corners are (10, 16) and (59, 53); each arrow starts inside the frame and its
    // tip ends 3 pixels beyond the corner on both axes.
    p.drawRect(QRectF(10, 16, 49, 37));
    // Arrows at two corners: the sides move freely.
    p.setPen(QPen(kInk, 2));
    p.drawLine(QPointF(52, 46), QPointF(62, 56));
    p.drawLine(QPointF(62, 56), QPointF(56, 56));
    p.drawLine(QPointF(62, 56), QPointF(62, 50));
    p.drawLine(QPointF(17, 23), QPointF(7, 13));
    p.drawLine(QPointF(7, 13), QPointF(13, 13));
    p.drawLine(QPointF(7, 13), QPointF(7, 19));
    return img;
}

// A small photo: sky, sun and a hill in a 3 : 2 frame.
QImage Original()
{
    QImage img = Blank(kSide, kSide, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(7, 15, 55, 39);
    p.fillRect(r, QColor(150, 200, 240));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(48, 25), 5, 5);
    QPainterPath hill;
    hill.moveTo(r.left(), r.bottom());
    // The curve bends towards (28, 26) without reaching it; the crest stays at about y = 39, well
    // below the sun.
    hill.quadTo(QPointF(28, 26), QPointF(r.right(), r.bottom() - 6));
    hill.lineTo(r.bottomRight());
    hill.closeSubpath();
    p.setBrush(QColor(90, 160, 80));
    p.drawPath(hill);
    // The outline is drawn last, so it covers the edges of the sky and the hill.
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    return img;
}

QImage Lock(bool closed)
{
    QImage img = Blank(16, 32, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 2));
    p.setBrush(Qt::NoBrush);
    // The shackle: over the body when closed, lifted and turned aside when open.
    QPainterPath shackle;
    if (closed) {
        shackle.moveTo(4, 17);
        shackle.lineTo(4, 10);
        // Qt counts positive sweeps anticlockwise, so -180 from the left end goes over the top to
        // (12, 10), where the right leg begins.
        shackle.arcTo(QRectF(4, 4, 8, 12), 180, -180);
        shackle.lineTo(12, 17);
    } else {
        // The same arch 4 pixels higher. The left leg ends at y = 13 and the right one at y = 9,
        // so both hang clear of the body, whose top is at 17.
        shackle.moveTo(4, 13);
        shackle.lineTo(4, 6);
        shackle.arcTo(QRectF(4, 0, 8, 12), 180, -180);
        shackle.lineTo(12, 9);
    }
    p.drawPath(shackle);
    p.setBrush(closed ? QColor(230, 180, 40) : QColor(200, 200, 200));
    // Painted after the shackle, so the body covers the ends of the closed legs.
    p.drawRoundedRect(QRectF(2, 17, 12, 12), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(8, 22), 1.5, 1.5);
    return img;
}

bool WriteCropPictures(const QString& programDir)
{
    const QString presets = programDir + QStringLiteral("/Resources/Images/CropPresets");
    const QString locks = programDir + QStringLiteral("/Resources/Images/Locks");
    if (!QDir().mkpath(presets) || !QDir().mkpath(locks))
        return false;
    bool ok = Free().save(presets + QStringLiteral("/Free.png"), "PNG") &&
              Original().save(presets + QStringLiteral("/Origin.png"), "PNG");
    // The name is also the file name: "16_9" is saved as 16_9.png.
    const struct {
        const char* name;
        int w, h;
    } shapes[] = {{"1_1", 1, 1}, {"3_2", 3, 2}, {"4_3", 4, 3}, {"16_9", 16, 9},
                  {"2_3", 2, 3}, {"3_4", 3, 4}, {"9_16", 9, 16}};
    for (const auto& s : shapes) {
        QImage img = Blank(kSide, kSide, Qt::white);
        {
            // The inner block ends the painter before the image is saved.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            DrawProportion(p, s.w, s.h);
        }
        // Once a save has failed, ok stays false and the later saves are skipped, though the loop
        // still draws.
        ok = ok && img.save(presets + QLatin1Char('/') + QLatin1String(s.name) + QStringLiteral(".png"), "PNG");
    }
    return ok && Lock(true).save(locks + QStringLiteral("/Closed.png"), "PNG") &&
           Lock(false).save(locks + QStringLiteral("/Open.png"), "PNG");
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"crop and size pictures", &WriteCropPictures});

}  // namespace
