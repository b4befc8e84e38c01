// Generating a year calendar on a 6000 x 4000 page and flattening it, as the
// calendar panel does, against ImageMagick (one thread) writing the same day
// numbers, month names and weekday labels at the same places with -annotate
// on a white canvas of the same size. Prints our time over ImageMagick's time
// less its run that only makes the blank canvas.
#include <benchmark/benchmark.h>

#include "bench/support/Compare.h"

#include "bench/support/BenchTiming.h"
#include "bench/support/CalendarReference.h"

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TLayers.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

constexpr const char* kConvert = "/usr/bin/convert-im6.q16";

TInfoOfGen YearInfo()
{
    TInfoOfGen info;
    info.Width = 6000;
    info.Height = 4000;
    info.TypeCalendar = TTypeCalendar::YearCalendar;
    info.TypeTemplate = TTypeTemplate::Year_Landscape_TopHead2;
    info.TypeAntiAliasing = 1;
    info.ValueBorderCalendar = 1;
    info.DataCalendar.Year = 2028;  // a leap year: 366 numbers
    info.DataPresentationCalendar.TypeOutDaysWeek = TTypeOutDays::BeforeMonths;
    info.InfoHeadCalendar.HeadCalendarText = "2028";
    info.InfoHeadCalendar.CoefSizeText = 1;
    info.InfoHeadCalendar.ColorHeadCalendar = 0xFF000000;
    info.InfoMonths.ColorSimpleDay = 0xFF000000;
    info.InfoMonths.ColorWeekendAndHoliday = 0xFFFF0000;
    info.InfoMonths.InfoHead.ColorHeadMonth = 0xFF000000;
    return info;
}

void Ours(TBitmap32& flat)
{
    TBitmap32 page;
    TLayerCollection layers;
    GeneratorCalendar gen(&page, &layers);
    gen.Generate(YearInfo());
    FlattenLayers(page, layers, flat);
}

// The reference's commands: the same texts at the same places (baseline at
// the cell's top plus the ascent), in black and red, on a white canvas.
std::string ReferenceCommand(bool withText)
{
    std::string cmd = std::string(kConvert) + " -limit thread 1 -size 6000x4000 xc:white";
    if (withText) {
        TBitmap32 page;
        TLayerCollection layers;
        GeneratorCalendar gen(&page, &layers);
        gen.Generate(YearInfo());
        cmd += CalendarAnnotations(*gen.source1(), QStringLiteral("Arial Cyr"));
    }
    // Both runs discard the picture: the difference is the drawing alone.
    return cmd + " null:";
}

void BM_CalendarYearGenerateAndFlatten(benchmark::State& state)
{
    TBitmap32 flat;
    for (auto _ : state) {
        Ours(flat);
        benchmark::DoNotOptimize(flat.Bits());
    }
}
BENCHMARK(BM_CalendarYearGenerateAndFlatten)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();  // the references run on one thread
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TBitmap32 flat;
    const double ours = BestSeconds([&] { Ours(flat); }, 3);
    std::printf("year calendar 6000 x 4000, generate and flatten: %.1f ms\n", ours * 1e3);
    if (!QFileInfo(QString::fromLatin1(kConvert)).isExecutable()) {
        std::printf("ImageMagick (%s) is not installed: no comparison\n", kConvert);
        return 0;
    }
    const std::string blank = ReferenceCommand(false), text = ReferenceCommand(true);
    const double blankTime = BestSeconds([&] { (void)std::system(blank.c_str()); }, 5);
    const double textTime = BestSeconds([&] { (void)std::system(text.c_str()); }, 5);
    std::printf("ImageMagick one thread: canvas with texts %.1f ms, canvas only %.1f ms\n", textTime * 1e3,
                blankTime * 1e3);
    if (textTime - blankTime > 0)
        std::printf("ratio ours / (ImageMagick texts - canvas) %.2f (needs <= 1)\n", ours / (textTime - blankTime));
    return 0;
}
