// Draws the program's icon, one PNG with alpha per size
// (Resources/Images/Program/quarvelink-<N>.png): a photo print with hills and
// a low sun, tilted on a rounded blue tile. Every size is drawn from the same
// 256-unit design; the small sizes get heavier strokes so they stay legible.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

#include "shell/startup/ProgramIcon.h"
#include "tools/datagen/Generators.h"

namespace {

QImage DrawProgramIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const bool small = size <= 24;

    // The tile.
    QLinearGradient tile(0, 8, 0, 248);
    tile.setColorAt(0, QColor(0x3a, 0x8e, 0xd8));
    tile.setColorAt(1, QColor(0x1b, 0x4f, 0x92));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The print, turned a little, with a white border.
    p.save();
    p.translate(128, 132);
    p.rotate(small ? 0 : -8);
    const QRectF print(-88, -72, 176, 144);
    p.setBrush(QColor(0x10, 0x2c, 0x55, 90));
    p.drawRoundedRect(print.translated(4, 6), 8, 8);
    p.setBrush(Qt::white);
    p.drawRoundedRect(print, 8, 8);
    const double border = small ? 22 : 14;
    const QRectF picture = print.adjusted(border, border, -border, -border);
    p.setClipRect(picture);
    QLinearGradient sky(0, picture.top(), 0, picture.bottom());
    sky.setColorAt(0, QColor(0x9f, 0xd6, 0xf7));
    sky.setColorAt(1, QColor(0xf4, 0xe2, 0xb0));
    p.setBrush(sky);
    p.drawRect(picture);
    // The sun.
    p.setBrush(QColor(0xf6, 0x9a, 0x22));
    const double sun = small ? 30 : 22;
    p.drawEllipse(QPointF(picture.right() - 40, picture.top() + 34), sun, sun);
    // Two hills.
    QPainterPath back;
    back.moveTo(picture.left(), picture.bottom());
    back.lineTo(picture.left(), picture.top() + 70);
    back.quadTo(picture.left() + 50, picture.top() + 20, picture.left() + 110, picture.top() + 74);
    back.lineTo(picture.right(), picture.bottom());
    back.closeSubpath();
    p.setBrush(QColor(0x2f, 0x8f, 0x5b));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(picture.left(), picture.bottom());
    front.quadTo(picture.center().x() + 20, picture.top() + 52, picture.right(), picture.top() + 84);
    front.lineTo(picture.right(), picture.bottom());
    front.closeSubpath();
    p.setBrush(QColor(0x1d, 0x6b, 0x45));
    p.drawPath(front);
    p.restore();
    p.end();
    return image;
}

bool WriteProgramIcons(const QString& programDir)
{
    for (int size : kProgramIconSizes) {
        const QString path = QDir(programDir).filePath(ProgramIconFile(size));
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!DrawProgramIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "datagen: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

const bool registered = RegisterDataGenerator({"program icon", &WriteProgramIcons});

}  // namespace
