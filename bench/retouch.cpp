// Brush strokes on a 24 MP picture, one thread: 200 dabs of a 250-px brush
// (blur, paint, clone stamp), each timed as a stroke runs (the picture's
// source copy set, then the dabs). vips (one thread) blurs and composites a
// strip with the same pixel count for comparison when it is installed.
//
// The liquify window on the same picture: the whole view rendered through a
// 24 MP mesh (against vips mapim with an index image of the same size), and
// one brush step of a 200-px brush, which re-renders only its square
// (against libvips' mapim on a crop of that size, called in this process).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "platform/gr32/TRemapTransformation.h"
#include "platform/gr32/TVectorMap.h"
#include "platform/parallel/ParallelFor.h"
#include "retouch/brushes/BrushTip.h"
#include "retouch/brushes/GTBrush.h"
#include "retouch/liquify/TLiquifyEngine.h"

#include <cmath>
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kBrushSize = 250;
constexpr int kDabs = 200;
constexpr int kStrength = 80;  // the slider's start position

// Dab centres a stroke of 200 dabs leaves: rows across the picture, a
// quarter of the size apart.
const std::vector<QPoint>& DabPoints()
{
    static const std::vector<QPoint> points = [] {
        std::vector<QPoint> p;
        const int step = kBrushSize / 4;
        int x = kBrushSize / 2;
        int y = kBrushSize / 2;
        while (int(p.size()) < kDabs) {
            p.emplace_back(x, y);
            x += step;
            if (x > kWidth - kBrushSize / 2) {
                x = kBrushSize / 2;
                y += kBrushSize;
            }
        }
        return p;
    }();
    return points;
}

const TBitmap32& Tip()
{
    static const TBitmap32 tip = [] {
        TBitmap32 m;
        BuildBrushTip(m, kBrushSize, 50);
        return m;
    }();
    return tip;
}

// What one stroke does: source and mask set at the mouse-down, then the dabs.
void Stroke(TGTBrush& brush, TBitmap32& picture)
{
    brush.SetMask(Tip());
    brush.SetSource(picture);
    for (const QPoint& p : DabPoints())
        brush.Paint(picture, p.x(), p.y(), p.x(), p.y());
}

template <class Brush, class Setup>
double TimeStroke(Setup setup, int runs)
{
    return BestSeconds([&] {
        TBitmap32 picture = Picture();  // shares the pixels, as the view shares them with the history
        Brush brush;
        setup(brush, picture);
        Stroke(brush, picture);
        benchmark::DoNotOptimize(picture.ConstBits());
    }, runs);
}

auto BlurSetup = [](TBlurBrush& b, TBitmap32&) { b.SetStrength(kStrength); };
auto PaintSetup = [](TPaintBrush& b, TBitmap32&) { b.SetColor(0xFF2040C0u); };
auto CloneSetup = [](TCloneStampBrush& b, TBitmap32& picture) {
    b.SetPattern(picture);
    b.SetAltPoint(3000, 3000);
};

void BM_BlurStroke(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeStroke<TBlurBrush>(BlurSetup, 1));
}
void BM_PaintStroke(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeStroke<TPaintBrush>(PaintSetup, 1));
}
void BM_CloneStroke(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeStroke<TCloneStampBrush>(CloneSetup, 1));
}

struct VipsTimes {
    double blur = -1;
    double composite = -1;
};

// vips on a strip of the picture with the stroke's pixel count: its run
// minus a run that only reads and writes the same file.
VipsTimes VipsStripTimes(double sigma)
{
    VipsTimes t;
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return t;
    const Workspace& w = Files();
    const long long pixels = 1LL * kDabs * kBrushSize * kBrushSize;
    const int stripHeight = int((pixels + kWidth - 1) / kWidth);
    const std::string strip = w.File("strip.v");
    const std::string overlay = w.File("overlay.v");
    const std::string q = "'";
    if (std::system((q + vips + "' crop '" + w.ppm + "' '" + strip + "' 0 0 " + std::to_string(kWidth) + " " +
                     std::to_string(stripHeight))
                        .c_str()) != 0 ||
        std::system((q + vips + "' bandjoin_const '" + strip + "' '" + overlay + "' 160").c_str()) != 0) {
        std::fprintf(stderr, "vips could not prepare the strip: comparison skipped\n");
        return t;
    }
    auto run = [](const std::string& command) {
        return BestSeconds([&] {
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "failed: %s\n", command.c_str());
        }, 3);
    };
    const double copy = run(q + vips + "' copy '" + strip + "' '" + w.File("o_copy.v") + "'");
    t.blur = run(q + vips + "' gaussblur '" + strip + "' '" + w.File("o_blur.v") + "' " + std::to_string(sigma)) - copy;
    t.composite = run(q + vips + "' composite2 '" + strip + "' '" + overlay + "' '" + w.File("o_comp.v") + "' over") -
                  copy;
    return t;
}

// ---- liquify ---------------------------------------------------------------

constexpr int kLiquifyBrush = 200;
constexpr int kLiquifySteps = 50;

// A smooth mesh of a few pixels with fractions everywhere, as brush work
// leaves it.
const TVectorMap& LiquifyMesh()
{
    static const TVectorMap mesh = [] {
        TVectorMap m(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            TFixedVector* row = m.Row(y);
            const double vy = 2.7 * std::cos(y / 53.0);
            for (int x = 0; x < kWidth; ++x)
                row[x] = {TFixed(std::lround(3.3 * std::sin(x / 71.0 + y / 97.0) * kFixedOne)),
                          TFixed(std::lround(vy * kFixedOne))};
        }
        return m;
    }();
    return mesh;
}

double TimeLiquifyRender(int runs)
{
    TRemapTransformation remap(&LiquifyMesh());
    TBitmap32 view(kWidth, kHeight);
    return BestSeconds([&] {
        remap.Render(Picture(), view);
        benchmark::DoNotOptimize(view.ConstBits());
    }, runs);
}

// The window as the brush finds it: set up on the picture once (the mesh
// allocated once), warp mode, a 200-px brush.
struct LiquifyWindowState {
    TLiquifyEngine engine;
    TBitmap32 view;
    LiquifyWindowState()
    {
        engine.Setup(Picture(), view);
        engine.SetBrushSize(kLiquifyBrush);
        engine.UpdateBrush();
        engine.BeginDrag(TBrushToolMode::btmLeft, {1000, 1000});
        engine.Apply({1004, 1000}, view);  // the view takes its own pixels once
    }
};

// One brush step: the mesh under the brush and its square of the view, as a
// mouse move applies it (a drag of 8 px a step).
double TimeLiquifyStep(int runs)
{
    static LiquifyWindowState w;
    return BestSeconds([&] {
        for (int i = 0; i < kLiquifySteps; ++i) {
            const QRect r = w.engine.Apply({1000 + (i % 20) * 8, 1000 + (i / 20) * 8}, w.view);
            benchmark::DoNotOptimize(r);
        }
    }, runs) / kLiquifySteps;
}

void BM_LiquifyRender(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeLiquifyRender(1));
}
void BM_LiquifyBrushStep(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeLiquifyStep(1));
}

struct VipsMapTimes {
    double full = -1;
};

// vips mapim (bilinear, one thread) of the four-band picture through an
// index image of fractional coordinates: its run minus a run that only
// copies the same file.
VipsMapTimes VipsMapimTimes()
{
    VipsMapTimes t;
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return t;
    const Workspace& w = Files();
    const std::string q = "'";
    const std::string pic = w.File("pic4.v");
    const std::string xyz = w.File("xyz.v");
    const std::string idx = w.File("idx.v");
    const std::string prep[] = {
        q + vips + "' bandjoin_const '" + w.ppm + "' '" + pic + "' 255",
        q + vips + "' xyz '" + xyz + "' " + std::to_string(kWidth) + " " + std::to_string(kHeight),
        q + vips + "' linear '" + xyz + "' '" + idx + "' '1 1' '0.3 0.6'",
    };
    for (const std::string& c : prep)
        if (std::system(c.c_str()) != 0) {
            std::fprintf(stderr, "vips could not prepare the index images: comparison skipped\n");
            return t;
        }
    auto run = [](const std::string& command, int runs) {
        return BestSeconds([&] {
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "failed: %s\n", command.c_str());
        }, runs);
    };
    const double copy = run(q + vips + "' copy '" + pic + "' '" + w.File("o_pcopy.v") + "'", 3);
    t.full = run(q + vips + "' mapim '" + pic + "' '" + w.File("o_map.v") + "' '" + idx + "'", 3) - copy;
    return t;
}

// vips mapim on a crop of the brush's size, through the library in this
// process (a tool's start-up would be all a run of it measures): the crop
// and an index image of fractional coordinates from memory, the result
// written to memory so it is computed. Negative when the library is missing.
double VipsLibraryCropMapim()
{
    void* lib = dlopen("libvips.so.42", RTLD_NOW | RTLD_GLOBAL);
    if (!lib)
        return -1;
    using Init = int (*)(const char*);
    using FromMemory = void* (*)(const void*, size_t, int, int, int, int);
    using Mapim = int (*)(void*, void**, void*, ...);
    using ToMemory = void* (*)(void*, size_t*);
    using SetInt = void (*)(int);
    using Unref = void (*)(void*);
    auto init = reinterpret_cast<Init>(dlsym(lib, "vips_init"));
    auto fromMemory = reinterpret_cast<FromMemory>(dlsym(lib, "vips_image_new_from_memory"));
    auto mapim = reinterpret_cast<Mapim>(dlsym(lib, "vips_mapim"));
    auto toMemory = reinterpret_cast<ToMemory>(dlsym(lib, "vips_image_write_to_memory"));
    auto concurrency = reinterpret_cast<SetInt>(dlsym(lib, "vips_concurrency_set"));
    auto cacheMax = reinterpret_cast<SetInt>(dlsym(lib, "vips_cache_set_max"));
    auto unref = reinterpret_cast<Unref>(dlsym(lib, "g_object_unref"));
    auto gfree = reinterpret_cast<Unref>(dlsym(lib, "g_free"));
    if (!init || !fromMemory || !mapim || !toMemory || !concurrency || !cacheMax || !unref || !gfree ||
        init("bench_retouch") != 0)
        return -1;
    concurrency(1);
    cacheMax(0);  // every run computes
    constexpr int b = kLiquifyBrush;
    std::vector<uint8_t> pixels(size_t(b) * b * 4);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < b; ++x) {
            const TColor32 c = Picture().Pixel(1000 + x, 1000 + y);
            uint8_t* p = &pixels[(size_t(y) * b + x) * 4];
            p[0] = RedComponent(c);
            p[1] = GreenComponent(c);
            p[2] = BlueComponent(c);
            p[3] = AlphaComponent(c);
        }
    std::vector<float> index(size_t(b) * b * 2);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < b; ++x) {
            index[(size_t(y) * b + x) * 2] = float(x) + 0.3f;
            index[(size_t(y) * b + x) * 2 + 1] = float(y) + 0.6f;
        }
    constexpr int kUchar = 0;
    constexpr int kFloat = 6;
    void* in = fromMemory(pixels.data(), pixels.size(), b, b, 4, kUchar);
    void* idx = fromMemory(index.data(), index.size() * sizeof(float), b, b, 2, kFloat);
    if (!in || !idx)
        return -1;
    bool failed = false;
    const double seconds = BestSeconds([&] {
        for (int i = 0; i < kLiquifySteps; ++i) {
            void* out = nullptr;
            if (mapim(in, &out, idx, nullptr) != 0 || !out) {
                failed = true;
                return;
            }
            size_t size = 0;
            void* mem = toMemory(out, &size);
            benchmark::DoNotOptimize(mem);
            gfree(mem);
            unref(out);
        }
    }, 5) / kLiquifySteps;
    unref(in);
    unref(idx);
    return failed ? -1 : seconds;
}

}  // namespace

BENCHMARK(BM_LiquifyRender)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiquifyBrushStep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurStroke)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneStroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double blur = TimeStroke<TBlurBrush>(BlurSetup, 3);
    const double paint = TimeStroke<TPaintBrush>(PaintSetup, 3);
    const double clone = TimeStroke<TCloneStampBrush>(CloneSetup, 3);
    const double sigma = double(kStrength) * 4.0 / 100.0 + 1.0;
    const VipsTimes v = VipsStripTimes(sigma);
    std::printf("strokes of %d dabs, %d px: blur %.0f ms, paint %.0f ms, clone %.0f ms\n", kDabs, kBrushSize,
                blur * 1e3, paint * 1e3, clone * 1e3);
    if (v.blur > 0)
        std::printf("blur stroke / vips gaussblur sigma %.1f on the same pixel count (%.0f ms): %.2f; target at most 2\n",
                    sigma, v.blur * 1e3, blur / v.blur);
    if (v.composite > 0) {
        std::printf("paint stroke / vips composite2 over (%.0f ms): %.2f; target at most 1.5\n", v.composite * 1e3,
                    paint / v.composite);
        std::printf("clone stroke / vips composite2 over: %.2f; target at most 1.5\n", clone / v.composite);
    }
    if (v.blur <= 0 && v.composite <= 0)
        std::printf("vips not found: comparison skipped\n");

    const double render = TimeLiquifyRender(3);
    const double step = TimeLiquifyStep(5);
    std::printf("liquify: whole view through the mesh %.0f ms, one %d-px brush step %.3f ms; mesh memory %.0f MB\n",
                render * 1e3, kLiquifyBrush, step * 1e3, double(LiquifyMesh().ByteSize()) / (1024.0 * 1024.0));
    const VipsMapTimes m = VipsMapimTimes();
    const double cropMapim = VipsLibraryCropMapim();
    if (m.full > 0)
        std::printf("liquify render / vips mapim, same size (%.0f ms): %.2f; target at most 2\n", m.full * 1e3,
                    render / m.full);
    if (cropMapim > 0)
        std::printf("liquify brush step / vips mapim (library) on a %dx%d crop (%.3f ms): %.2f; target at most 2\n",
                    kLiquifyBrush, kLiquifyBrush, cropMapim * 1e3, step / cropMapim);
    else
        std::printf("libvips not found: brush step comparison skipped\n");
    return 0;
}
