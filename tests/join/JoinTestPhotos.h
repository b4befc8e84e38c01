#pragma once

// Small photos for the join tests: solid colours (one per photo, so a
// layer or a preview cell tells which photo it shows), written as files.

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

#include "platform/gr32/TBitmap32.h"

namespace jointest {

inline QString WritePhoto(const QTemporaryDir& dir, const QString& name, int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, nullptr, 95);
    return path;
}

// The colour at the middle of a rectangle of a bitmap, as a QColor.
inline QColor ColorAt(const TBitmap32& b, int x, int y)
{
    const TColor32 c = b.Pixel(x, y);
    return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c));
}

inline bool Near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace jointest
