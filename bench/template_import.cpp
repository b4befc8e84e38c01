// The template import of one 24 MP PNG with alpha, exactly what the import
// window calls per file (PNG decoded, painted on white, template JPEG at
// quality 80, grey mask JPEG at 70, both put in place), against vips on one
// thread: flatten of the same PNG on white, then two jpegsave runs of the
// flattened picture (three vipsheader runs of the PNG subtracted: the
// start-ups of the three commands). Each side counts its fastest run: on a
// shared machine the slower runs measure the neighbours' load.
#include "bench/support/BenchPicture.h"
#include "bench/support/Compare.h"

#include <QApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "compositions/postcards/import/TemplateImportOps.h"
#include "platform/imagesuite/ImageIO.h"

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

// The fastest run of each side, by key ("ours", "tool", "base").
std::map<std::string, double>& Best()
{
    static std::map<std::string, double> best;
    return best;
}

void Keep(const std::string& key, double seconds)
{
    auto [it, fresh] = Best().emplace(key, seconds);
    if (!fresh)
        it->second = std::min(it->second, seconds);
}

void BM_TemplateImportPng24MP(benchmark::State& state)
{
    const TPngFixture& f = Fixture();
    for (auto _ : state) {
        QString error;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = ImportTemplateFile(f.png, f.out, 80, &error) == TTemplateImportOutcome::Imported;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError(error.toLocal8Bit().constData());
            return;
        }
        state.SetIterationTime(t);
        Keep("ours", t);
    }
}

void RunCommandKeepBest(benchmark::State& state, const std::string& command, const std::string& key)
{
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError(("command failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(t);
        Keep(key, t);
    }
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
    benchmark::RegisterBenchmark("vipsheader_baseline_3", [base](benchmark::State& s) { RunCommandKeepBest(s, base, "base"); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("vips_flatten_2_jpegsave", [work](benchmark::State& s) { RunCommandKeepBest(s, work, "tool"); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    return true;
}

}  // namespace

BENCHMARK(BM_TemplateImportPng24MP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();  // the references run on one thread
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!StartBenchmarks(argc, argv))
        return 1;
    Fixture();
    RegisterReference();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& b = Best();
    if (b.count("ours") && b.count("tool") && b.count("base")) {
        const double reference = std::max(1e-6, b.at("tool") - b.at("base"));
        std::printf("template import of a 24 MP PNG with alpha: ours %.0f ms, reference work %.0f ms, ratio %.2f\n",
                    b.at("ours") * 1000, reference * 1000, b.at("ours") / reference);
    }
    std::printf("(the goal: at most 1.5)\n");
    return 0;
}
