// The calendar photo on an A3 300 dpi page: a 24 MP JPEG photo fitted into
// the photo area, shaped by a mask and framed, one thread. vips (one thread)
// does the reference's share: a thumbnail of the photo cut to the area plus
// joining the area-sized mask as its alpha (timed minus a plain copy).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QImage>

#include "calendar/photo/CalendarPhoto.h"
#include "platform/gr32/TLayers.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

// A3 at 300 dpi and a photo area of a portrait layout.
constexpr int kPageW = 3508, kPageH = 4961;
const TCalRect kArea{250, 250, 3258, 2650};

std::string Q(const std::string& s) { return "'" + s + "'"; }

struct Inputs {
    std::string photo, mask, tile;
    Inputs()
    {
        const Workspace& w = Files();
        photo = w.File("photo.jpg");
        mask = w.File("mask.png");
        tile = w.File("tile.png");
        TBitmap32 pic = Picture();
        pic.ImageView().save(QString::fromStdString(photo), "JPEG", 90);
        TBitmap32 m(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const double dx = (x - 200) / 200.0, dy = (y - 150) / 150.0;
                const uint8_t v = dx * dx + dy * dy < 1 ? 255 : 0;
                m.SetPixel(x, y, Color32(v, v, v));
            }
        m.ImageView().save(QString::fromStdString(mask), "PNG");
        TBitmap32 t(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                t.SetPixel(x, y, Color32(uint8_t(120 + x), uint8_t(60 + y), uint8_t(40 + (x ^ y))));
        t.ImageView().save(QString::fromStdString(tile), "PNG");
    }
};

const Inputs& In()
{
    static Inputs in;
    return in;
}

void PlaceOnce()
{
    TBitmap32 page(kPageW, kPageH);
    page.Clear(clWhite32);
    TLayerCollection layers;
    TCalendarPhotoOptions o;
    o.photoFile = QString::fromStdString(In().photo);
    o.useMask = true;
    o.maskFile = QString::fromStdString(In().mask);
    o.useFrame = true;
    o.frameFile = QString::fromStdString(In().tile);
    o.dal = 5;
    const TCalendarPhotoResult r = AddAutoPhoto(page, layers, kArea, o, nullptr);
    benchmark::DoNotOptimize(r.layer);
}

void BM_AddAutoPhoto(benchmark::State& state)
{
    for (auto _ : state)
        PlaceOnce();
}

double Run(const std::string& command)
{
    return BestSeconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    }, 3);
}

double VipsSeconds()
{
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return -1;
    const Workspace& w = Files();
    const int aw = kArea.Width(), ah = kArea.Height();
    const std::string thumb = w.File("thumb.v"), maskv = w.File("maskv.v");
    if (std::system((Q(vips) + " thumbnail " + Q(In().mask) + " " + Q(maskv) + " " + std::to_string(aw) +
                     " --height " + std::to_string(ah) + " --size force")
                        .c_str()) != 0 ||
        std::system((Q(vips) + " extract_band " + Q(maskv) + " " + Q(w.File("mask1.v")) + " 0").c_str()) != 0)
        return -1;
    const double thumbnail = Run(Q(vips) + " thumbnail " + Q(In().photo) + " " + Q(thumb) + " " + std::to_string(aw) +
                                 " --height " + std::to_string(ah) + " --crop centre");
    const double join = Run(Q(vips) + " bandjoin " + Q(thumb + " " + w.File("mask1.v")) + " " + Q(w.File("o_join.v")));
    const double copy = Run(Q(vips) + " copy " + Q(thumb) + " " + Q(w.File("o_copy.v")));
    return thumbnail + (join - copy);
}

BENCHMARK(BM_AddAutoPhoto)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);
    In();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = BestSeconds([] { PlaceOnce(); }, 3);
    const double ref = VipsSeconds();
    if (ref > 0)
        std::printf("calendar photo: ours %.0f ms, vips thumbnail + mask join %.0f ms, ratio %.2f; target at most 2\n",
                    ours * 1e3, ref * 1e3, ours / ref);
    else
        std::printf("vips not found: calendar photo comparison skipped (ours %.0f ms)\n", ours * 1e3);
    return 0;
}
