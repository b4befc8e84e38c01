// One "Просмотр" of the calendar panel on an A3 300 dpi page (3508 x 4961):
// a portrait year calendar with a gradient background, the months' backing
// and a 24 MP photo shaped by a mask (and, second, framed), one thread; the
// very function the panel calls (MakeCalendarPreview). The reference does
// the same page's work with the tools, one thread each: ImageMagick paints
// the gradient and writes the calendar's texts at the same places (timed
// less its run that only makes a blank canvas), vips fits the photo to the
// area and joins the mask as its alpha (timed less a plain copy).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"
#include "bench/support/CalendarReference.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "calendar/panel/CalendarPanelState.h"
#include "calendar/panel/CalendarPreview.h"
#include "platform/gr32/TLayers.h"
#include "platform/parallel/ParallelFor.h"

namespace {

using namespace benchsupport;

constexpr const char* kConvert = "/usr/bin/convert-im6.q16";
constexpr int kPageW = 3508, kPageH = 4961;

CalendarPanelState PanelState(TCalDecor decor)
{
    CalendarPanelState s;
    s.yearKind = true;
    s.year = QStringLiteral("2028");
    s.yearStyle = 0;
    s.pageWidth = kPageW;
    s.pageHeight = kPageH;
    s.antiAlias = 1;
    s.title = TCalTitle::Year;
    s.background = TCalBackground::Gradient;
    s.gradientType = 12;
    s.backing = true;
    s.photo = true;
    s.photoFile = QString::fromStdString(CalendarFiles().photo);
    s.decor = decor;
    s.maskFile = QString::fromStdString(CalendarFiles().mask);
    s.frameFile = QString::fromStdString(CalendarFiles().tile);
    s.frameWidth = 5;
    return s;
}

TCalRect Preview(TCalDecor decor)
{
    const CalendarPanelState s = PanelState(decor);
    TBitmap32 page(kPageW, kPageH);
    page.Clear(clWhite32);
    TLayerCollection layers;
    GeneratorCalendar generator(&page, &layers);
    TCalendarPreviewInput input;
    input.state = &s;
    input.headK = s.headK;
    const TCalendarPreviewResult r = MakeCalendarPreview(page, layers, generator, input);
    if (!r.messages.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(r.messages.join(QLatin1Char('\n'))));
    benchmark::DoNotOptimize(page.Bits());
    return r.photoArea;
}

void BM_CalendarPreviewMask(benchmark::State& state)
{
    for (auto _ : state)
        Preview(TCalDecor::Mask);
}
void BM_CalendarPreviewFrame(benchmark::State& state)
{
    for (auto _ : state)
        Preview(TCalDecor::Frame);
}
BENCHMARK(BM_CalendarPreviewMask)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarPreviewFrame)->Iterations(3)->Unit(benchmark::kMillisecond);

// ImageMagick: the gradient page with the calendar's texts at their places.
std::string TextCommand(bool withWork)
{
    std::string cmd = std::string(kConvert) + " -limit thread 1 -size " + std::to_string(kPageW) + "x" +
                      std::to_string(kPageH);
    if (!withWork)
        return cmd + " xc:white null:";
    cmd += " gradient:navy-blue";
    const CalendarPanelState s = PanelState(TCalDecor::Mask);
    TBitmap32 page;
    TLayerCollection layers;
    GeneratorCalendar gen(&page, &layers);
    gen.Generate(MakeInfoOfGen(s, s.headK));
    cmd += CalendarAnnotations(*gen.source1(), QStringLiteral("Arial"));
    return cmd + " null:";
}


}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qv::SetParallelThreadCount(1);
    CalendarFiles();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TCalRect area;
    const double mask = BestSeconds([&] { area = Preview(TCalDecor::Mask); }, 3);
    const double frame = BestSeconds([] { Preview(TCalDecor::Frame); }, 3);
    std::printf("calendar preview A3 300 dpi, one thread: with mask %.0f ms, with frame %.0f ms\n", mask * 1e3,
                frame * 1e3);
    if (!QFileInfo(QString::fromLatin1(kConvert)).isExecutable()) {
        std::printf("ImageMagick (%s) is not installed: no comparison\n", kConvert);
        return 0;
    }
    const double blank = BestCommandSeconds(TextCommand(false));
    const double texts = BestCommandSeconds(TextCommand(true));
    const double photo = VipsMaskedPhotoSeconds(area.Width(), area.Height());
    if (photo < 0) {
        std::printf("vips not found: calendar preview comparison skipped\n");
        return 0;
    }
    const double ref = (texts - blank) + photo;
    std::printf("reference: ImageMagick gradient and texts %.0f ms (less canvas %.0f ms), vips photo and mask %.0f ms\n",
                texts * 1e3, blank * 1e3, photo * 1e3);
    std::printf("ratio ours / reference: mask %.2f, frame %.2f; target at most 2\n", mask / ref, frame / ref);
    return 0;
}
