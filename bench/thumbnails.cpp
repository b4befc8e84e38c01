// Thumbnail of a 24 MP JPEG to 200 pixels, as the recent-files window and
// the start panel make them, against vipsthumbnail (one thread) on the same
// file. The tool's time counts without its start-up: vipsheader, which only
// opens the same file and reads its header, is subtracted. Where vips is
// missing, djpeg's reduced-size decode of the same file stands in.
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

void RegisterReferences()
{
    const TJpegFixture& f = SharedJpeg();
    if (RegisterVipsThumbnail(std::to_string(kSide), "thumb.jpg", "vipsthumbnail_200"))
        return;
    std::fprintf(stderr, "vipsthumbnail not found: comparing with djpeg's reduced-size decode instead\n");
    const std::string djpeg = benchsupport::FindTool("djpeg");
    if (djpeg.empty())
        return;
    // A decode at an eighth of the size is the tool's least work for a
    // 200-pixel thumbnail of this picture; reading the header alone is its base.
    const std::string base = "'" + djpeg + "' -scale 1/8 -outfile /dev/null '" + f.Out("missing.jpg") + "' 2>/dev/null; true";
    const std::string work = "'" + djpeg + "' -scale 1/8 -outfile /dev/null '" + f.jpeg + "'";
    benchmark::RegisterBenchmark("djpeg_start_baseline", [base](benchmark::State& s) { RunTimedCommand(s, base, "base"); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("djpeg_scale_1_8", [work](benchmark::State& s) { RunTimedCommand(s, work, "tool"); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_DecodeThumbnail200)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterReferences();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& s = RunSeconds();
    if (s.count("ours") && s.count("tool") && s.count("base")) {
        const double reference = std::max(1e-6, s.at("tool") - s.at("base"));
        std::printf("thumbnail ratio (reference work / ours, at least 1 is met): %.2f\n", reference / s.at("ours"));
    }
    return 0;
}
