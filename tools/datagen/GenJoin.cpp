// The join wizard's pictures in Data/Join: the picture over the empty photo
// list's "Добавить фотографии" button (two photos joined, with a plus), and
// the glyphs of its "Далее" (an arrow) and "Завершить" (a check mark); the
// soft join's mask in Masks.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "tools/datagen/Generators.h"

namespace {

void DrawPhoto(QPainter& p, const QRectF& r, const QColor& sky, const QColor& ground)
{
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::white);
    p.drawRect(r);
    const QRectF in = r.adjusted(5, 5, -5, -5);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(in);
    QPainterPath hill;
    hill.moveTo(in.left(), in.bottom());
    hill.lineTo(in.left(), in.top() + in.height() * 0.65);
    hill.quadTo(in.center().x(), in.top() + in.height() * 0.35, in.right(), in.top() + in.height() * 0.7);
    hill.lineTo(in.right(), in.bottom());
    hill.closeSubpath();
    p.setBrush(ground);
    p.drawPath(hill);
    p.setBrush(QColor(255, 220, 80));
    p.drawEllipse(QPointF(in.right() - in.width() * 0.22, in.top() + in.height() * 0.25), in.height() * 0.1,
                  in.height() * 0.1);
}

QImage AddPhotosPicture()
{
    QImage img(160, 110, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPhoto(p, QRectF(8, 14, 70, 56), QColor(130, 190, 240), QColor(90, 160, 70));
    DrawPhoto(p, QRectF(78, 14, 70, 56), QColor(240, 170, 120), QColor(120, 110, 170));
    // The plus under the joined pair.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 150, 60));
    p.drawEllipse(QPointF(80, 90), 15, 15);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(73, 87.5, 14, 5));
    p.drawRect(QRectF(77.5, 83, 5, 14));
    return img;
}

QImage Glyph(bool finish)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(finish ? QColor(40, 150, 60) : QColor(40, 90, 170), 2.5, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    QPainterPath path;
    if (finish) {
        path.moveTo(3, 8.5);
        path.lineTo(6.5, 12);
        path.lineTo(13, 4);
    } else {
        path.moveTo(3, 8);
        path.lineTo(13, 8);
        path.moveTo(9, 4);
        path.lineTo(13, 8);
        path.lineTo(9, 12);
    }
    p.drawPath(path);
    return img;
}

// The soft join's mask: a horizontal ramp from white on the left to black on
// the right (opaque where the photo stays, transparent towards its neighbour).
QImage SoftJoinMask()
{
    QImage img(256, 16, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(255 - x, 255 - x, 255 - x));
    return img;
}

bool WriteJoinPictures(const QString& programDir)
{
    const QString masks = programDir + QStringLiteral("/Masks");
    if (!QDir().mkpath(masks) || !SoftJoinMask().save(masks + QStringLiteral("/MaskJoinForAll.png")))
        return false;
    const QString dir = programDir + QStringLiteral("/Data/Join");
    if (!QDir().mkpath(dir))
        return false;
    return AddPhotosPicture().save(dir + QStringLiteral("/AddPhotos.png")) &&
           Glyph(false).save(dir + QStringLiteral("/Next.png")) && Glyph(true).save(dir + QStringLiteral("/Finish.png"));
}

const bool registered = RegisterDataGenerator({"join wizard pictures", &WriteJoinPictures});

}  // namespace
