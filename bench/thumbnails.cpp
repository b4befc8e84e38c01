// Thumbnail of a 24 MP JPEG to 200 pixels, as the recent-files window and
// the start panel make them, against vips_thumbnail on the same
// file, libvips called in this process; one thread against one, then all
// cores against all cores.
#include "bench/support/ThumbnailReference.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "platform/imagesuite/ImageIO.h"
#include "platform/thumbs/ThumbDecode.h"

namespace {

constexpr int kSide = 200;

using namespace benchsupport;

void BM_DecodeThumbnail200(benchmark::State& state)
{
    const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
    TimeOurs(
        state, [&] { return DecodeThumbnail(jpeg, kSide); },
        [](const QImage& thumb) { return !thumb.isNull() && std::max(thumb.width(), thumb.height()) == kSide; });
}

}  // namespace

BENCHMARK(BM_DecodeThumbnail200)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    PinOneThread();
    QGuiApplication app(argc, argv);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
    Compare("thumbnail of a 24 MP JPEG to 200 px (DecodeThumbnail)", [&] { DecodeThumbnail(jpeg, kSide); },
            "vips_thumbnail 200", VipsThumbnails({jpeg}, kSide), 1.0, kVipsThreads, 10);
    return 0;
}
