#pragma once

#include "platform/imagesuite/TIEBitmap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace imgtest {

// A deterministic picture with smooth and sharp parts.
inline TIEBitmap Pattern(int w, int h, bool alpha = false)
{
    TIEBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, uint8_t(x * 7 + y), uint8_t(y * 5), uint8_t((x ^ y) * 3));
    if (alpha)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.AlphaScanLine(y)[x] = uint8_t((x * 37 + y * 11) & 0xFF);
    return b;
}

// A picture made of four solid quadrants, to follow where corners go.
inline TIEBitmap Quadrants(int w, int h, const uint32_t c[4])
{
    TIEBitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = c[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            b.SetPixel(x, y, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        }
    return b;
}

inline int MaxChannelDiff(uint32_t a, uint32_t b)
{
    int m = 0;
    for (int s = 0; s < 24; s += 8)
        m = std::max(m, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    return m;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace imgtest
