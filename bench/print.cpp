// The screen copy of a photo added to the print page: a 24 MP JPEG decoded
// at reduced size and shrunk to fit 800 x 800 (LoadPrintCopy, what adding a
// photo calls), against vipsthumbnail to 800 pixels on one thread in the
// same run. The tool's time counts without its start-up: vipsheader, which
// only opens the same file and reads its header, is subtracted. Without
// vips the comparison is skipped.
#include "bench/support/ThumbnailReference.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "output/print/PhotoCopies.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/imagesuite/ImageIO.h"

namespace {

using namespace benchsupport;

void BM_PrintPhotoCopy800(benchmark::State& state)
{
    const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
    TimeOurs(
        state,
        [&] {
            TBitmap32 copy;
            return LoadPrintCopy(jpeg, copy, nullptr) ? copy : TBitmap32();
        },
        [](const TBitmap32& copy) { return std::max(copy.Width(), copy.Height()) == kPrintCopySide; });
}

void RegisterReferences()
{
    if (!RegisterVipsThumbnail(std::to_string(kPrintCopySide), "copy.v", "vipsthumbnail_800"))
        std::fprintf(stderr, "vipsthumbnail not found: the comparison is skipped\n");
}

}  // namespace

BENCHMARK(BM_PrintPhotoCopy800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterReferences();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintOursOverReference("print copy (at most 1.5 is met)");
    return 0;
}
