// The program's start with six 24 MP photos in the recent list against the
// same start with an empty list: the time from the main window's creation
// until the start panel has been painted with start-up finished (the first
// paint of the panel after start-up said it was complete, so a start-up
// that holds the interface thread shows in full); the ratio is of the
// medians of eleven starts each. Every start is cold: the
// thumbnail caches, in memory and on disk, are emptied before it (not
// timed). Also printed, without a target: when the six thumbnails were all
// shown, from a cold cache and from the disk cache of the previous start.
// One thread for the program's pixel routines, as in the other benchmarks;
// one start of the window runs first, untimed (a process's first window
// loads what every later one shares).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/BenchPicture.h"
#include "document/recent/RecentCommands.h"
#include "document/recent/TRecents.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"
#include "platform/thumbs/ThumbnailCache.h"
#include "shell/Globals.h"
#include "shell/mainform/TMainForm.h"
#include "shell/userdata/UserDataPath.h"

namespace {

using Clock = std::chrono::steady_clock;

QStringList g_photos;
std::map<std::string, double> g_seconds;  // median per start, by name

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the event loop until `done` holds (checked after every event batch
// and every 2 ms); false after 30 s.
template <class Done>
bool RunUntil(Done done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// Watches the start panel's paints once start-up has said it is complete.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(TMainForm& form) : m_form(form)
    {
        form.ActionPanel->installEventFilter(this);
        // A paint is asked for at that moment: it happens as soon as the
        // interface thread is free.
        connect(&form, &TMainForm::StartupComplete, this, [this] { m_form.ActionPanel->update(); });
    }
    bool painted = false;
    Clock::time_point at;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint && StartupFinished) {
            painted = true;
            at = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TMainForm& m_form;
};

struct StartTimes {
    double painted = 0;
    double thumbnails = 0;
};

// One start of the main window; false when it did not finish.
bool StartOnce(StartTimes& times)
{
    StartupFinished = false;
    ImageModified = false;
    const auto t0 = Clock::now();
    TMainForm form;
    PaintWatch watch(form);
    form.show();
    if (!RunUntil([&] { return watch.painted; }))
        return false;
    if (!RunUntil([] { return !StartPanelThumbnailsPending(); }))
        return false;
    times.painted = Seconds(watch.at - t0);
    times.thumbnails = Seconds(Clock::now() - t0);
    return true;
}

void ForgetThumbnails()
{
    TThumbnailCache::Shared().Clear();
    QDir(GetUserCachePath(QStringLiteral("Thumbnails"))).removeRecursively();
}

void RunStarts(benchmark::State& state, bool withPhotos, bool coldCache, const std::string& name)
{
    if (withPhotos) {
        RecentFilesList().ClearAll();
        for (const QString& photo : g_photos)
            RecentFilesList().AddToRecientLst(photo);
    } else {
        RecentFilesList().ClearAll();
    }
    RecentFilesList().Forget();
    if (!coldCache) {
        // The disk cache a previous start left behind.
        ForgetThumbnails();
        StartTimes warmUp;
        StartOnce(warmUp);
    }
    std::vector<double> painted, thumbnails;
    for (auto _ : state) {
        state.PauseTiming();
        if (coldCache)
            ForgetThumbnails();
        else
            TThumbnailCache::Shared().Clear();  // a new process has no memory cache
        state.ResumeTiming();
        StartTimes times;
        if (!StartOnce(times)) {
            state.SkipWithError("start-up did not finish");
            return;
        }
        state.SetIterationTime(times.painted);
        painted.push_back(times.painted);
        thumbnails.push_back(times.thumbnails);
    }
    // The median: a start that another process on the machine delayed
    // does not move it.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    g_seconds[name + ".painted"] = median(painted);
    g_seconds[name + ".thumbnails"] = median(thumbnails);
}

void BM_StartEmptyList(benchmark::State& state) { RunStarts(state, false, true, "empty"); }
void BM_StartSixPhotos(benchmark::State& state) { RunStarts(state, true, true, "photos"); }
void BM_StartSixPhotosCached(benchmark::State& state) { RunStarts(state, true, false, "cached"); }
BENCHMARK(BM_StartEmptyList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_StartSixPhotos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_StartSixPhotosCached)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

}  // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchHome home;
    if (!home.IsValid())
        return 2;
    QApplication app(argc, argv);
    ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    UserDataDir = GetUserDataPath(QString());
    {
        // Six photos of a camera's size, as separate files (each one decoded).
        const QString first = home.Path() + QStringLiteral("/photo1.jpg");
        TImageIOParams params;
        params.JPEG_Quality = 90;
        if (!SaveImageFile(first, benchsupport::PhotoLikePicture(), params, nullptr))
            return 3;
        g_photos << first;
        for (int i = 2; i <= 6; ++i) {
            g_photos << home.Path() + QStringLiteral("/photo%1.jpg").arg(i);
            QFile::copy(first, g_photos.last());
        }
    }
    qv::SetParallelThreadCount(1);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    {
        // The first window of a process loads fonts, styles and program data
        // once: not part of either start.
        RecentFilesList().ClearAll();
        StartTimes warmUp;
        if (!StartOnce(warmUp))
            return 4;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto ms = [](const std::string& key) { return g_seconds.count(key) ? g_seconds[key] * 1e3 : 0.0; };
    std::printf("\nMedians of the starts:\n");
    if (ms("empty.painted") > 0 && ms("photos.painted") > 0)
        std::printf("start panel painted, six 24 MP photos / empty list: %.2fx   (%.0f ms / %.0f ms; target <= 1.2)\n",
                    ms("photos.painted") / ms("empty.painted"), ms("photos.painted"), ms("empty.painted"));
    if (ms("photos.thumbnails") > 0)
        std::printf("six thumbnails shown after %.0f ms from a cold cache, %.0f ms from the disk cache (no target)\n",
                    ms("photos.thumbnails"), ms("cached.thumbnails"));
    return 0;
}
