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

std::string Q(const std::string& s) { return "'" + s + "'"; }
std::string Quote(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return "'" + q.toStdString() + "'";
}

struct Inputs {
    std::string photo, mask, tile;
    Inputs()
    {
        const Workspace& w = Files();
        photo = w.File("photo.jpg");
        mask = w.File("mask.png");
        tile = w.File("tile.png");
        Picture().ImageView().save(QString::fromStdString(photo), "JPEG", 90);
        TBitmap32 m(400, 300);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const double dx = (x - 200) / 200.0, dy = (y - 150) / 150.0;
                const uint8_t v = dx * dx + dy * dy < 1 ? 255 : 0;
                m.SetPixel(x, y, Color32(v, v, v));
            }
        m.ImageView().save(QString::fromStdString(mask), "PNG");
        TBitmap32 t(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                t.SetPixel(x, y, Color32(uint8_t(120 + x), uint8_t(60 + y), uint8_t(40 + (x ^ y))));
        t.ImageView().save(QString::fromStdString(tile), "PNG");
    }
};

const Inputs& In()
{
    static Inputs in;
    return in;
}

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
    s.photoFile = QString::fromStdString(In().photo);
    s.decor = decor;
    s.maskFile = QString::fromStdString(In().mask);
    s.frameFile = QString::fromStdString(In().tile);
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
    const QString face = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    cmd += " -font " + (QFileInfo::exists(face) ? Quote(face) : std::string("Liberation-Sans"));
    const CalendarPanelState s = PanelState(TCalDecor::Mask);
    TBitmap32 page;
    TLayerCollection layers;
    GeneratorCalendar gen(&page, &layers);
    gen.Generate(MakeInfoOfGen(s, s.headK));
    const TYearCalendar& c = *gen.source1();
    const int dayEm = CalendarFontEmPixels({"Arial", 0, c.SizeFontElementMonth, false}, 1.149);
    const int ascent = dayEm * 905 / 1000;
    for (int m = 0; m < 12; ++m) {
        const TMonthCalendar& month = c.data()->GetMonth(m);
        const int x0 = month.Rect().Left, y0 = month.Rect().Top;
        const int headEm = CalendarFontEmPixels({"Arial", 0, month.HeadMonth.SizeText, true}, 1.149);
        cmd += " -fill black -pointsize " + std::to_string(headEm) + " -annotate +" +
               std::to_string(x0 + month.HeadMonth.pointName.x()) + "+" +
               std::to_string(y0 + month.HeadMonth.pointName.y() + headEm * 905 / 1000) + " " +
               Quote(month.HeadMonth.Text);
        cmd += " -pointsize " + std::to_string(dayEm);
        for (int fill = 0; fill < 2; ++fill) {
            cmd += fill ? " -fill red" : " -fill black";
            for (int i = 0; i < month.GetCountDays(); ++i) {
                const TDayCalendar& d = month.GetDay(i);
                if (d.IsWeekendOrHoliday() != bool(fill))
                    continue;
                cmd += " -annotate +" + std::to_string(x0 + d.pointText.x()) + "+" +
                       std::to_string(y0 + d.pointText.y() + ascent) + " " + std::to_string(d.Number);
            }
        }
    }
    return cmd + " null:";
}

double Run(const std::string& command)
{
    return BestSeconds([&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    }, 3);
}

// vips: the photo cut to the area and the mask joined as its alpha, less a plain copy.
double VipsPhotoSeconds(const TCalRect& area)
{
    const std::string vips = OneThreadVips();
    if (vips.empty() || area.Width() <= 0)
        return -1;
    const Workspace& w = Files();
    const int aw = area.Width(), ah = area.Height();
    const std::string thumb = w.File("thumb.v"), maskv = w.File("maskv.v");
    if (std::system((Q(vips) + " thumbnail " + Q(In().mask) + " " + Q(maskv) + " " + std::to_string(aw) +
                     " --height " + std::to_string(ah) + " --size force")
                        .c_str()) != 0 ||
        std::system((Q(vips) + " extract_band " + Q(maskv) + " " + Q(w.File("mask1.v")) + " 0").c_str()) != 0)
        return -1;
    const double thumbnail = Run(Q(vips) + " thumbnail " + Q(In().photo) + " " + Q(thumb) + " " + std::to_string(aw) +
                                 " --height " + std::to_string(ah) + " --crop centre");
    const double join = Run(Q(vips) + " bandjoin " + Q(thumb + " " + w.File("mask1.v")) + " " + Q(w.File("o_join.v")));
    const double copy = Run(Q(vips) + " copy " + Q(thumb) + " " + Q(w.File("o_copy.v")));
    return thumbnail + (join - copy);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qv::SetParallelThreadCount(1);
    In();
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
    const double blank = Run(TextCommand(false));
    const double texts = Run(TextCommand(true));
    const double photo = VipsPhotoSeconds(area);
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
