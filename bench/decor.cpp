// The drop shadow and the photo frame on a 24 MP picture, one thread, with
// vips (one thread) doing the reference's share of the same work when it is
// installed: for the shadow a Gaussian blur of the shadow's alpha with the
// same sigma plus compositing the photo over it; for the frame a resize of
// an equal-sized frame canvas to the result size plus inserting the photo.
// Each tool run is timed minus a run that only reads and writes its input.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "compositions/decor/DecorOps.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

TBitmap32 FrameTile()
{
    TBitmap32 tile(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            tile.SetPixel(x, y, Color32(uint8_t(120 + x), uint8_t(60 + y), uint8_t(40 + (x ^ y))));
    return tile;
}

void BM_DropShadow(benchmark::State& state)
{
    for (auto _ : state) {
        TBitmap32 bmp = Picture();
        AddDropShadow(bmp, nullptr);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_SuperFraming7(benchmark::State& state)
{
    const TBitmap32 tile = FrameTile();
    for (auto _ : state) {
        TBitmap32 bmp = Picture();
        SuperFraming(bmp, tile, 7, state.range(0) != 0, nullptr);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

bool WritePgm(const std::vector<uint8_t>& px, int w, int h, const std::string& file)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P5\n%d %d\n255\n", w, h);
    std::fwrite(px.data(), 1, px.size(), f);
    return std::fclose(f) == 0;
}

double Run(const std::string& command)
{
    return BestSeconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    }, 3);
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// vips's share of the drop shadow: blur of the alpha, composite of the photo.
double VipsShadowSeconds()
{
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return -1;
    const Workspace& w = Files();
    const int r = ShadowRadius(kWidth), o = ShadowOffset(r);
    const int before = std::max(0, r - o), gw = kWidth + before + o + r, gh = kHeight + before + o + r;
    std::vector<uint8_t> alpha(size_t(gw) * gh, 0);
    for (int y = before + o; y < before + o + kHeight; ++y)
        std::fill_n(alpha.begin() + size_t(y) * gw + before + o, kWidth, uint8_t(255));
    const std::string pgm = w.File("alpha.pgm"), a = w.File("alpha.v"), canvas = w.File("canvas.v"),
                      photo = w.File("photoa.v"), picture = w.File("picture.v");
    if (!WritePgm(alpha, gw, gh, pgm) ||
        std::system((Q(vips) + " copy " + Q(pgm) + " " + Q(a)).c_str()) != 0 ||
        std::system((Q(vips) + " copy " + Q(w.ppm) + " " + Q(picture)).c_str()) != 0 ||
        std::system((Q(vips) + " bandjoin_const " + Q(picture) + " " + Q(photo) + " 255").c_str()) != 0 ||
        std::system((Q(vips) + " black " + Q(w.File("black.v")) + " " + std::to_string(gw) + " " +
                     std::to_string(gh) + " --bands 4").c_str()) != 0 ||
        std::system((Q(vips) + " copy " + Q(w.File("black.v")) + " " + Q(canvas) + " --interpretation srgb").c_str()) !=
            0)
        return -1;
    const double blur = Run(Q(vips) + " gaussblur " + Q(a) + " " + Q(w.File("o_blur.v")) + " " +
                            std::to_string(std::max(0.5, r / 2.0)));
    const double copyAlpha = Run(Q(vips) + " copy " + Q(a) + " " + Q(w.File("o_acopy.v")));
    const double composite = Run(Q(vips) + " composite2 " + Q(canvas) + " " + Q(photo) + " " + Q(w.File("o_comp.v")) +
                                 " over --x " + std::to_string(before) + " --y " + std::to_string(before));
    const double copyCanvas = Run(Q(vips) + " copy " + Q(canvas) + " " + Q(w.File("o_ccopy.v")));
    return (blur - copyAlpha) + (composite - copyCanvas);
}

// vips's share of the frame: resize of the frame canvas, insert of the photo.
double VipsFrameSeconds()
{
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return -1;
    const Workspace& w = Files();
    const TFrameGeometry g = FrameGeometry(kWidth, kHeight, 64, 7, true);
    TBitmap32 F;
    BuildFrameCanvas(FrameTile(), g.canvas, F);
    const std::string fppm = w.File("frame.ppm"), fv = w.File("frame.v"), big = w.File("big.v"),
                      picture = w.File("picture.v");
    if (!WritePpm(F, fppm) || std::system((Q(vips) + " copy " + Q(fppm) + " " + Q(fv)).c_str()) != 0 ||
        std::system((Q(vips) + " copy " + Q(w.ppm) + " " + Q(picture)).c_str()) != 0)
        return -1;
    const double sx = double(g.result.width()) / F.Width(), sy = double(g.result.height()) / F.Height();
    const std::string resizeCmd = Q(vips) + " resize " + Q(fv) + " " + Q(big) + " " + std::to_string(sx) +
                                  " --vscale " + std::to_string(sy);
    const double resize = Run(resizeCmd);
    const double copyFrame = Run(Q(vips) + " copy " + Q(fv) + " " + Q(w.File("o_fcopy.v")));
    const double insert = Run(Q(vips) + " insert " + Q(big) + " " + Q(picture) + " " + Q(w.File("o_ins.v")) + " " +
                              std::to_string(g.t) + " " + std::to_string(g.t));
    const double copyBig = Run(Q(vips) + " copy " + Q(big) + " " + Q(w.File("o_bcopy.v")));
    return (resize - copyFrame) + (insert - copyBig);
}

}  // namespace

BENCHMARK(BM_DropShadow)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuperFraming7)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32 tile = FrameTile();
    const double shadow = BestSeconds([] {
        TBitmap32 bmp = Picture();
        AddDropShadow(bmp, nullptr);
    }, 3);
    const double frame = BestSeconds([&] {
        TBitmap32 bmp = Picture();
        SuperFraming(bmp, tile, 7, true, nullptr);
    }, 3);
    const double vipsShadow = VipsShadowSeconds();
    if (vipsShadow > 0)
        std::printf("drop shadow: ours %.0f ms, vips gaussblur + composite2 %.0f ms, ratio %.2f; target at most 1.5\n",
                    shadow * 1e3, vipsShadow * 1e3, shadow / vipsShadow);
    else
        std::printf("vips not found: shadow comparison skipped (ours %.0f ms)\n", shadow * 1e3);
    const double vipsFrame = VipsFrameSeconds();
    if (vipsFrame > 0)
        std::printf("frame 7 %%: ours %.0f ms, vips resize + insert %.0f ms, ratio %.2f; target at most 1.5\n",
                    frame * 1e3, vipsFrame * 1e3, frame / vipsFrame);
    else
        std::printf("vips not found: frame comparison skipped (ours %.0f ms)\n", frame * 1e3);
    return 0;
}
