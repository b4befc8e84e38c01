/*
 * Computes a synthetic scene pixel by pixel from hashed lattice noise and hands it out as a JPEG
 * file, as that JPEG decoded again, or as a bitmap with heavier grain that never goes through
 * JPEG. Hash feeds ValueNoise, Scene layers several noise scales into a light and a tint, and the
 * two picture builders add their own grain. A pixel depends on its coordinates and fixed seeds
 * alone, so the split of rows among threads cannot change the result. The bitmaps are built on
 * first use and kept.
 */
#include "bench/support/CameraPhoto.h"

#include "bench/support/JpegReference.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/parallel/ParallelFor.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace benchsupport {

namespace {

// Unsigned arithmetic wraps, so large coordinates are fine. The last shift folds high bits into
// the low ones, which the grain code reads byte by byte.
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
    // Dropping 8 bits leaves 24, which a float holds exactly, so a corner value stays below 1.
    const auto v = [&](int i, int j) { return float(Hash(uint32_t(cx + i), uint32_t(cy + j), seed) >> 8) / 16777216.0f; };
    // The weights flatten out at both cell ends, so no crease shows where cells meet. With cell 4,
    // x = 6 lies in cell 1 at fx 0.5, giving sx 0.5.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx, bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// The light of the scene at a pixel before grain, 0..1, and its tint.
void Scene(int x, int y, float& light, float& tint)
{
    // Large shapes with hard edges (objects) and textures at three scales
    // (foliage, fabric).
    const float shapes = ValueNoise(x, y, 700, 1) > 0.5f ? 0.25f : 0.0f;
    // The weights add up to 0.85, so with the 0.25 of a shape the light can reach about 1.1;
    // callers clamp before storing bytes.
    const float texture =
        0.45f * ValueNoise(x, y, 180, 2) + 0.25f * ValueNoise(x, y, 23, 3) + 0.15f * ValueNoise(x, y, 4, 4);
    light = shapes + texture;
    tint = ValueNoise(x, y, 400, 5);
}

}  // namespace

bool WriteCameraLikeJpeg(const QString& path, int width, int height)
{
    TBitmap32 photo(width, height);
    TColor32* bits = photo.Bits();
    qv::ParallelFor(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Widening y first keeps the offset from overflowing an int on very large pictures.
            TColor32* row = bits + size_t(y) * width;
            for (int x = 0; x < width; ++x) {
                // The scene and per-pixel sensor noise.
                float scene, tint;
                Scene(x, y, scene, tint);
                const uint32_t h = Hash(uint32_t(x), uint32_t(y), 9);
                // Two bytes sum to 0..510, so the grain is centred on 0 and spans -0.05 to 0.05,
                // with small values the most frequent.
                const float grain = (float(h & 0xFF) + float((h >> 8) & 0xFF) - 255.0f) / 255.0f * 0.05f;
                const float light = std::clamp(scene + grain, 0.0f, 1.0f);
                auto ch = [](float v) { return uint8_t(std::clamp(v * 255.0f, 0.0f, 255.0f)); };
                // A tint of 0.5 gives all three channels the factor 0.95; higher tints shift
                // towards red, lower ones towards blue.
                row[x] = Color32(ch(light * (0.7f + 0.5f * tint)), ch(light * 0.95f + grain),
                                 ch(light * (1.2f - 0.5f * tint)));
            }
        }
    });
    QByteArray jpeg;
    if (!JpegEncodeBgra(reinterpret_cast<const uint8_t*>(photo.Bits()), width, height, 92, jpeg))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

const TBitmap32& CameraLikePhoto()
{
    static const TBitmap32 photo = [] {
        QTemporaryDir dir;
        const QString path = dir.path() + "/camera.jpg";
        TBitmap32 bmp(6000, 4000);
        QFile file(path);
        // The file must be written before it is opened, and the short-circuit keeps that order. If
        // a step fails, the result is a default-constructed bitmap, kept for the rest of the run.
        if (!WriteCameraLikeJpeg(path) || !file.open(QIODevice::ReadOnly) ||
            !JpegDecodeBgra(file.readAll(), reinterpret_cast<uint8_t*>(bmp.Bits()), bmp.ByteSize()))
            bmp = TBitmap32();
        return bmp;
    }();
    return photo;
}

const TBitmap32& NoisyPhoto()
{
    static const TBitmap32 photo = [] {
        constexpr int kW = 6000, kH = 4000;
        TBitmap32 bmp(kW, kH);
        TColor32* bits = bmp.Bits();
        qv::ParallelFor(kH, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                TColor32* row = bits + size_t(y) * kW;
                for (int x = 0; x < kW; ++x) {
                    float light, tint;
                    Scene(x, y, light, tint);
                    const float clean[3] = {light * (0.7f + 0.5f * tint), light * 0.95f, light * (1.2f - 0.5f * tint)};
                    uint8_t c[3];
                    for (int i = 0; i < 3; ++i) {
                        // Nearly Gaussian grain, standard deviation 6.2 levels: the
                        // sum of four uniform bytes has a deviation of 147.8.
                        const uint32_t h = Hash(uint32_t(x), uint32_t(y), uint32_t(11 + i));
                        const int sum = int(h & 0xFF) + int((h >> 8) & 0xFF) + int((h >> 16) & 0xFF) + int(h >> 24);
                        // A sum of 658 adds about 6.2 levels. Two independent normal values differ
                        // on average by 1.13 deviations, hence about 7 levels between neighbours
                        // on even ground.
                        const float grain = float(sum - 510) / 147.8f * 6.2f;
                        c[i] = uint8_t(std::clamp(std::lround(clean[i] * 255.0f + grain), 0L, 255L));
                    }
                    row[x] = Color32(c[0], c[1], c[2]);
                }
            }
        });
        return bmp;
    }();
    return photo;
}

double MeanNeighbourDifference(const TBitmap32& picture)
{
    double sum = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const TColor32* row = picture.ScanLine(y);
        for (int x = 1; x < picture.Width(); ++x)
            for (int shift = 0; shift <= 16; shift += 8)
                sum += std::abs(int((row[x] >> shift) & 0xFF) - int((row[x - 1] >> shift) & 0xFF));
    }
    // A row of 3 pixels gives 2 pairs, or 6 channel differences. Pictures under two pixels wide
    // have no pairs and yield 0.
    const double pairs = double(picture.Height()) * std::max(0, picture.Width() - 1) * 3;
    return pairs > 0 ? sum / pairs : 0;
}

}  // namespace benchsupport
