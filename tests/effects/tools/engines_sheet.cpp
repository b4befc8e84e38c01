// Writes the effect engines' results on one drawn photo as PNG pictures, for
// reviewers: engines_sheet [folder]. Mosaics (squares, diamonds, hexagons,
// cubism), the watercolour, the five old-scroll papers, two montage mixes
// and the three tunnels of the menu. Built with the tests, not shipped.

#include <QDir>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <functional>

#include "effects/filters/Mosaic.h"
#include "effects/filters/PictureMix.h"
#include "effects/filters/Watercolor.h"
#include "shell/Globals.h"

namespace {

// A small landscape: sky, sun, hills and a lake.
TBitmap32 Photo(int w, int h)
{
    // Coordinates are turned into fractions of the width and height, so the same scene fills a
    // picture of any size and the drawn shapes stretch with it.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            // The two sines add at most 0.12 either way, so the skyline stays between 0.43 and
            // 0.67. That is above the lake's edge at 0.8, so a band of hills shows in each column.
            const double hill = 0.55 + 0.08 * std::sin(u * 9) + 0.04 * std::sin(u * 23);
            // A soft spot that is 1 at (0.7, 0.25) and falls to about 0.37 at a distance of 0.063.
            // On 900 x 600 that is 57 pixels across but 38 down, so the sun is an ellipse.
            const double sun = std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.25) * (v - 0.25)) / 0.004);
            int r, g, bl;
            if (v < hill) {
                r = int(90 + 120 * v + 150 * sun);
                g = int(140 + 80 * v + 130 * sun);
                bl = int(230 - 40 * v + 20 * sun);
            } else if (v < 0.8) {
                r = int(40 + 60 * u);
                g = int(120 + 60 * std::sin(u * 40 + v * 30));
                bl = 40;
            } else {
                r = 40;
                g = int(90 + 30 * std::sin(u * 80));
                bl = int(150 + 40 * v);
            }
            // Needed because the sun pushes channels past a byte: at its centre red is 90 + 30 +
            // 150 = 270 and green 290. A bare cast would wrap 270 to 14 and leave a dark hole.
            auto c = [](int t) { return uint8_t(std::clamp(t, 0, 255)); };
            b.SetPixel(x, y, Color32(c(r), c(g), c(bl)));
        }
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform plugin while it is
    // constructed. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("engines_sheets");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    const int W = 900, H = 600;
    const TBitmap32 photo = Photo(W, H);
    int failures = 0;
    // Each engine gets its own copy of the photo, so no result builds on the one before. A failure
    // is reported and counted, and the remaining pictures are still written.
    auto save = [&](const char* name, const std::function<bool(TBitmap32&)>& make) {
        TBitmap32 b = photo;
        // When the engine returns false the save is skipped, so no untouched photo is written
        // under the effect's name.
        if (!make(b) || !b.ToQImage().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"))) {
            std::fprintf(stderr, "failed: %s\n", name);
            ++failures;
        }
    };
    const int cells = MosaicCellCount(W, H, 35), line = MosaicLineWidth(W, 1);
    save("mosaic_squares", [&](TBitmap32& b) { MosaicByGrid(b, cells, 0, 0, line, true); return true; });
    save("mosaic_diamonds", [&](TBitmap32& b) { MosaicByGrid(b, cells, 45, 0, line, true); return true; });
    save("mosaic_hexagons", [&](TBitmap32& b) { MosaicByGrid(b, cells, 0, 1, line, true); return true; });
    // Cubism and the watercolour each start a generator of their own from 7, so the draws of one
    // don't shift those of the other.
    save("cubism", [&](TBitmap32& b) {
        TNoiseRandom rng(7);
        MosaicByRandomLines(b, 25, 0, true, rng);
        return true;
    });
    save("watercolour", [&](TBitmap32& b) {
        TMainWater engine;
        TNoiseRandom rng(7);
        return bool(engine.RunClick(b, 4, rng));
    });
    // The program folder, found from this tool's folder in the build.
    const QString dir =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" QV_PROGRAM_DIR_FROM_TESTS));
    // Kinds 0 to 4 read canvases 1.jpg to 5.jpg and write scroll_1 to scroll_5. The last one alone
    // sets SvitApp.
    for (int kind = 0; kind < 5; ++kind) {
        const std::string name = "scroll_" + std::to_string(kind + 1);
        save(name.c_str(), [&](TBitmap32& b) {
            TEffectEngineSettings s;
            s.CanvasFileName = dir + QStringLiteral("/Data/Canvas/%1.jpg").arg(kind + 1);
            s.SvitApp = kind == 4 ? 1 : 0;
            TEffectContext ctx;
            ctx.ProgramDir = dir;
            return bool(BlendMix(b, 5, 100, 0, s, ctx));
        });
    }
    for (int method : {0, 3}) {
        const std::string name = "montage_mix_" + std::to_string(method);
        save(name.c_str(), [&](TBitmap32& b) {
            TPictureMixParams p;
            p.MixMethod = method;
            TEffectContext ctx;
            ctx.ProgramDir = dir;
            return bool(ApplyPictureMix(b, p, ctx));
        });
    }
    // The second number of each pair is both the last argument and the file's suffix, which gives
    // tunnel_0, tunnel_1 and tunnel_3.
    const int tunnels[3][2] = {{10, 0}, {9, 1}, {15, 3}};
    for (const auto& t : tunnels) {
        const std::string name = "tunnel_" + std::to_string(t[1]);
        save(name.c_str(), [&](TBitmap32& b) { Tonnel(b, t[0], t[1]); return true; });
    }
    return failures == 0 ? 0 : 1;
}
