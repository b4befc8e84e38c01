// Entering the join wizard's choice page with four 24 MP photos: the layers
// built from the files (sizes read, photos decoded reduced for their cells,
// rendered, the small previews drawn), exactly what "Далее" on the photo
// list calls, against vipsthumbnail making 2000-pixel copies of the same four
// files with one thread (its start-up, vipsheader reading the four headers,
// subtracted). Also a margin relayout on the edge page, which must stay well
// under the window's 400 ms pause.
#include "bench/support/ThumbnailReference.h"

#include <QApplication>

#include <cstdio>

#include "compositions/join/ImageLayerManager.h"
#include "platform/gr32/TImgView32.h"
#include "shell/Globals.h"

namespace {

using namespace benchsupport;

void BM_JoinCreateLayersFromPreview(benchmark::State& state)
{
    TImgView32 view;
    TImageLayerManager manager(&view);
    for (const QString& f : SharedPhotoCopies("join", 4))
        manager.AddLayerAsPreview(f);
    TimeOurs(
        state,
        [&] {
            manager.MassSizes.clear();
            return manager.CreateLayersFromPreview();
        },
        [&](bool ok) { return ok && manager.LayersCount() == 4; });
}

void BM_JoinMarginRelayout(benchmark::State& state)
{
    TImgView32 view;
    TImageLayerManager manager(&view);
    for (const QString& f : SharedPhotoCopies("join", 4))
        manager.AddLayerAsPreview(f);
    if (!manager.CreateLayersFromPreview()) {
        state.SkipWithError("layers not built");
        return;
    }
    manager.SaveRectsAndStack();
    manager.RefreshForEdgePage();
    TJoinFields fields;
    int v = 0;
    for (auto _ : state) {
        v = (v + 1) % 11;
        fields.Left = fields.Top = FieldPixels(v, manager.Page.PageWidth, manager.Page.PageHeight);
        manager.AddFieldsAndOffsets(fields, false);
    }
}

void RegisterReference()
{
    const std::string thumbnail = FindTool("vipsthumbnail");
    const std::string header = FindTool("vipsheader");
    if (thumbnail.empty() || header.empty()) {
        std::fprintf(stderr, "vipsthumbnail not found: no reference run\n");
        return;
    }
    setenv("VIPS_CONCURRENCY", "1", 1);
    const QStringList files = SharedPhotoCopies("join", 4);
    const std::string out = SharedJpeg().Out("join_%s_2000.jpg");
    const std::string base = "'" + header + "'" + QuotedFiles(files) + " > /dev/null";
    const std::string work = "'" + thumbnail + "'" + QuotedFiles(files) + " -s 2000 -o '" + out + "'";
    benchmark::RegisterBenchmark("vipsheader_baseline_4", [base](benchmark::State& s) { RunTimedCommand(s, base, "base"); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vipsthumbnail_4x2000", [work](benchmark::State& s) { RunTimedCommand(s, work, "tool"); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_JoinCreateLayersFromPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_JoinMarginRelayout)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');  // the layers' markers
    benchmark::Initialize(&argc, argv);
    RegisterReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintOursOverReference("join choice page (4 x 24 MP)");
    std::printf("(the goal: at most 1.5)\n");
    return 0;
}
