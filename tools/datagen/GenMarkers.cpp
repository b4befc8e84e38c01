// Draws the handle pictures of the layer frames: Data/Marker1.png (the
// selection frame's handles, an 11-pixel square) and Data/Marker2.png (the
// corners of a selected picture layer, a 9-pixel disc). White with a dark
// rim, so they read on light and dark pictures alike.
#include <QDir>
#include <QImage>
#include <QPainter>

#include "tools/datagen/Generators.h"

namespace {

bool WriteMarkers(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Data");
    if (!QDir().mkpath(dir))
        return false;

    QImage square(11, 11, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    {
        QPainter p(&square);
        p.fillRect(0, 0, 11, 11, QColor(20, 20, 20));
        p.fillRect(1, 1, 9, 9, QColor(255, 255, 255));
        p.fillRect(3, 3, 5, 5, QColor(40, 110, 220));
    }
    QImage disc(9, 9, QImage::Format_ARGB32);
    disc.fill(Qt::transparent);
    {
        QPainter p(&disc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(20, 20, 20), 1.2));
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QRectF(0.6, 0.6, 7.8, 7.8));
    }
    return square.save(dir + QStringLiteral("/Marker1.png"), "PNG") &&
           disc.save(dir + QStringLiteral("/Marker2.png"), "PNG");
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"layer markers", &WriteMarkers});

}  // namespace
