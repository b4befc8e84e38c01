// The calendar photo on an A3 300 dpi page: a 24 MP JPEG photo fitted into
// the photo area, shaped by a mask and framed. libvips in this process does
// the reference's share: a thumbnail of the photo cut to the area plus
// joining the area-sized mask as its alpha. One thread against one thread,
// then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/CalendarReference.h"

#include <QImage>

#include "calendar/photo/CalendarPhoto.h"
#include "platform/gr32/TLayers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

// A3 at 300 dpi and a photo area of a portrait layout.
constexpr int kPageW = 3508, kPageH = 4961;
const TCalRect kArea{250, 250, 3258, 2650};

void PlaceOnce()
{
    TBitmap32 page(kPageW, kPageH);
    page.Clear(clWhite32);
    TLayerCollection layers;
    TCalendarPhotoOptions o;
    o.photoFile = QString::fromStdString(CalendarFiles().photo);
    o.useMask = true;
    o.maskFile = QString::fromStdString(CalendarFiles().mask);
    o.useFrame = true;
    o.frameFile = QString::fromStdString(CalendarFiles().tile);
    o.dal = 5;
    const TCalendarPhotoResult r = AddAutoPhoto(page, layers, kArea, o, nullptr);
    benchmark::DoNotOptimize(r.layer);
}

void BM_AddAutoPhoto(benchmark::State& state)
{
    for (auto _ : state)
        PlaceOnce();
}

BENCHMARK(BM_AddAutoPhoto)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    PinOneThread();  // the targets are set for one thread
    CalendarFiles();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const VipsMaskedPhoto photo(kArea.Width(), kArea.Height());
    Compare("calendar photo with mask and frame, A3 300 dpi (AddAutoPhoto)", PlaceOnce,
            "vips_thumbnail cut to the area + bandjoin of the mask", photo.Run(), 2.0, kVipsThreads, 3);
    return 0;
}
