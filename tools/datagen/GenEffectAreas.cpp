// Draws the four area masks of the effects catalogue into "Area/": white
// keeps the original photo, black shows the effect, soft in between.
// "Down.jpg" processes the top part (black above, white below), "Up.jpg" the
// bottom part, "Edges.jpg" the centre (a soft black rectangle inside a white
// frame) and "VinMax.jpg" an oval in the middle.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/JpegEncoder.h"
#include "tools/datagen/Generators.h"

namespace {

constexpr int kW = 800, kH = 600;

double Smooth(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// v: 0 black (effect) .. 1 white (original), of u, v in 0..1.
bool SaveMask(const QString& file, const std::function<double(double u, double v)>& white)
{
    TBitmap32 bmp(kW, kH);
    for (int y = 0; y < kH; ++y) {
        TColor32* row = bmp.ScanLine(y);
        for (int x = 0; x < kW; ++x) {
            const int g = std::clamp(int(std::lround(255 * white((x + 0.5) / kW, (y + 0.5) / kH))), 0, 255);
            row[x] = Color32(uint8_t(g), uint8_t(g), uint8_t(g));
        }
    }
    TJpegEncodeParams params;
    params.Quality = 95;
    QByteArray data;
    if (!EncodeJpegToMemory(JpegRowsOf(bmp), params, data))
        return false;
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size();
}

bool WriteEffectAreas(const QString& programDir)
{
    const QString dir = programDir + QStringLiteral("/Area/");
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return false;
    }
    struct Mask {
        const char* name;
        std::function<double(double, double)> white;
    };
    const Mask masks[] = {
        {"Down.jpg", [](double, double v) { return Smooth(0.35, 0.65, v); }},
        {"Up.jpg", [](double, double v) { return 1 - Smooth(0.35, 0.65, v); }},
        {"Edges.jpg",
         [](double u, double v) {
             const double edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
             return 1 - Smooth(0.08, 0.22, edge);
         }},
        {"VinMax.jpg",
         [](double u, double v) {
             const double r = std::hypot((u - 0.5) / 0.38, (v - 0.5) / 0.38);
             return Smooth(0.8, 1.05, r);
         }},
    };
    for (const Mask& m : masks) {
        const QString file = dir + QLatin1String(m.name);
        if (QFile::exists(file))
            continue;
        if (!SaveMask(file, m.white)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

[[maybe_unused]] const bool registered = RegisterDataGenerator({"effect area masks", &WriteEffectAreas});

}  // namespace
