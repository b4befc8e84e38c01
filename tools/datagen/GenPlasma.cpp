// Writes the displacement maps of the one-click effects and the frost of
// the blur-background dialog: Data/Plasma/903.bmp (wet glass streaks),
// 901.bmp (ripples) and 502.jpg (frost crystals). The blue byte of a map
// pixel chooses the direction a picture pixel moves; all three tile
// seamlessly (every pattern is periodic over the map's size). Grey, so
// they read as what they are when opened.
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "tools/datagen/Generators.h"

namespace {

constexpr int kSide = 512;
constexpr double kTau = 2 * std::numbers::pi;

// Value noise on a cols x rows lattice that wraps around the map's edges,
// smoothly interpolated: periodic over the map.
class TPeriodicNoise {
public:
    TPeriodicNoise(int cols, int rows, uint32_t seed) : m_cols(cols), m_rows(rows), m_values(size_t(cols * rows))
    {
        uint32_t s = seed;
        for (double& v : m_values) {
            s = s * 1664525u + 1013904223u;
            v = (s >> 8) / double(1u << 24);
        }
    }
    // x, y in map pixels.
    double At(double x, double y) const
    {
        const double gx = x * m_cols / kSide, gy = y * m_rows / kSide;
        const int x0 = int(std::floor(gx)), y0 = int(std::floor(gy));
        const double fx = Smooth(gx - x0), fy = Smooth(gy - y0);
        const double a = Value(x0, y0), b = Value(x0 + 1, y0), c = Value(x0, y0 + 1), d = Value(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    double Value(int x, int y) const
    {
        x = ((x % m_cols) + m_cols) % m_cols;
        y = ((y % m_rows) + m_rows) % m_rows;
        return m_values[size_t(y * m_cols + x)];
    }
    int m_cols, m_rows;
    std::vector<double> m_values;
};

template <typename F>
TBitmap32 DrawMap(F value)
{
    TBitmap32 map(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const auto v = uint8_t(std::clamp(std::lround(value(x, y) * 255.0), 0L, 255L));
            map.SetPixel(x, y, Color32(v, v, v));
        }
    return map;
}

// Wet glass: long vertical runs whose direction drifts slowly across.
TBitmap32 WetGlass()
{
    const TPeriodicNoise streaks(48, 3, 903), drift(6, 6, 9031);
    return DrawMap([&](int x, int y) { return 0.75 * streaks.At(x, y) + 0.25 * drift.At(x, y); });
}

// Ripples: two crossing families of waves, each bent by the other.
TBitmap32 Ripples()
{
    return DrawMap([](int x, int y) {
        const double u = double(x) / kSide, v = double(y) / kSide;
        const double a = std::sin(kTau * (6 * u + 0.35 * std::sin(kTau * 2 * v)));
        const double b = std::sin(kTau * (5 * v + 0.35 * std::sin(kTau * 3 * u)));
        return 0.5 + 0.25 * a + 0.25 * b;
    });
}

// Frost: fine crystals over a coarser frozen grain.
TBitmap32 Frost()
{
    const TPeriodicNoise fine(128, 128, 502), grain(32, 32, 5021);
    return DrawMap([&](int x, int y) {
        const double v = 0.7 * fine.At(x, y) + 0.3 * grain.At(x, y);
        return std::clamp((v - 0.5) * 2.2 + 0.5, 0.0, 1.0);
    });
}

bool WritePlasmaMaps(const QString& programDir)
{
    const QString dir = QDir(programDir).filePath(QStringLiteral("Data/Plasma"));
    if (!QDir().mkpath(dir))
        return false;
    return SaveBitmap32ToFile(WetGlass(), dir + QStringLiteral("/903.bmp")) &&
           SaveBitmap32ToFile(Ripples(), dir + QStringLiteral("/901.bmp")) &&
           SaveBitmap32ToFile(Frost(), dir + QStringLiteral("/502.jpg"));
}

const bool registered = RegisterDataGenerator({"plasma displacement maps", &WritePlasmaMaps});

}  // namespace
