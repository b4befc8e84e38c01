// The program itself, started with a photo under a limit on its address
// space (as `ulimit -v` sets): it comes up, or it says that memory ran out
// and ends with the out-of-memory exit code; it never crashes or aborts on
// the way, and no exception reaches a thread of Qt's pool.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include "shell/errors/OutOfMemory.h"
#include "support/TestEnv.h"
#include "support/WindowChecks.h"

namespace {

// Presses Enter in each window the program shows: the message box, modal,
// takes it and the others ignore it.
void PressEnterInWindowsOf(qint64 pid)
{
    for (const QString& window : qvtest::VisibleWindowsOf(pid)) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                                                   QStringLiteral("key"), QStringLiteral("Return")});
        xdotool.waitForFinished(10000);
    }
}

}  // namespace

// Off until it holds on a loaded machine: in a full parallel run the 250 MB
// row found the message said but no window of the program through xdotool
// (its calls timed out), so the box was never answered and the run never
// ended within the minute. Run it alone with --gtest_also_run_disabled_tests.
TEST(OutOfMemoryAtStart, DISABLED_TheProgramComesUpOrSaysMemoryRanOut)
{
    const QString message = OutOfMemoryMessage();
    // From too little for the libraries to load up to enough for the window.
    for (const int megabytes : {200, 250, 300, 350, 450, 700}) {
        SCOPED_TRACE(megabytes);
        qvtest::ResetTestHome();
        qvtest::PrepareProgramRun();
        // Started with a photo to open, whose decoding and thumbnails run
        // on worker threads while the windows are made.
        const QString photo = qvtest::TestHome() + QStringLiteral("/photo.jpg");
        QImage picture(3000, 2000, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(photo, "JPEG", 80));
        QProcess program;
        const rlim_t bytes = rlim_t(megabytes) << 20;
        program.setChildProcessModifier([bytes] {
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        });
        QByteArray errors;
        QObject::connect(&program, &QProcess::readyReadStandardError,
                         [&] { errors += program.readAllStandardError(); });
        program.start(qvtest::BuiltProgramDir() + QStringLiteral("quarvelink"), {photo});
        ASSERT_TRUE(program.waitForStarted(30000));
        const auto said = [&] { return QString::fromLocal8Bit(errors).contains(message); };
        const auto ended = [&] { return program.state() == QProcess::NotRunning; };
        QStringList windows;
        // Up (a window shown and a few seconds more for what the start
        // reads in the background), said, or ended.
        const bool settled = QTest::qWaitFor(
            [&] { return ended() || said() || !(windows = qvtest::VisibleWindowsOf(program.processId())).isEmpty(); },
            120000);
        EXPECT_TRUE(settled) << "neither a window nor an end in two minutes";
        if (!ended() && !said() && QTest::qWaitFor([&] { return ended() || said(); }, 3000))
            windows.clear();
        if (said() && !ended()) {
            // The message box: the user closes it, the run ends.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    if (!ended())
                        PressEnterInWindowsOf(program.processId());
                    return ended() || program.waitForFinished(2000);
                },
                60000));
        }
        if (ended()) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
            EXPECT_EQ(program.exitCode(), kOutOfMemoryExitCode) << errors.toStdString();
            EXPECT_TRUE(said()) << errors.toStdString();
        } else {
            EXPECT_FALSE(windows.isEmpty());
            program.kill();
            program.waitForFinished(10000);
        }
        EXPECT_FALSE(errors.contains("Qt Concurrent has caught an exception")) << errors.toStdString();
    }
}
