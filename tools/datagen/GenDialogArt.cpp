// Draws the pictures of the small dialogs into Data/Dialogs: the wait
// notice's hourglass (Wait.png, 48 x 48), the about window's background
// (About.png, 550 x 370) and the font chooser's style marks (Bold.png,
// Italic.png, Underline.png, 24 x 24). Shapes only, no text, so they need no
// fonts.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "tools/datagen/Generators.h"

namespace {

QImage Hourglass()
{
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Frame: two plates joined by the glass.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 72, 32));
    p.drawRoundedRect(QRectF(9, 3, 30, 5), 2, 2);
    p.drawRoundedRect(QRectF(9, 40, 30, 5), 2, 2);
    QPainterPath glass;
    glass.moveTo(13, 8);
    glass.lineTo(35, 8);
    glass.cubicTo(35, 18, 26, 20, 26, 24);
    glass.cubicTo(26, 28, 35, 30, 35, 40);
    glass.lineTo(13, 40);
    glass.cubicTo(13, 30, 22, 28, 22, 24);
    glass.cubicTo(22, 20, 13, 18, 13, 8);
    p.setBrush(QColor(225, 240, 250));
    p.setPen(QPen(QColor(70, 90, 110), 1.5));
    p.drawPath(glass);
    // Sand: a little left on top, a heap below, a thin stream between.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 180, 70));
    QPainterPath top;
    top.moveTo(17, 15);
    top.lineTo(31, 15);
    top.cubicTo(30, 19, 25, 21, 24, 23);
    top.cubicTo(23, 21, 18, 19, 17, 15);
    p.drawPath(top);
    QPainterPath heap;
    heap.moveTo(14.5, 39);
    heap.cubicTo(16, 33, 21, 31, 24, 31);
    heap.cubicTo(27, 31, 32, 33, 33.5, 39);
    heap.closeSubpath();
    p.drawPath(heap);
    p.drawRect(QRectF(23.4, 23, 1.2, 8));
    return img;
}

QImage AboutBackground()
{
    QImage img(550, 370, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 370);
    sky.setColorAt(0, QColor(250, 252, 255));
    sky.setColorAt(1, QColor(214, 228, 244));
    p.fillRect(img.rect(), sky);
    // Soft discs of light, like out-of-focus highlights in a photo.
    const struct {
        double x, y, r;
        QColor c;
    } discs[] = {{470, 70, 120, QColor(255, 214, 150, 90)},
                 {520, 300, 90, QColor(150, 200, 255, 80)},
                 {60, 330, 110, QColor(190, 230, 190, 70)},
                 {380, 200, 60, QColor(255, 180, 200, 60)}};
    for (const auto& d : discs) {
        QRadialGradient g(QPointF(d.x, d.y), d.r);
        g.setColorAt(0, d.c);
        QColor edge = d.c;
        edge.setAlpha(0);
        g.setColorAt(1, edge);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(d.x, d.y), d.r, d.r);
    }
    // A thin band along the bottom.
    p.fillRect(QRect(0, 358, 550, 12), QColor(70, 110, 160));
    return img;
}

QImage StyleMark(int kind)
{
    QImage img(24, 24, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 30, 30);
    switch (kind) {
    case 0: {  // bold: three heavy strokes
        p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::FlatCap));
        for (int y : {6, 12, 18})
            p.drawLine(4, y, 20, y);
        break;
    }
    case 1: {  // italic: slanted strokes
        p.setPen(QPen(ink, 2));
        for (int x : {6, 11, 16})
            p.drawLine(QPointF(x + 4, 4), QPointF(x - 2, 20));
        break;
    }
    default: {  // underline: a cup above a line
        p.setPen(QPen(ink, 2));
        QPainterPath cup;
        cup.moveTo(6, 3);
        cup.lineTo(6, 12);
        cup.cubicTo(6, 18, 18, 18, 18, 12);
        cup.lineTo(18, 3);
        p.drawPath(cup);
        p.drawLine(4, 21, 20, 21);
        break;
    }
    }
    return img;
}

bool WriteDialogArt(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Data/Dialogs");
    if (!QDir().mkpath(dir))
        return false;
    return Hourglass().save(dir + QStringLiteral("/Wait.png"), "PNG") &&
           AboutBackground().save(dir + QStringLiteral("/About.png"), "PNG") &&
           StyleMark(0).save(dir + QStringLiteral("/Bold.png"), "PNG") &&
           StyleMark(1).save(dir + QStringLiteral("/Italic.png"), "PNG") &&
           StyleMark(2).save(dir + QStringLiteral("/Underline.png"), "PNG");
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"dialog pictures", &WriteDialogArt});

}  // namespace
