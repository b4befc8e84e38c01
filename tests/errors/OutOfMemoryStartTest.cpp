// The program itself, started with a photo under a limit on its address
// space (as `ulimit -v` sets): it comes up, or it says that memory ran out
// and ends with the out-of-memory exit code; it never crashes, aborts or
// hangs on the way, and no exception reaches a thread of Qt's pool.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include "shell/errors/OutOfMemory.h"
#include "support/TestEnv.h"
#include "support/WindowChecks.h"

namespace {

// Bounds for a loaded machine: a run that holds takes seconds; these only
// end a run that never would.
constexpr int kSettleMs = 120000;
constexpr int kAnswerMs = 90000;

// Presses Enter in each window the program shows: the message box, modal,
// takes it and the others ignore it.
void PressEnterInWindowsOf(qint64 pid)
{
    for (const QString& window : qvtest::VisibleWindowsOf(pid)) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                                   QStringLiteral("key"), QStringLiteral("Return")});
        xdotool.waitForFinished(30000);
    }
}

// How one start under the limit ended.
struct TStartRun {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    bool said = false;    // the out-of-memory message on the error stream
    bool up = false;      // a window of its own mapped, and it kept running
    bool hung = false;    // said memory ran out but never ended
    QByteArray errors;
};

TStartRun StartUnderLimit(int megabytes)
{
    TStartRun run;
    const QString message = OutOfMemoryMessage();
    qvtest::ResetTestHome();
    qvtest::PrepareProgramRun();
    // Started with a photo to open, whose decoding and thumbnails run on
    // worker threads while the windows are made.
    const QString photo = qvtest::TestHome() + QStringLiteral("/photo.jpg");
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    EXPECT_TRUE(picture.save(photo, "JPEG", 80));
    QProcess program;
    const rlim_t bytes = rlim_t(megabytes) << 20;
    program.setChildProcessModifier([bytes] {
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    QObject::connect(&program, &QProcess::readyReadStandardError,
                     [&] { run.errors += program.readAllStandardError(); });
    program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {photo});
    if (!program.waitForStarted(60000)) {
        ADD_FAILURE() << "the program did not start";
        return run;
    }
    const auto said = [&] { return QString::fromLocal8Bit(run.errors).contains(message); };
    const auto ended = [&] { return program.state() == QProcess::NotRunning; };
    // Up (a window mapped), said, or ended; the windows are looked for
    // once a second, the rest is watched all the time.
    QElapsedTimer sinceLook;
    bool mapped = false;
    (void)QTest::qWaitFor(
        [&] {
            if (ended() || said())
                return true;
            if (!sinceLook.isValid() || sinceLook.elapsed() >= 1000) {
                mapped = !qvtest::VisibleWindowsOf(program.processId()).isEmpty();
                sinceLook.start();
            }
            return mapped;
        },
        kSettleMs);
    // A window is up: a few seconds more for what the start reads in the
    // background, which may still find memory short.
    if (mapped && !ended() && !said())
        (void)QTest::qWaitFor([&] { return ended() || said(); }, 5000);
    if (said() && !ended()) {
        // The message box: the user closes it and the run ends. A box that
        // never comes must not hold the run either.
        sinceLook.invalidate();
        (void)QTest::qWaitFor(
            [&] {
                if (!sinceLook.isValid() || sinceLook.elapsed() >= 2000) {
                    PressEnterInWindowsOf(program.processId());
                    sinceLook.start();
                }
                return ended();
            },
            kAnswerMs);
        run.hung = !ended();
    }
    run.said = said();
    run.ended = ended();
    if (run.ended) {
        run.status = program.exitStatus();
        run.code = program.exitCode();
    } else {
        run.up = mapped && !run.said;
        program.kill();
        program.waitForFinished(30000);
    }
    run.errors += program.readAllStandardError();
    return run;
}

}  // namespace

TEST(OutOfMemoryAtStart, TheProgramComesUpOrSaysMemoryRanOut)
{
    // From too little for the libraries to load up to enough for the
    // window; a few runs of each, as where memory runs out varies from run
    // to run.
    for (const int megabytes : {200, 250, 300, 400, 600}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(testing::Message() << megabytes << " MB, run " << attempt + 1);
            const TStartRun run = StartUnderLimit(megabytes);
            const std::string errors = run.errors.toStdString();
            EXPECT_FALSE(run.hung) << "said memory ran out, then never ended\n" << errors;
            if (run.ended) {
                EXPECT_EQ(run.status, QProcess::NormalExit) << errors;
                EXPECT_EQ(run.code, kOutOfMemoryExitCode) << errors;
                EXPECT_TRUE(run.said) << errors;
            } else if (!run.hung) {
                EXPECT_TRUE(run.up) << "neither a window nor an end\n" << errors;
            }
            EXPECT_FALSE(run.errors.contains("Qt Concurrent has caught an exception")) << errors;
        }
    }
}
