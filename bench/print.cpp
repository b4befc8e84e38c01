// Print page benchmarks.
//
// The screen copy of a photo added to the print page: a 24 MP JPEG decoded
// at reduced size and shrunk to fit 800 x 800 (LoadPrintCopy, what adding a
// photo calls), against libvips's thumbnail to 800 pixels in this process.
//
// Printing: DoPrinting (what the print button calls) of an A4 page at
// 300 dpi (2480 x 3508) with four 24 MP photos in a 2 x 2 layout, sent to
// the fake printer, against libvips in this process opening the four photos,
// resizing them to their cells and inserting them onto a white 2480 x 3508
// page. One thread against one, then all cores against all cores.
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

// libvips in this process: the four photos read from their files, each
// resized to its cell and inserted onto a white page of the same size.
Work VipsPrintReference()
{
    const TPrintBenchPage& p = BenchPage();
    StartVips();
    VipsRef black, white;
    VipsCheck(vips_black(black.out(), 2480, 3508, "bands", 3, nullptr), "black");
    VipsCheck(vips_linear1(black, white.out(), 1.0, 255.0, "uchar", TRUE, nullptr), "linear");
    auto page = std::make_shared<VipsRef>(VipsMaterialize(white));
    const QByteArray jpeg = QFile::encodeName(QString::fromStdString(SharedJpeg().jpeg));
    const auto cells = p.cells;
    return [page, jpeg, cells] {
        VipsRef at;
        VipsImage* under = *page;
        for (const auto& c : cells) {
            VipsRef photo(vips_image_new_from_file(jpeg.constData(), nullptr)), cell, next;
            VipsCheck(photo.get() ? 0 : -1, "open");
            VipsCheck(vips_resize(photo, cell.out(), c.w / 6000.0, "vscale", c.h / 4000.0, nullptr), "resize");
            VipsCheck(vips_insert(under, cell, next.out(), c.x, c.y, nullptr), "insert");
            at = std::move(next);
            under = at;
        }
        VipsEvaluate(at);
    };
}

}  // namespace

BENCHMARK(BM_PrintPhotoCopy800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_DoPrintingA4FourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PinOneThread();
    QApplication app(argc, argv);
    UseProgramFolder();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const QString jpeg = QString::fromStdString(SharedJpeg().jpeg);
    Compare("print page copy of a 24 MP photo (LoadPrintCopy)", [&] {
        TBitmap32 copy;
        LoadPrintCopy(jpeg, copy, nullptr);
    }, "vips_thumbnail 800", VipsThumbnails({jpeg}, kPrintCopySide), 1.5, kVipsThreads, 10);
    TPrintBenchPage& p = BenchPage();
    Compare("print an A4 page with four 24 MP photos (DoPrinting)", [&] {
        p.printers.Jobs.clear();
        DoPrinting(*p.page, p.printers, p.request);
    }, "vips: open, vips_resize, vips_insert x 4", VipsPrintReference(), 2.0, kVipsThreads, 3);
    BenchPageHolder().reset();
    return 0;
}
