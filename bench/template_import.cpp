// The template import of one 24 MP PNG with alpha, exactly what the import
// window calls per file (PNG decoded, painted on white, template JPEG at
// quality 80, grey mask JPEG at 70, both put in place), against vips on one
// thread: flatten of the same PNG on white, then two jpegsave runs of the
// flattened picture (three vipsheader runs of the PNG subtracted: the
// start-ups of the three commands).
#include "bench/support/ThumbnailReference.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

#include "compositions/postcards/import/TemplateImportOps.h"

namespace {

using namespace benchsupport;

// The photo-like picture with a transparent oval in the middle and a soft
// edge around it, as a user's frame.
struct TPngFixture {
    QTemporaryDir dir;
    QString png;
    QString out;
    TPngFixture()
    {
        TIEBitmap picture = PhotoLikePicture();
        const int w = picture.Width(), h = picture.Height();
        uint8_t* alpha = picture.AlphaChannel();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dx = (x - w / 2.0) / (w / 3.0), dy = (y - h / 2.0) / (h / 3.0);
                const double d = dx * dx + dy * dy;
                alpha[size_t(y) * w + x] = uint8_t(std::clamp((d - 1.0) * 2000.0, 0.0, 255.0));
            }
        png = dir.filePath(QStringLiteral("frame.png"));
        out = dir.filePath(QStringLiteral("Cards/Group"));
        QDir().mkpath(out);
        TImageIOParams params;
        if (!SaveImageFile(png, picture, params, nullptr))
            std::fprintf(stderr, "could not write the PNG\n");
    }
    std::string Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
};

TPngFixture& Fixture()
{
    static TPngFixture f;
    return f;
}

void BM_TemplateImportPng24MP(benchmark::State& state)
{
    const TPngFixture& f = Fixture();
    TimeOurs(
        state,
        [&] {
            QString error;
            const bool ok = ImportTemplateFile(f.png, f.out, 80, &error) == TTemplateImportOutcome::Imported;
            if (!ok)
                std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return ok;
        },
        [](bool ok) { return ok; });
}

bool RegisterReference()
{
    const std::string vips = FindTool("vips");
    const std::string header = FindTool("vipsheader");
    if (vips.empty() || header.empty()) {
        std::fprintf(stderr, "vips not found: no reference run\n");
        return false;
    }
    setenv("VIPS_CONCURRENCY", "1", 1);
    const TPngFixture& f = Fixture();
    const std::string png = "'" + f.png.toStdString() + "'";
    const std::string flat = "'" + f.Out("flat.v") + "'";
    const std::string one = "'" + header + "' " + png + " > /dev/null";
    const std::string base = one + " && " + one + " && " + one;
    const std::string work = "'" + vips + "' flatten " + png + " " + flat + " --background 255 && '" + vips +
                             "' jpegsave " + flat + " '" + f.Out("t.jpg") + "' --Q 80 && '" + vips + "' jpegsave " +
                             flat + " '" + f.Out("m.jpg") + "' --Q 70";
    benchmark::RegisterBenchmark("vipsheader_baseline_3", [base](benchmark::State& s) { RunTimedCommand(s, base, "base"); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vips_flatten_2_jpegsave", [work](benchmark::State& s) { RunTimedCommand(s, work, "tool"); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    return true;
}

}  // namespace

BENCHMARK(BM_TemplateImportPng24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!StartBenchmarks(argc, argv))
        return 1;
    Fixture();
    RegisterReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintOursOverReference("template import of a 24 MP PNG with alpha");
    std::printf("(the goal: at most 1.5)\n");
    return 0;
}
