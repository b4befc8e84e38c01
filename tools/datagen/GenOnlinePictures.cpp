// Draws the pictures of the update window, the review window and the social
// window into Resources/Online: the 48 x 48 globe (UpdateGlobe.png) and the
// heading (UpdateHeading.png, 180 x 64) of the update window; the review
// window's background (Review.png, 600 x 364), its check box
// (ReviewCheckOff.png, ReviewCheckOn.png, 20 x 20), its close button
// (ReviewClose.png, 110 x 34) and small close cross (ReviewCloseX.png,
// 16 x 16); the social window's background (Social.png, 654 x 474), its two
// buttons (SocialButtonVk.png, SocialButtonYt.png, 170 x 44) and its close
// cross (SocialClose.png, 16 x 16). Texts are not drawn: the windows put
// them over the pictures.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "tools/datagen/Generators.h"

namespace {

// The fill is what makes the image usable: a QImage built from a size holds uninitialised pixels.
// With the default colour, whatever a drawing leaves uncovered stays see-through, such as the
// corners round the globe.
QImage Blank(int w, int h, QColor fill = Qt::transparent)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QImage Globe()
{
    QImage image = Blank(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies up and left of the disc's centre at (24, 24), which gives the
    // ball a highlight on that side.
    QRadialGradient sea(QPointF(18, 16), 30);
    sea.setColorAt(0, QColor(0x7C, 0xC4, 0xF2));
    sea.setColorAt(1, QColor(0x1F, 0x6F, 0xB8));
    p.setPen(QPen(QColor(0x17, 0x56, 0x91), 1.5));
    p.setBrush(sea);
    p.drawEllipse(QRectF(3, 3, 42, 42));
    // Meridians and parallels.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
    p.drawEllipse(QRectF(15, 3, 18, 42));
    p.drawLine(QPointF(24, 3), QPointF(24, 45));
    p.drawLine(QPointF(3, 24), QPointF(45, 24));
    // Arc angles count in sixteenths of a degree, anticlockwise from three o'clock. This one takes
    // the upper half of its ellipse, from y 15 up to 9; the next starts at 180 degrees and takes
    // the lower half, from 33 down to 39, so both bulge away from the equator.
    p.drawArc(QRectF(6, 9, 36, 12), 0, 180 * 16);
    p.drawArc(QRectF(6, 27, 36, 12), 180 * 16, 180 * 16);
    return image;
}

QImage Heading()
{
    QImage image = Blank(180, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 180, 0);
    g.setColorAt(0, QColor(0x2B, 0x57, 0x97));
    g.setColorAt(1, QColor(0x4E, 0x9A, 0xE0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 4, 180, 56), 8, 8);
    // An arrow down into a tray: "download".
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(40, 14), QPointF(40, 38));
    p.drawPolyline(QPolygonF({QPointF(30, 29), QPointF(40, 40), QPointF(50, 29)}));
    p.drawPolyline(QPolygonF({QPointF(22, 40), QPointF(22, 48), QPointF(58, 48), QPointF(58, 40)}));
    p.setBrush(QColor(255, 255, 255, 60));
    p.setPen(Qt::NoPen);
    // Dot centres run from x = 90 to 162, so the last one ends at 167, inside the 180 pixel width.
    // The low alpha lets the gradient show through.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(90 + i * 18, 32), 5, 5);
    return image;
}

QImage Review()
{
    QImage image = Blank(600, 364, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The band ends in the same white as the base fill, so no seam shows at y = 150.
    QLinearGradient band(0, 0, 0, 150);
    band.setColorAt(0, QColor(0xE8, 0xF1, 0xFB));
    band.setColorAt(1, Qt::white);
    p.fillRect(QRect(0, 0, 600, 150), band);
    // Five stars at the right, under the texts' line.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0xB3, 0x1B));
    for (int s = 0; s < 5; ++s) {
        QPainterPath star;
        const QPointF c(420 + s * 34, 190);
        // Ten corners, 36 degrees apart, alternate between the outer radius 15 and the inner 6.5.
        // y grows downwards, so -90 degrees points up: for the first star i = 0 gives (420, 175)
        // and i = 1 about (423.8, 184.7).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 6.5 : 15;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            // The first corner must be a move, since a new path starts at (0, 0) and a line would
            // drag an edge in from there.
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
    }
    p.setPen(QPen(QColor(0xD5, 0xDD, 0xE8), 1));
    p.drawLine(0, 300, 600, 300);
    // The star brush is still set; without this the frame below would flood the whole picture with
    // it.
    p.setBrush(Qt::NoBrush);
    // Half-pixel offsets centre the 1 pixel pen on the outermost pixels, keeping the frame sharp
    // and uncut.
    p.drawRect(QRectF(0.5, 0.5, 599, 363));
    return image;
}

// Both states draw the same box and differ only in the tick, so nothing shifts when one picture
// replaces the other.
QImage Check(bool on)
{
    QImage image = Blank(20, 20);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6B, 0x7A, 0x8F), 1.2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2.5, 2.5, 15, 15), 3, 3);
    if (on) {
        p.setPen(QPen(QColor(0x2B, 0x57, 0x97), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(9, 13.5), QPointF(14.5, 6.5)}));
    }
    return image;
}

// The outline is derived from the bottom colour, darkened by a factor of 1.2, so a caller picks
// only two colours. The size must match what the window expects, as the face is drawn to fill it.
QImage ButtonFace(int w, int h, QColor top, QColor bottom)
{
    QImage image = Blank(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(bottom.darker(120), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    return image;
}

QImage Cross(QColor ink)
{
    QImage image = Blank(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // The round caps add 1 pixel to each end, so the strokes span about 3 to 13 and stay clear of
    // the edges.
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return image;
}

QImage Social()
{
    QImage image = Blank(654, 474, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 474);
    g.setColorAt(0, QColor(0xF3, 0xF7, 0xFC));
    g.setColorAt(1, QColor(0xDD, 0xE8, 0xF5));
    p.fillRect(image.rect(), g);
    // Soft circles as confetti, and two cards behind the buttons.
    const QColor dots[] = {QColor(0xF5, 0xB3, 0x1B, 90), QColor(0x4E, 0x9A, 0xE0, 70), QColor(0xD9, 0x53, 0x4F, 70)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        p.setBrush(dots[i % 3]);
        // The remainders scatter the circles without a random source, so each run draws the same
        // picture. For i = 7 the centre is (25, 321) and the radius 8. Centres stay within y 200
        // to 449; circles near the left or right edge are clipped.
        p.drawEllipse(QPointF((i * 97) % 654, 200 + (i * 53) % 250), 6 + i % 5, 6 + i % 5);
    }
    // Drawn after the circles and slightly translucent, so the confetti shows faintly through the
    // cards.
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(QPen(QColor(0xC9, 0xD4, 0xE3), 1));
    p.drawRoundedRect(QRectF(90, 236, 210, 150), 10, 10);
    p.drawRoundedRect(QRectF(354, 236, 210, 150), 10, 10);
    return image;
}

// Draws all the pictures in memory first, then saves them in table order. There is no stamp check,
// so every run overwrites the existing files.
bool WriteOnlinePictures(const QString& programDir)
{
    // The closing slash is needed because file names are appended directly.
    const QString dir = programDir + QStringLiteral("/Resources/Online/");
    if (!QDir().mkpath(dir))
        return false;
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"UpdateGlobe.png", Globe()},
        {"UpdateHeading.png", Heading()},
        {"Review.png", Review()},
        {"ReviewCheckOff.png", Check(false)},
        {"ReviewCheckOn.png", Check(true)},
        {"ReviewClose.png", ButtonFace(110, 34, QColor(0x5D, 0x9C, 0xE6), QColor(0x2B, 0x57, 0x97))},
        {"ReviewCloseX.png", Cross(QColor(0x6B, 0x7A, 0x8F))},
        {"Social.png", Social()},
        {"SocialButtonVk.png", ButtonFace(170, 44, QColor(0x5B, 0x88, 0xBD), QColor(0x3A, 0x62, 0x92))},
        {"SocialButtonYt.png", ButtonFace(170, 44, QColor(0xF0, 0x4B, 0x3F), QColor(0xC4, 0x1E, 0x14))},
        {"SocialClose.png", Cross(QColor(0x55, 0x60, 0x70))},
    };
    bool ok = true;
    for (const auto& picture : pictures)
        ok = ok && picture.image.save(dir + QString::fromLatin1(picture.name), "PNG");
    return ok;
}

// The initialiser runs for its side effect, adding the generator to the list during static
// initialisation; the value itself is not read.
[[maybe_unused]] const bool registered = RegisterDataGenerator({"online prompts pictures", &WriteOnlinePictures});

}  // namespace
