// Draws the watermark window's pictures: the default logo
// WatermarkDefaultClips/yourlogo.png (a transparent 400 x 200 picture that
// reads "Ваш логотип") and the folder icon of the clip lists' add cell,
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
    // is generated): "Ваш" on the first line, "логотип" on the second.
    // Small letters stand 30 pixels high between top and bottom.
    QPainterPath t;
    auto o = [&](double x, double top) { t.addEllipse(QRectF(x, top, 24, 30)); };
    auto l = [&](double x, double top) {  // л
        t.moveTo(x, top + 30); t.quadTo(x + 6, top + 30, x + 6, top); t.lineTo(x + 22, top); t.lineTo(x + 22, top + 30);
    };
    auto g = [&](double x, double top) {  // г
        t.moveTo(x + 3, top + 30); t.lineTo(x + 3, top); t.lineTo(x + 21, top);
    };
    auto te = [&](double x, double top) {  // т
        t.moveTo(x, top); t.lineTo(x + 22, top); t.moveTo(x + 11, top); t.lineTo(x + 11, top + 30);
    };
    auto i = [&](double x, double top) {  // и
        t.moveTo(x, top); t.lineTo(x, top + 30); t.lineTo(x + 22, top); t.lineTo(x + 22, top + 30);
    };
    auto pe = [&](double x, double top) {  // п
        t.moveTo(x, top + 30); t.lineTo(x, top); t.lineTo(x + 22, top); t.lineTo(x + 22, top + 30);
    };
    auto a = [&](double x, double top) {  // а
        t.moveTo(x + 2, top + 4); t.quadTo(x + 20, top - 4, x + 20, top + 12); t.lineTo(x + 20, top + 30);
        t.addEllipse(QRectF(x, top + 13, 20, 17));
    };
    auto sha = [&](double x, double top) {  // ш
        t.moveTo(x, top); t.lineTo(x, top + 30); t.lineTo(x + 28, top + 30); t.lineTo(x + 28, top);
        t.moveTo(x + 14, top); t.lineTo(x + 14, top + 30);
    };
    // В, capital: 52 pixels high, two bowls.
    t.moveTo(150, 40); t.lineTo(150, 92);
    t.moveTo(150, 40); t.lineTo(162, 40); t.arcTo(QRectF(152, 40, 20, 24), 90, -180); t.lineTo(150, 64);
    t.moveTo(150, 64); t.lineTo(164, 64); t.arcTo(QRectF(152, 64, 24, 28), 90, -180); t.lineTo(150, 92);
    a(188, 62);
    sha(220, 62);
    l(150, 132);
    o(180, 132);
    g(212, 132);
    o(238, 132);
    te(270, 132);
    i(300, 132);
    pe(330, 132);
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
