// The finish of the join wizard: four 24 MP photos joined two by two
// ("Заполнить") with the soft join into a picture about 5000 pixels wide,
// exactly what "Завершить" calls (photos decoded again for the result,
// placed, masked, the bottom row merged, drawn into one picture), against
// vips resizing each photo to its cell and joining the four with arrayjoin,
// one thread (vipsheader reading the four headers subtracted).
#include "bench/support/ThumbnailReference.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <cstdio>

#include "compositions/join/JoinFinish.h"
#include "compositions/join/TFormJoinImages.h"
#include "shell/Globals.h"

namespace {

using namespace benchsupport;

void BM_JoinFinishSquareSoft(benchmark::State& state)
{
    TFormJoinImages form;
    for (const QString& f : SharedPhotoCopies("finish", 4))
        form.Manager().AddLayerAsPreview(f);
    form.NextButtonClick();
    form.RBPreviewCrop->click();
    form.NextButtonClick();
    form.OffsetSoftUse->click();
    if (form.AcivePageNum() != 2 || !form.OffsetSoftUse->isChecked()) {
        state.SkipWithError("edge page not reached");
        return;
    }
    TimeOurs(
        state,
        [&] {
            TBitmap32 result;
            QString error;
            RunJoinFinish(form, result, &error);
            return result;
        },
        [](const TBitmap32& r) { return r.Width() >= 4990 || r.Height() >= 4990; });
}

void RegisterReference()
{
    const std::string vips = FindTool("vips");
    const std::string header = FindTool("vipsheader");
    if (vips.empty() || header.empty()) {
        std::fprintf(stderr, "vips not found: no reference run\n");
        return;
    }
    setenv("VIPS_CONCURRENCY", "1", 1);
    const QStringList files = SharedPhotoCopies("finish", 4);
    std::string base = "'" + header + "'";
    std::string work;
    std::string cells;
    for (int i = 0; i < files.size(); ++i) {
        base += " '" + files[i].toStdString() + "'";
        const std::string cell = SharedJpeg().Out(("cell" + std::to_string(i) + ".v").c_str());
        // Each 6000-pixel-wide photo to its 2500-pixel cell.
        work += "'" + vips + "' resize '" + files[i].toStdString() + "' '" + cell + "' 0.4166667 && ";
        cells += (i ? " " : "") + cell;
    }
    base += " > /dev/null";
    work += "'" + vips + "' arrayjoin '" + cells + "' '" + SharedJpeg().Out("joined.v") + "' --across 2";
    benchmark::RegisterBenchmark("vipsheader_baseline_4", [base](benchmark::State& s) { RunTimedCommand(s, base, "base"); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vips_resize_arrayjoin_4", [work](benchmark::State& s) { RunTimedCommand(s, work, "tool"); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_JoinFinishSquareSoft)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();  // the references run on one thread
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');  // the soft join's mask
    // The mask's per-user copy goes to the run's own folder.
    setenv("XDG_DATA_HOME", SharedJpeg().Out("data").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    RegisterReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintOursOverReference("join finish 2 x 2 soft (4 x 24 MP)");
    std::printf("(the goal: at most 2)\n");
    return 0;
}
