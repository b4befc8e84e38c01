// Draws the watermark window's pictures: the default logo
// WatermarkDefaultClips/yourlogo.png (a transparent 400 x 200 picture that
// reads "Your logo") and the folder icon of the clip lists' add cell,
// Data/Dialogs/WatermarkAddClip.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "tools/datagen/Generators.h"

namespace {

QImage YourLogo()
{
    QImage img(400, 200, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A rounded ring on the left and the words beside it; everything else
    // stays fully transparent.
    p.setPen(QPen(QColor(255, 255, 255, 235), 10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(20, 45, 110, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QRectF(55, 80, 40, 40));
    // The words are drawn with strokes (no font is at hand while the data
    // is generated): "Your" on the first line, "logo" on the second.
    QPainterPath t;
    auto o = [&](double x, double y) { t.addEllipse(QRectF(x, y, 26, 30)); };
    // Y
    t.moveTo(150, 40); t.lineTo(166, 66); t.lineTo(182, 40);
    t.moveTo(166, 66); t.lineTo(166, 92);
    o(190, 62);  // o
    // u
    t.moveTo(226, 62); t.lineTo(226, 80); t.arcTo(QRectF(226, 66, 26, 26), 180, 180); t.moveTo(252, 62); t.lineTo(252, 92);
    // r
    t.moveTo(264, 92); t.lineTo(264, 62); t.moveTo(264, 76); t.arcTo(QRectF(264, 62, 26, 26), 180, -120);
    // l
    t.moveTo(150, 110); t.lineTo(150, 162);
    o(162, 132);  // o
    // g
    t.addEllipse(QRectF(198, 132, 26, 30)); t.moveTo(224, 132); t.lineTo(224, 170); t.arcTo(QRectF(198, 158, 26, 24), 0, -180);
    o(236, 132);  // o
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 40, 220), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(t);
    p.end();
    return img;
}

QImage AddClipIcon()
{
    QImage img(30, 26, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    QPainterPath folder;
    folder.moveTo(1.5, 4.5);
    folder.lineTo(11.5, 4.5);
    folder.lineTo(14.5, 7.5);
    folder.lineTo(28.5, 7.5);
    folder.lineTo(28.5, 24.5);
    folder.lineTo(1.5, 24.5);
    folder.closeSubpath();
    p.drawPath(folder);
    p.setPen(QPen(QColor(30, 130, 40), 3));
    p.drawLine(QPointF(15, 11), QPointF(15, 22));
    p.drawLine(QPointF(9.5, 16.5), QPointF(20.5, 16.5));
    p.end();
    return img;
}

bool WriteWatermarkPictures(const QString& programDir)
{
    const QString clips = programDir + QStringLiteral("/WatermarkDefaultClips");
    const QString dialogs = programDir + QStringLiteral("/Data/Dialogs");
    if (!QDir().mkpath(clips) || !QDir().mkpath(dialogs))
        return false;
    return YourLogo().save(clips + QStringLiteral("/yourlogo.png"), "PNG") &&
           AddClipIcon().save(dialogs + QStringLiteral("/WatermarkAddClip.png"), "PNG");
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"watermark pictures", &WriteWatermarkPictures});

}  // namespace
