// The finish of the join wizard: four 24 MP photos joined two by two
// ("Заполнить") with the soft join into a picture about 5000 pixels wide,
// exactly what "Завершить" calls (photos decoded again for the result,
// placed, masked, the bottom row merged, drawn into one picture), against
// libvips in this process resizing each photo to its cell and joining the
// four with arrayjoin; one thread against one, then all cores against all.
#include "bench/support/ThumbnailReference.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>

#include <cstdio>
#include <vector>

#include "compositions/join/JoinFinish.h"
#include "compositions/join/TFormJoinImages.h"
#include "shell/Globals.h"

namespace {

using namespace benchsupport;

// The four photos filled 2 x 2 with the soft join, as a user sets it up;
// false when the edge page was not reached.
bool SetUpSoftJoin(TFormJoinImages& form, const QStringList& files)
{
    for (const QString& f : files)
        form.Manager().AddLayerAsPreview(f);
    form.NextButtonClick();
    form.RBPreviewCrop->click();
    form.NextButtonClick();
    form.OffsetSoftUse->click();
    return form.AcivePageNum() == 2 && form.OffsetSoftUse->isChecked();
}

void BM_JoinFinishSquareSoft(benchmark::State& state)
{
    TFormJoinImages form;
    if (!SetUpSoftJoin(form, SharedPhotoCopies("finish", 4))) {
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

// libvips in this process: each 6000-pixel-wide photo read and resized to
// its 2500-pixel cell, the four joined 2 x 2.
Work VipsFinishReference(const QStringList& files)
{
    std::vector<QByteArray> names;
    for (const QString& f : files)
        names.push_back(QFile::encodeName(f));
    StartVips();
    return VipsWork([names](VipsImage** out) {
        std::vector<VipsRef> cells;
        for (const QByteArray& name : names) {
            VipsRef photo(vips_image_new_from_file(name.constData(), nullptr)), cell;
            if (!photo.get() || vips_resize(photo, cell.out(), 2500.0 / 6000.0, nullptr))
                return -1;
            cells.push_back(std::move(cell));
        }
        std::vector<VipsImage*> in;
        for (const VipsRef& c : cells)
            in.push_back(c);
        return vips_arrayjoin(in.data(), out, int(in.size()), "across", 2, nullptr);
    });
}

}  // namespace

BENCHMARK(BM_JoinFinishSquareSoft)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseProgramFolder();  // the soft join's mask
    // The mask's per-user copy goes to the run's own folder.
    setenv("XDG_DATA_HOME", SharedJpeg().Out("data").c_str(), 1);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const QStringList files = SharedPhotoCopies("finish", 4);
    TFormJoinImages form;
    if (!SetUpSoftJoin(form, files)) {
        std::fprintf(stderr, "the join's edge page was not reached\n");
        return 2;
    }
    Compare("join finish 2 x 2 soft, 4 x 24 MP (RunJoinFinish)", [&] {
        TBitmap32 result;
        QString error;
        RunJoinFinish(form, result, &error);
    }, "vips: open, vips_resize x 4, vips_arrayjoin", VipsFinishReference(files), 2.0, kVipsThreads, 3);
    return 0;
}
