// Entering the join wizard's choice page with four 24 MP photos: the layers
// built from the files (sizes read, photos decoded reduced for their cells,
// rendered, the small previews drawn), exactly what "Далее" on the photo
// list calls, against libvips's thumbnail making 2000-pixel copies of the
// same four files in this process (one thread against one, then all cores
// against all). Also a margin relayout on the edge page, which must stay well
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

}  // namespace

BENCHMARK(BM_JoinCreateLayersFromPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_JoinMarginRelayout)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PinOneThread();
    QApplication app(argc, argv);
    UseProgramFolder();  // the layers' markers
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QStringList files = SharedPhotoCopies("join", 4);
    TImgView32 view;
    TImageLayerManager manager(&view);
    for (const QString& f : files)
        manager.AddLayerAsPreview(f);
    Compare("join choice page with 4 x 24 MP (CreateLayersFromPreview)", [&] {
        manager.MassSizes.clear();
        manager.CreateLayersFromPreview();
    }, "vips_thumbnail 2000 of the four files", VipsThumbnails(files, 2000), 1.5, kVipsThreads, 3);
    return 0;
}
