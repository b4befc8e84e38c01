// The user's wait for a save, road by road: "Сохранить" over the open JPEG,
// "Сохранить как" to a new JPEG (the file dialog answered through the
// program's dialog layer, then the JPEG quality window shown and its
// "Сохранить" clicked), "Сохранить как" to a new PNG and "Сохранить" over
// that PNG, each for the camera-like photo at 24 MP and at 100 MP (12500 x
// 8000, made here at every run, never kept). Timed from the click (the menu
// action triggered, or the click on the quality window's "Сохранить") to the
// end of the main window's last repaint after the save (its wait notice
// taken down, the title and the status bar told), on an X server
// (scripts/bench starts a private Xvfb with a window manager for this
// program) with the main window at 1366 x 768. The save runs on its worker
// as the user has it; the program's pool on one thread, against the same
// work of the reference on one thread in this process: libjpeg-turbo
// encoding the same pixels at the quality the save uses, or libpng at its
// defaults, and the file written in the same folder (plainly: the save also
// syncs its file to the disk before it takes the name, which the reference
// does not).
// A timer of the window's thread due every 10 ms runs from the click to the
// end: the longest it waited is how long the window left the user's input
// unanswered, a row of its own against 0.2 s.
// Alternately, medians: at 24 MP one untimed run of each side, then five
// each, as JPEG, and three each as PNG (some 10 s a run); at 100 MP three
// each as JPEG and one each as PNG, the first included.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
#include "bench/support/PaintWatch.h"
#include "bench/support/PngReference.h"
#include "document/save/SaveFormats.h"
#include "output/jpeg/JpegForms.h"
#include "output/jpeg/TJpegSimple.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/gr32/TImgView32.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"

namespace {

using namespace benchsupport;

// One size of the photo and how often each road runs at it (untimed
// first, then timed), by format: a PNG takes far longer to write.
struct TSize {
    const char* name;
    int width;
    int height;
    int jpegWarmUps;
    int jpegRuns;
    int pngWarmUps;
    int pngRuns;
};

// One road of the table.
struct TRoad {
    const char* work;
    const char* command;  // the menu item
    bool saveAs;          // the file dialog answered with `target`
    bool jpeg;
    QString target;       // the file written
};

// What the dialog layer answers: the file dialog with the road's file and
// format; any question is counted (a save road here asks none) and
// answered "Да".
QString g_saveTo;
int g_saveFilter = 0;
int g_questions = 0;

TDialogAnswer Answer(const TDialogRequest& request)
{
    TDialogAnswer answer;
    if (request.kind == TDialogRequest::SaveFile) {
        answer.result = mrOk;
        answer.files = QStringList{g_saveTo};
        answer.filterIndex = g_saveFilter;
        return answer;
    }
    ++g_questions;
    std::fprintf(stderr, "asked: %s\n", qPrintable(request.text));
    answer.result = mrYes;
    return answer;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

double Longest(const std::vector<double>& times) { return *std::max_element(times.begin(), times.end()); }

// Runs the four roads on the photo `photo` (already written); false when a
// save failed or its result never came.
bool RunSize(TMainForm* form, const TSize& size, const QString& photo, const QString& folder)
{
    qv::SetParallelThreadCount(AllCores());
    ImageModified = false;
    if (TimeToPainted([&] { form->OpenNewFile(photo); }) < 0 || !form->HasPicture()) {
        std::fprintf(stderr, "%s: the photo did not open\n", size.name);
        return false;
    }
    Settle(form);
    qv::SetParallelThreadCount(1);
    const TBitmap32& picture = form->ImgView->Bitmap();
    TJpegSimple* qualityWindow = JpegSimpleForm(form);
    const int quality = qualityWindow->Quality();
    std::printf("platform: %s, main window %d x %d, view %d x %d\n", qPrintable(QGuiApplication::platformName()),
                form->width(), form->height(), g_watch->viewport->width(), g_watch->viewport->height());
    std::printf("%s photo: %d x %d, %.1f MB JPEG, shown at %.0f %%, JPEG quality %d\n", size.name, picture.Width(),
                picture.Height(), double(QFileInfo(photo).size()) / 1048576.0, form->ImgView->Scale() * 100.0,
                quality);
    std::fflush(stdout);

    const QString savedJpeg = folder + QStringLiteral("/saved.jpg"), savedPng = folder + QStringLiteral("/saved.png");
    // In this order: "Сохранить" writes over the file the last road left open.
    const TRoad roads[] = {
        {"\"Сохранить\" as JPEG", "mnSave", false, true, photo},
        {"\"Сохранить как\" as JPEG", "mnSaveAs", true, true, savedJpeg},
        {"\"Сохранить как\" as PNG", "mnSaveAs", true, false, savedPng},
        {"\"Сохранить\" as PNG", "mnSave", false, false, savedPng},
    };
    SetJpegModalHook([qualityWindow](QDialog& dialog) {
        return ClickOkWhenShown(dialog, qualityWindow->sButton1, nullptr);
    });
    TAnswerProbe probe;
    bool ok = true;
    for (const TRoad& road : roads) {
        QAction* command = MenuCommand(form, road.command);
        if (!command)
            return false;
        g_saveTo = road.target;
        g_saveFilter = (road.jpeg ? sfJpeg : sfPng) - 1;
        const bool clickStarts = road.saveAs && road.jpeg;
        const QString referenceFile = folder + (road.jpeg ? QStringLiteral("/reference.jpg")
                                                          : QStringLiteral("/reference.png"));
        const auto reference = [&] {
            QByteArray bytes;
            const auto* pixels = reinterpret_cast<const uint8_t*>(picture.Bits());
            if (road.jpeg)
                JpegEncodeBgra(pixels, picture.Width(), picture.Height(), quality, bytes);
            else
                PngEncodeBgra(pixels, picture.Width(), picture.Height(), bytes);
            WriteFile(referenceFile, bytes);
        };
        std::vector<double> ours, theirs, answers, repaints;
        const int warmUps = road.jpeg ? size.jpegWarmUps : size.pngWarmUps;
        const int runs = road.jpeg ? size.jpegRuns : size.pngRuns;
        for (int i = 0; i < warmUps + runs; ++i) {
            Settle(form);
            const double r = Seconds(reference);
            QFile::remove(referenceFile);
            if (road.saveAs)
                QFile::remove(road.target);  // a new file: nothing to replace
            Settle(form);
            g_questions = 0;
            probe.Start();
            const double s = TimeToLastRepaint([command] { command->trigger(); }, clickStarts);
            probe.Stop();
            const TAnswerProbe::TGap longest = probe.Longest(
                g_startedAt + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)));
            if (longest.seconds > kAnswerBoundSeconds)
                std::printf("  %s, %s, run %d: %s\n", road.work, size.name, i + 1, GapText(longest, s).c_str());
            if (QFileInfo(road.target).size() <= 0 || form->CurrentFileName != QFileInfo(road.target).absoluteFilePath() ||
                g_questions > 0) {
                std::fprintf(stderr, "%s, %s: the file was not written as asked\n", road.work, size.name);
                ok = false;
                break;
            }
            if (i >= warmUps) {
                ours.push_back(s);
                theirs.push_back(r);
                answers.push_back(longest.seconds);
                repaints.push_back(g_watch->repaints);
            }
        }
        if (ours.empty())
            continue;
        const std::string work = std::string(road.work) + ", " + size.name + ", " +
                                 (clickStarts ? "the quality window's click" : "the click") +
                                 " to the window's last repaint";
        const std::string referenceText =
            road.jpeg ? "libjpeg-turbo: encode BGRA Q" + std::to_string(quality) + ", write the file"
                      : std::string("libpng defaults: encode BGRA as RGB, write the file");
        PrintResult(work, 1, Median(ours), referenceText, Median(theirs), 1.3);
        PrintSpread(work, ours, theirs);
        std::printf("  %s: %.0f repaints after the click (median), %.1f MB written\n", work.c_str(), Median(repaints),
                    double(QFileInfo(road.target).size()) / 1048576.0);
        PrintResult(std::string(road.work) + ", " + size.name + ": the longest the window left a 10 ms timer waiting",
                    1, Longest(answers), "the bound for a window that answers", kAnswerBoundSeconds, 1.0);
    }
    SetJpegModalHook({});
    QFile::remove(savedJpeg);
    QFile::remove(savedPng);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const BenchHome home;
    if (!home.IsValid())
        return 2;
    PaintWatchingApplication app(argc, argv);
    // --megapixels=24 or =100 runs that size alone.
    int only = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--megapixels=", 13) == 0)
            only = std::atoi(argv[i] + 13);

    std::unique_ptr<TMainForm> form = ShowMainWindow(app.watch);
    if (!form)
        return 4;
    SetDialogHandler(Answer);
    const TSize sizes[] = {{"24 MP", 6000, 4000, 1, 5, 0, 3}, {"100 MP", 12500, 8000, 0, 3, 0, 1}};
    bool ok = true;
    for (const TSize& size : sizes) {
        if (only && only != size.width * size.height / 1000000)
            continue;
        // Each size in a folder of its own, the photo made for the run.
        const QString folder = home.Path() + QStringLiteral("/") + QString::number(size.width);
        QDir().mkpath(folder);
        const QString photo = folder + QStringLiteral("/photo.jpg");
        if (!WriteCameraLikeJpeg(photo, size.width, size.height))
            return 3;
        ok &= RunSize(form.get(), size, photo, folder);
        QFile::remove(photo);
    }
    SetDialogHandler({});
    ImageModified = false;
    form.reset();
    return ok ? 0 : 7;
}
