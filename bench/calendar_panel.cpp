// One "Просмотр" of the calendar panel on an A3 300 dpi page (3508 x 4961):
// a portrait year calendar with a gradient background, the months' backing
// and a 24 MP photo shaped by a mask (and, second, framed), one thread; the
// very function the panel calls (MakeCalendarPreview). The reference does
// the same page's work through libraries called in this process:
// ImageMagick paints the gradient and writes the calendar's texts at the
// same places, libvips fits the photo to the area and joins the mask as its
// alpha. One thread against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/CalendarReference.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "calendar/generator/GeneratorCalendar.h"
#include "calendar/layout/TextMeasure.h"
#include "calendar/layout/TypeCalendar.h"
#include "calendar/panel/CalendarPanelState.h"
#include "calendar/panel/CalendarPreview.h"
#include "platform/gr32/TLayers.h"

namespace {

using namespace benchsupport;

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

// The calendar's texts as ImageMagick labels.
std::vector<MagickLabel> Labels()
{
    const CalendarPanelState s = PanelState(TCalDecor::Mask);
    TBitmap32 page;
    TLayerCollection layers;
    GeneratorCalendar gen(&page, &layers);
    gen.Generate(MakeInfoOfGen(s, s.headK));
    return CalendarLabels(*gen.source1(), QStringLiteral("Arial"));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PinOneThread();  // the targets are set for one thread
    CalendarFiles();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TCalRect area = Preview(TCalDecor::Mask);
    const VipsMaskedPhoto photo(area.Width(), area.Height());
    const Work photoWork = photo.Run();
    const std::vector<MagickLabel> labels = Labels();
    const QString font = CalendarLabelFont();
    const Work reference = [&] {
        MagickPicture page(kPageW, kPageH, "gradient:navy-blue");
        MagickLabels(page, labels, font);
        photoWork();
    };
    // The reference's two libraries each follow the thread count.
    const ThreadSetter threads = [](int n) {
        SetMagickThreads(n);
        SetVipsThreads(n);
    };
    const std::string referenceName = "ImageMagick gradient + texts, vips_thumbnail + bandjoin of the mask";
    Compare("calendar preview A3 300 dpi, photo with a mask (MakeCalendarPreview)", [] { Preview(TCalDecor::Mask); },
            referenceName, reference, 2.0, threads, 3);
    Compare("calendar preview A3 300 dpi, photo with a frame (MakeCalendarPreview)", [] { Preview(TCalDecor::Frame); },
            referenceName, reference, 2.0, threads, 3);
    return 0;
}
