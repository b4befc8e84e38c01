#include "bench/support/CameraPhoto.h"

#include "bench/support/JpegReference.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace benchsupport {

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ (h >> 15);
}

// Smooth value noise in 0..1 with cells of `cell` pixels.
float ValueNoise(int x, int y, int cell, uint32_t seed)
{
    const int cx = x / cell, cy = y / cell;
    const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    const auto v = [&](int i, int j) { return float(Hash(uint32_t(cx + i), uint32_t(cy + j), seed) >> 8) / 16777216.0f; };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx, bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

}  // namespace

bool WriteCameraLikeJpeg(const QString& path)
{
    constexpr int kW = 6000, kH = 4000;
    TBitmap32 photo(kW, kH);
    TColor32* bits = photo.Bits();
    qv::ParallelFor(kH, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            TColor32* row = bits + size_t(y) * kW;
            for (int x = 0; x < kW; ++x) {
                // Large shapes with hard edges (objects), textures at three
                // scales (foliage, fabric), and per-pixel sensor noise.
                const float shapes = ValueNoise(x, y, 700, 1) > 0.5f ? 0.25f : 0.0f;
                const float texture = 0.45f * ValueNoise(x, y, 180, 2) + 0.25f * ValueNoise(x, y, 23, 3) +
                                      0.15f * ValueNoise(x, y, 4, 4);
                const uint32_t h = Hash(uint32_t(x), uint32_t(y), 9);
                const float grain = (float(h & 0xFF) + float((h >> 8) & 0xFF) - 255.0f) / 255.0f * 0.05f;
                const float light = std::clamp(shapes + texture + grain, 0.0f, 1.0f);
                const float tint = ValueNoise(x, y, 400, 5);
                auto ch = [](float v) { return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
                row[x] = Color32(ch(light * (0.7f + 0.5f * tint)), ch(light * 0.95f + grain),
                                 ch(light * (1.2f - 0.5f * tint)));
            }
        }
    });
    QByteArray jpeg;
    if (!JpegEncodeBgra(reinterpret_cast<const uint8_t*>(photo.Bits()), kW, kH, 92, jpeg))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

}  // namespace benchsupport
