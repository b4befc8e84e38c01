// Draws the notices pictures into Resources/Events: the six tips' pictures
// (48 x 38: Run1tutorial.png ... Run6slidevora.png), the notices button's two
// pictures (ButtonNormal.png, and ButtonWithEvents.png with a red badge
// whose middle (15..30, 0..16) takes the count) and the six 32 x 32 pictures
// of the notice types (TypeArticle.png ... TypeOthers.png).
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "tools/datagen/Generators.h"

namespace {

QImage Blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Prepare(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
}

// A bell: the notices button's picture, 32 x 32 in a 36 x 32 picture.
void Bell(QPainter& p, const QColor& ink)
{
    QPainterPath bell;
    bell.moveTo(9, 24);
    bell.cubicTo(11, 20, 10, 9, 18, 8);
    bell.cubicTo(26, 9, 25, 20, 27, 24);
    bell.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(bell);
    p.drawRoundedRect(QRectF(7, 23, 22, 3), 1.5, 1.5);
    p.drawEllipse(QPointF(18, 28.5), 2.5, 2.5);
    p.drawEllipse(QPointF(18, 7), 1.8, 1.8);
}

QImage Button(bool withEvents)
{
    QImage image = Blank(36, 32);
    QPainter p(&image);
    Prepare(p);
    Bell(p, withEvents ? QColor(0x42, 0x64, 0x8C) : QColor(0x7A, 0x86, 0x94));
    if (withEvents) {
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(QColor(0xD8, 0x3A, 0x2E));
        p.drawRoundedRect(QRectF(14.5, 0.5, 17, 16), 8, 8);
    }
    return image;
}

// A tip's picture: a coloured card with a simple sign of its topic.
QImage Tip(int n)
{
    const QColor colours[] = {QColor(0x3B, 0x8E, 0xD0), QColor(0x5C, 0xB8, 0x5C), QColor(0xE8, 0x8A, 0x2E),
                              QColor(0x9B, 0x59, 0xB6), QColor(0xD9, 0x53, 0x4F), QColor(0x2E, 0xAA, 0xA0)};
    QImage image = Blank(48, 38);
    QPainter p(&image);
    Prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[n]);
    p.drawRoundedRect(QRectF(0.5, 0.5, 47, 37), 5, 5);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (n) {
    case 0:  // an open book
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(24, 11), QPointF(24, 29));
        p.drawPolyline(QPolygonF({QPointF(24, 11), QPointF(12, 9), QPointF(12, 27), QPointF(24, 29)}));
        p.drawPolyline(QPolygonF({QPointF(24, 11), QPointF(36, 9), QPointF(36, 27), QPointF(24, 29)}));
        break;
    case 1: {  // a play mark over stacked photos
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(10, 12, 20, 16));
        p.drawRect(QRectF(15, 8, 20, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(22, 12), QPointF(30, 16), QPointF(22, 20)}));
        break;
    }
    case 2:  // two photos joined
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(9, 11, 14, 16));
        p.drawRect(QRectF(25, 11, 14, 16));
        break;
    case 3:  // a figure on a white ground
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(10, 8, 28, 22));
        p.setBrush(colours[n]);
        p.drawEllipse(QPointF(24, 15), 4, 4);
        p.drawRoundedRect(QRectF(17, 20, 14, 10), 4, 4);
        break;
    case 4:  // a face
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(24, 19), 10, 10);
        p.drawPoint(QPointF(20.5, 16.5));
        p.drawPoint(QPointF(27.5, 16.5));
        p.drawArc(QRectF(19, 16, 10, 8), 200 * 16, 140 * 16);
        break;
    default:  // a slide with a screen stand
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(10, 8, 28, 18));
        p.drawLine(QPointF(24, 26), QPointF(24, 31));
        p.drawLine(QPointF(18, 31), QPointF(30, 31));
        break;
    }
    return image;
}

// The type pictures: a round badge in the type's colour with its sign.
QImage Type(int n)
{
    const QColor colours[] = {QColor(0x3B, 0x8E, 0xD0), QColor(0x5C, 0xB8, 0x5C), QColor(0xD9, 0x53, 0x4F),
                              QColor(0x42, 0x64, 0x8C), QColor(0xE8, 0x8A, 0x2E), QColor(0x7A, 0x86, 0x94)};
    QImage image = Blank(32, 32);
    QPainter p(&image);
    Prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(colours[n]);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (n) {
    case 0:  // article: lines of text
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(10, 11 + i * 5), QPointF(i == 2 ? 18 : 22, 11 + i * 5));
        break;
    case 1:  // lesson: play
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(23, 16), QPointF(12, 23)}));
        break;
    case 2:  // offer: per cent
        p.drawLine(QPointF(11, 22), QPointF(21, 10));
        p.drawEllipse(QPointF(12, 11), 2, 2);
        p.drawEllipse(QPointF(20, 21), 2, 2);
        break;
    case 3:  // news: an exclamation mark
        p.drawLine(QPointF(16, 8), QPointF(16, 18));
        p.drawPoint(QPointF(16, 23));
        break;
    case 4:  // templates: a frame in a frame
        p.drawRect(QRectF(9, 9, 14, 14));
        p.drawRect(QRectF(13, 13, 6, 6));
        break;
    default:  // others: three dots
        for (int i = 0; i < 3; ++i)
            p.drawPoint(QPointF(10 + i * 6, 16));
        break;
    }
    return image;
}

bool WriteEventsPictures(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Resources/Events/");
    if (!QDir().mkpath(dir))
        return false;
    const char* tips[] = {"Run1tutorial", "Run2pocket", "Run3join", "Run4whitebg", "Run5changeface", "Run6slidevora"};
    const char* types[] = {"TypeArticle", "TypeLesson", "TypeSale", "TypeNews", "TypeTemplates", "TypeOthers"};
    bool ok = Button(false).save(dir + QStringLiteral("ButtonNormal.png"), "PNG") &&
              Button(true).save(dir + QStringLiteral("ButtonWithEvents.png"), "PNG");
    for (int i = 0; i < 6; ++i) {
        ok = ok && Tip(i).save(dir + QString::fromLatin1(tips[i]) + QStringLiteral(".png"), "PNG");
        ok = ok && Type(i).save(dir + QString::fromLatin1(types[i]) + QStringLiteral(".png"), "PNG");
    }
    return ok;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"notices pictures", &WriteEventsPictures});

}  // namespace
