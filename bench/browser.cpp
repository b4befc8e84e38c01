// The slide show's next picture: a 24 MP JPEG decoded at reduced size and
// fitted to a 1920 x 1080 screen (LoadSlidePicture, what each slide calls),
// against libvips's thumbnail to 1920 x 1080 in this process; one thread
// against one, then all cores against all cores.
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

}  // namespace

BENCHMARK(BM_LoadSlidePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    PinOneThread();
    QGuiApplication app(argc, argv);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
    Compare("slide show picture to 1920 x 1080 (LoadSlidePicture)", [&] { LoadSlidePicture(jpeg, kScreen); },
            "vips_thumbnail 1920 x 1080", VipsThumbnails({jpeg}, kScreen.width(), kScreen.height()), 1.5, kVipsThreads,
            10);
    return 0;
}
