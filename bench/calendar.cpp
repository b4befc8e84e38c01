// Generating a year calendar on a 6000 x 4000 page and flattening it, as the
// calendar panel does, against ImageMagick (called in this process) writing
// the same day numbers, month names and weekday labels at the same places on
// a white canvas of the same size (made before the timing); one thread
// against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/CalendarReference.h"
#include "bench/support/Compare.h"

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "document/layers/MainFormLayers.h"
#include "platform/gr32/TLayers.h"

#include <QGuiApplication>

namespace {

using namespace benchsupport;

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
    TBitmap32 page;
    TLayerCollection layers;
    GeneratorCalendar gen(&page, &layers);
    gen.Generate(YearInfo());
    const std::vector<MagickLabel> labels = CalendarLabels(*gen.source1(), QStringLiteral("Arial Cyr"));
    MagickPicture canvas(6000, 4000, "xc:white");
    Compare("year calendar 6000 x 4000, generate and flatten", [&] { Ours(flat); },
            "ImageMagick MagickAnnotateImage, the same texts", [&] {
                MagickLabels(canvas, labels, CalendarLabelFont());
            }, 1.0, kMagickThreads, 5);
    return 0;
}
