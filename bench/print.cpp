// Print page benchmarks.
//
// The screen copy of a photo added to the print page: a 24 MP JPEG decoded
// at reduced size and shrunk to fit 800 x 800 (LoadPrintCopy, what adding a
// photo calls), against vipsthumbnail to 800 pixels on one thread in the
// same run. The tool's time counts without its start-up: vipsheader, which
// only opens the same file and reads its header, is subtracted.
//
// Printing: DoPrinting (what the print button calls) of an A4 page at
// 300 dpi (2480 x 3508) with four 24 MP photos in a 2 x 2 layout, sent to
// the fake printer, against vips on one thread resizing the four photos to
// their cells and inserting them onto a white 2480 x 3508 page. The tool's
// start-ups and file round trips are subtracted: the same number of vips
// runs that only read the photo's header or copy a cell.
//
// Without vips the comparisons are skipped.
#include "bench/support/ThumbnailReference.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "document/layers/ImageLayer.h"
#include "output/print/PhotoCopies.h"
#include "output/print/PrintPage.h"
#include "output/print/PrinterBackend.h"
#include "output/print/Printing.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/gr32/TImgView32.h"
#include "platform/imagesuite/ImageIO.h"
#include "shell/Globals.h"

namespace {

using namespace benchsupport;

std::map<std::string, double>& PrintSeconds()
{
    static std::map<std::string, double> s;
    return s;
}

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

// An A4 page at 10 mm margins with four photos in a 2 x 2 grid of 5 mm gaps.
struct TPrintBenchPage {
    TPageFormat a4;
    TImgView32 view;
    std::unique_ptr<TPrintPage> page;
    TFakePrinterBackend printers;
    TPrintRequest request;
    // The cells in print pixels (for the reference).
    struct Cell {
        int x, y, w, h;
    };
    std::vector<Cell> cells;

    TPrintBenchPage()
    {
        a4.FormatGroup = 6;
        a4.FormatName = QStringLiteral("A4");
        a4.PageUnits = TPageUnits::puMm;
        a4.PageWidth = 210;
        a4.PageHeight = 297;
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(720, 1000);
        view.show();
        QApplication::processEvents();
        page = std::make_unique<TPrintPage>(&view);
        page->Format = &a4;
        page->FieldLeft = page->FieldTop = page->FieldRight = page->FieldBottom = 10;
        page->ResizePage();
        const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
        page->AddDroppedFiles({jpeg, jpeg, jpeg, jpeg});
        const TLayerRect m = page->MarginRectangle();
        const double g = 5 * page->ScaleKoef;
        const double cw = (m.Width() - 3 * g) / 2, ch = (m.Height() - 3 * g) / 2;
        const double s = 2480.0 / page->PageW;
        const std::vector<TImageLayer*> photos = page->PhotoLayers();
        for (size_t i = 0; i < photos.size(); ++i) {
            const double l = m.Left + g + double(i % 2) * (cw + g), t = m.Top + g + double(i / 2) * (ch + g);
            photos[i]->SetLocation({l, t, l + cw, t + ch});
            photos[i]->CalcAutoCrop(true);
            cells.push_back({int((l - m.Left) * s), int((t - m.Top) * s), int(cw * s), int(ch * s)});
        }
        printers.Printers = {{QStringLiteral("Bench"), 300, {}, false}};
        request.Printer = QStringLiteral("Bench");
        request.PaperIndex = 4;
        request.Copies = 1;
    }
};

// Made on first use and freed before the application object goes.
std::unique_ptr<TPrintBenchPage>& BenchPageHolder()
{
    static std::unique_ptr<TPrintBenchPage> p;
    return p;
}

TPrintBenchPage& BenchPage()
{
    if (!BenchPageHolder())
        BenchPageHolder() = std::make_unique<TPrintBenchPage>();
    return *BenchPageHolder();
}

void BM_DoPrintingA4FourPhotos(benchmark::State& state)
{
    TPrintBenchPage& p = BenchPage();
    double total = 0;
    for (auto _ : state) {
        p.printers.Jobs.clear();
        const auto t0 = std::chrono::steady_clock::now();
        const TPrintResult r = DoPrinting(*p.page, p.printers, p.request);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r.JobsSent != 1 || r.Size.Width < 2000 || !r.MissingFiles.isEmpty())
            state.SkipWithError("printing failed");
    }
    PrintSeconds()["ours"] = total / double(state.iterations());
}

void RunPrintCommand(benchmark::State& state, const std::string& command, const std::string& key)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError(("command failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(t);
        total += t;
    }
    PrintSeconds()[key] = total / double(state.iterations());
}

bool RegisterVipsPrintReference()
{
    const std::string vips = FindTool("vips"), header = FindTool("vipsheader");
    if (vips.empty() || header.empty())
        return false;
    setenv("VIPS_CONCURRENCY", "1", 1);
    const TJpegFixture& f = SharedJpeg();
    const TPrintBenchPage& p = BenchPage();
    const std::string q = "'";
    // A white page made once, outside the timing.
    const std::string white = f.Out("white.v");
    const std::string prep = q + vips + "' black '" + f.Out("black.v") + "' 2480 3508 --bands 3 && '" + vips +
                             "' linear '" + f.Out("black.v") + "' '" + white + "' 1 255 --uchar";
    if (std::system(prep.c_str()) != 0)
        return false;
    std::string work, base;
    std::string page = white;
    for (size_t i = 0; i < p.cells.size(); ++i) {
        const auto& c = p.cells[i];
        const std::string cell = f.Out(("cell" + std::to_string(i) + ".v").c_str());
        const std::string out = f.Out(("page" + std::to_string(i) + ".v").c_str());
        work += q + vips + "' resize '" + f.jpeg + "' '" + cell + "' " + std::to_string(c.w / 6000.0) +
                " --vscale " + std::to_string(c.h / 4000.0) + " && ";
        work += q + vips + "' insert '" + page + "' '" + cell + "' '" + out + "' " + std::to_string(c.x) + " " +
                std::to_string(c.y) + " && ";
        base += q + header + "' '" + f.jpeg + "' > /dev/null && ";
        base += q + vips + "' copy '" + cell + "' '" + f.Out("copy.v") + "' && ";
        page = out;
    }
    work += "true";
    base += "true";
    // The cells exist before the baseline copies them.
    if (std::system(work.c_str()) != 0)
        return false;
    benchmark::RegisterBenchmark("vips_header_and_copy_baseline",
                                 [base](benchmark::State& s) { RunPrintCommand(s, base, "base"); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vips_resize_insert_a4",
                                 [work](benchmark::State& s) { RunPrintCommand(s, work, "tool"); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    return true;
}

void RegisterReferences()
{
    if (!RegisterVipsThumbnail(std::to_string(kPrintCopySide), "copy.v", "vipsthumbnail_800"))
        std::fprintf(stderr, "vipsthumbnail not found: the comparison is skipped\n");
    if (!RegisterVipsPrintReference())
        std::fprintf(stderr, "vips not found or failed: the printing comparison is skipped\n");
}

}  // namespace

BENCHMARK(BM_PrintPhotoCopy800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_DoPrintingA4FourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    benchmark::Initialize(&argc, argv);
    RegisterReferences();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintOursOverReference("print copy (at most 1.5 is met)");
    const auto& s = PrintSeconds();
    if (s.count("ours") && s.count("tool") && s.count("base")) {
        const double reference = std::max(1e-6, s.at("tool") - s.at("base"));
        std::printf("printing ratio (ours / reference work, at most 2 is met): %.2f\n", s.at("ours") / reference);
    }
    std::fflush(stdout);
    BenchPageHolder().reset();
    return 0;
}
