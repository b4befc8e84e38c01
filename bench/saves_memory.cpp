// The memory of the 100 MP road as the user walks it: the camera-like photo
// made at 12500 x 8000 for the run, then scripts/measure-save-memory --road
// on it, which drives the built program on a private X server of its own
// (the program started without a photo for its idle peak, then with the
// photo, "Резкость", "Сохранить" over it, "Отменить", each let settle) and
// reads the process's peak resident size. The row: that peak above the idle
// program, against the raw picture (width x height x 4 bytes); the road may
// take 2.2 times the raw picture.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdio>

#include "bench/support/BenchHome.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/ProgramFolder.h"
#include "platform/parallel/ParallelFor.h"

int main(int argc, char** argv)
{
    using namespace benchsupport;
    const BenchHome home;
    if (!home.IsValid())
        return 2;
    QCoreApplication app(argc, argv);
    constexpr int kWidth = 12500, kHeight = 8000;
    qv::SetParallelThreadCount(AllCores());
    const QString photo = home.Path() + QStringLiteral("/photo-100mp.jpg");
    if (!WriteCameraLikeJpeg(photo, kWidth, kHeight))
        return 3;

    QProcess measure;
    measure.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script starts the program on its own X server, and finds its
    // windows there.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QV_SHOWN_WAIT"), QStringLiteral("20"));
    measure.setProcessEnvironment(env);
    // Its X server failing to come up on a busy machine (exit 2) is tried
    // again, as scripts/bench does for its own.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        measure.start(QStringLiteral(QV_SOURCE_DIR "/scripts/measure-save-memory"),
                      {QStringLiteral("--program"), BuiltProgramFolder() + QStringLiteral("quarvelink"),
                       QStringLiteral("--road"), photo});
        if (!measure.waitForFinished(15 * 60 * 1000) || measure.exitStatus() != QProcess::NormalExit ||
            measure.exitCode() != 2)
            break;
    }
    if (measure.exitStatus() != QProcess::NormalExit || measure.exitCode() != 0) {
        std::fprintf(stderr, "scripts/measure-save-memory failed (exit %d)\n", measure.exitCode());
        std::fputs(measure.readAllStandardOutput().constData(), stderr);
        return 7;
    }
    const QString out = QString::fromUtf8(measure.readAllStandardOutput());
    std::fputs(qPrintable(out), stdout);
    const QRegularExpressionMatch idle = QRegularExpression(QStringLiteral("idle (\\d+) kB")).match(out);
    const QRegularExpressionMatch above =
        QRegularExpression(QStringLiteral("road peak above idle: (\\d+) kB")).match(out);
    if (!idle.hasMatch() || !above.hasMatch()) {
        std::fprintf(stderr, "no peak in the script's output\n");
        return 7;
    }
    const double raw = double(kWidth) * kHeight * 4;
    PrintMemoryResult("100 MP road (open, \"Резкость\", \"Сохранить\", \"Отменить\"): peak memory above the idle "
                      "program (" + idle.captured(1).toStdString() + " kB)",
                      AllCores(), above.captured(1).toDouble() * 1024, "the raw picture, 12500 x 8000 x 4 bytes", raw,
                      2.2);
    return 0;
}
