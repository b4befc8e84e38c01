// The feathered cut-out of a montage layer at full size: a 24 MP photo cut
// out with an ellipse drawn on its 1344 pixels wide work copy, the border
// blur at 11 (radius 6000 / 1000 x 2 x 11 = 132, sigma 66), exactly what the
// full-size render calls (CutOutFromStream), one thread. The reference is
// vips (one thread) blurring an 8-bit ellipse mask of the same size with
// the same sigma (gaussblur) and joining it to the photo as its alpha
// (bandjoin), minus its plain copy of the photo.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

#include "compositions/montage/cutout/MontageSelection.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

constexpr int kWorkW = 1344;

double Koef() { return double(Picture().Width()) / kWorkW; }

const QByteArray& Stream()
{
    static const QByteArray stream = [] {
        const int workH = int(std::lround(Picture().Height() / Koef()));
        TMontageSelection s;
        s.AddPolygon(EllipsePolygon(QRect(kWorkW / 10, workH / 10, kWorkW * 8 / 10, workH * 8 / 10)));
        return WriteSelectionStream(s);
    }();
    return stream;
}

void BM_CutOutFeathered(benchmark::State& state)
{
    for (auto _ : state) {
        TBitmap32 out;
        if (!CutOutFromStream(Picture(), Stream(), Koef(), 11, out))
            state.SkipWithError("cut-out failed");
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

// The full-size mask as a PGM for vips.
bool WriteMaskPgm(const std::string& file)
{
    TMontageSelection s;
    ReadSelectionStream(Stream(), s);
    ResizeSelection(s, Koef());
    const TSelectionMask m = RasterizeSelection(s, Picture().Width(), Picture().Height());
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P5\n%d %d\n255\n", m.Width(), m.Height());
    for (int y = 0; y < m.Height(); ++y)
        std::fwrite(m.Row(y), 1, size_t(m.Width()), f);
    return std::fclose(f) == 0;
}

}  // namespace

BENCHMARK(BM_CutOutFeathered)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Stream();
    const std::string vips = OneThreadVips();
    bool compared = false;
    if (!vips.empty()) {
        const Workspace& w = Files();
        const std::string q = "'" + vips + "' ";
        const std::string photo = w.File("photo.v"), mask = w.File("mask.v"), pgm = w.File("mask.pgm");
        if (WriteMaskPgm(pgm) && std::system((q + "copy '" + w.ppm + "' '" + photo + "'").c_str()) == 0 &&
            std::system((q + "copy '" + pgm + "' '" + mask + "'").c_str()) == 0) {
            const std::string blurred = w.File("blurred.v");
            RegisterToolRuns("vips_feather",
                             q + "copy '" + photo + "' '" + w.File("o_copy.v") + "'",
                             q + "gaussblur '" + mask + "' '" + blurred + "' 66 && " + q + "bandjoin '" + photo + " " +
                                 blurred + "' '" + w.File("o_cut.v") + "'",
                             3);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }
    return RunAndPrintToolRatio(compared, "BM_CutOutFeathered", "vips_feather",
                                "Feathered cut-out vs vips gaussblur + bandjoin (want <= 1.5): ours / reference");
}
