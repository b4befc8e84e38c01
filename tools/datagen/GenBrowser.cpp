// Writes thumb.dat: the photo frame drawn behind every thumbnail of the
// browser's "Современный" look, a PNG of 94 x 188 proportions. The photo
// sits in its inner window (16/94 to 77/94 across, 49/188 to 140/188 down),
// left transparent; the mount, a soft shadow and a caption strip surround it.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "tools/datagen/Generators.h"

namespace {

bool WriteThumbFrame(const QString& programDir)
{
    const int w = 188, h = 376;  // twice 94 x 188
    QImage frame(w, h, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // Shadow, then the mount with a gentle gradient.
    QPainterPath shadow;
    shadow.addRoundedRect(QRectF(10, 14, w - 16, h - 20), 14, 14);
    p.fillPath(shadow, QColor(0, 0, 0, 60));
    QPainterPath mount;
    mount.addRoundedRect(QRectF(4, 6, w - 16, h - 20), 14, 14);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(250, 248, 240));
    g.setColorAt(1, QColor(214, 208, 196));
    p.fillPath(mount, g);
    p.setPen(QPen(QColor(150, 140, 125), 2));
    p.drawPath(mount);
    // The inner window, bevelled, then cut out.
    const QRect inner(w * 16 / 94, h * 49 / 188, w * 77 / 94 - w * 16 / 94, h * 140 / 188 - h * 49 / 188);
    p.setPen(QPen(QColor(120, 110, 95), 3));
    p.drawRect(inner.adjusted(-3, -3, 2, 2));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(inner, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A caption strip below the window.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 188, 172));
    p.drawRoundedRect(QRectF(inner.left(), inner.bottom() + 22, inner.width(), 18), 6, 6);
    p.end();
    return frame.save(QDir(programDir).filePath(QStringLiteral("thumb.dat")), "PNG");
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"browser thumbnail frame", &WriteThumbFrame});

}  // namespace
