// The slide show's next picture: a 24 MP JPEG decoded at reduced size and
// fitted to a 1920 x 1080 screen (LoadSlidePicture, what each slide calls),
// against vipsthumbnail to 1920 x 1080 on one thread in the same run. The
// tool's time counts without its start-up: vipsheader, which only opens the
// same file and reads its header, is subtracted. Without vips the
// comparison is skipped.
#include "bench/support/ThumbnailReference.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "output/browser/SlideOps.h"
#include "platform/imagesuite/ImageIO.h"

namespace {

const QSize kScreen(1920, 1080);

using namespace benchsupport;

void BM_LoadSlidePicture(benchmark::State& state)
{
    const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
    TimeOurs(
        state, [&] { return LoadSlidePicture(jpeg, kScreen); },
        [](const QImage& slide) {
            return !slide.isNull() && slide.width() <= kScreen.width() && slide.height() <= kScreen.height() &&
                   (slide.width() == kScreen.width() || slide.height() == kScreen.height());
        });
}

void RegisterReferences()
{
    if (!RegisterVipsThumbnail("1920x1080", "slide.ppm", "vipsthumbnail_1920x1080"))
        std::fprintf(stderr, "vipsthumbnail not found: no comparison\n");
}

}  // namespace

BENCHMARK(BM_LoadSlidePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterReferences();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintOursOverReference("slide (within 1.5 is met)");
    return 0;
}
