/*
 * Supplies the collage tests with picture files and recognises them again in the result. A photo's
 * index picks its colour and its file name, and Near compares a pixel of the finished collage with
 * that colour, which tells a test which file landed in which cell. WriteDamaged adds the files
 * that must fail to load.
 */
#pragma once

// Small photos for the collage tests: solid colours written as PNG files, so
// a placed photo tells which one it is by its colour.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

#include "platform/gr32/TBitmap32.h"

namespace collagetest {

// The colours repeat after sixteen: photo 16 looks like photo 0. The index must not be negative.
inline QColor PhotoColor(int i)
{
    static const QColor colors[] = {QColor(220, 30, 30),  QColor(30, 200, 40),  QColor(250, 210, 20),
                                    QColor(150, 40, 200), QColor(20, 20, 20),   QColor(240, 120, 20),
                                    QColor(20, 200, 200), QColor(200, 20, 150), QColor(110, 80, 40),
                                    QColor(90, 160, 90),  QColor(60, 60, 160),  QColor(170, 170, 60),
                                    QColor(200, 100, 100), QColor(100, 200, 100), QColor(100, 100, 100),
                                    QColor(10, 90, 60)};
    return colors[i % 16];
}

inline QString WritePhoto(const QTemporaryDir& dir, const QString& name, int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

inline QStringList WritePhotos(const QTemporaryDir& dir, int count, int w = 60, int h = 40)
{
    // Two-digit numbers keep the order by name equal to the order by index, up to p99.
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << WritePhoto(dir, QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), w, h, PhotoColor(i));
    return files;
}

// A file named like a picture whose bytes are no picture.
inline QString WriteDamaged(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// Alpha is ignored, so a transparent pixel can match too; tests that care check it separately.
inline bool Near(TColor32 c, QColor q, int tolerance = 12)
{
    return std::abs(RedComponent(c) - q.red()) <= tolerance && std::abs(GreenComponent(c) - q.green()) <= tolerance &&
           std::abs(BlueComponent(c) - q.blue()) <= tolerance;
}

}  // namespace collagetest
