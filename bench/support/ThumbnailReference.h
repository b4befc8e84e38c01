#pragma once

// What the reduced-size decode benchmarks share (thumbnails, print copies,
// slides): one 24 MP photo-like JPEG, our decode timed per run, and
// vipsthumbnail on the same file with one thread, its start-up (vipsheader
// reading the same header) subtracted.
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "platform/imagesuite/ImageIO.h"

namespace benchsupport {

struct TJpegFixture {
    QTemporaryDir dir;
    std::string jpeg;
    TJpegFixture()
    {
        jpeg = dir.filePath(QStringLiteral("photo.jpg")).toStdString();
        TImageIOParams params;
        params.JPEG_Quality = 90;
        SaveImageFile(QString::fromStdString(jpeg), PhotoLikePicture(), params, nullptr);
    }
    std::string Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
};

inline TJpegFixture& SharedJpeg()
{
    static TJpegFixture f;
    return f;
}

// n copies of the shared photo under names prefix0.jpg, prefix1.jpg...
// (made once per prefix), for the benchmarks that open several photos.
inline QStringList SharedPhotoCopies(const std::string& prefix, int n)
{
    static std::map<std::string, QStringList> made;
    QStringList& files = made[prefix];
    if (files.isEmpty()) {
        const TJpegFixture& f = SharedJpeg();
        for (int i = 0; i < n; ++i) {
            const QString copy = QString::fromStdString(f.Out((prefix + std::to_string(i) + ".jpg").c_str()));
            QFile::copy(QString::fromStdString(f.jpeg), copy);
            files << copy;
        }
    }
    return files;
}

// The files as quoted shell arguments, each after a space.
inline std::string QuotedFiles(const QStringList& files)
{
    std::string out;
    for (const QString& f : files)
        out += " '" + f.toStdString() + "'";
    return out;
}

// Seconds per run by key: "ours", "tool", "base".
inline std::map<std::string, double>& RunSeconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// Times one shell command per iteration and keeps its mean under `key`.
inline void RunTimedCommand(benchmark::State& state, const std::string& command, const std::string& key)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0) {
            state.SkipWithError(("command failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(t);
        total += t;
    }
    RunSeconds()[key] = total / double(state.iterations());
}

// Times `decode` once per iteration (only the call) and keeps the mean as
// "ours"; `check` false marks the run failed.
template <class Decode, class Check>
void TimeOurs(benchmark::State& state, Decode decode, Check check)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto result = decode();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!check(result))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(result);
    }
    RunSeconds()["ours"] = total / double(state.iterations());
}

// Registers the base and the tool run of vipsthumbnail to `size` ("800",
// "1920x1080"); false, with nothing registered, where vips is missing.
inline bool RegisterVipsThumbnail(const std::string& size, const char* outName, const std::string& benchName)
{
    const TJpegFixture& f = SharedJpeg();
    const std::string thumbnail = FindTool("vipsthumbnail");
    const std::string header = FindTool("vipsheader");
    if (thumbnail.empty() || header.empty())
        return false;
    setenv("VIPS_CONCURRENCY", "1", 1);
    const std::string base = "'" + header + "' '" + f.jpeg + "' > /dev/null";
    const std::string work = "'" + thumbnail + "' '" + f.jpeg + "' -s " + size + " -o '" + f.Out(outName) + "'";
    benchmark::RegisterBenchmark("vipsheader_baseline", [base](benchmark::State& s) { RunTimedCommand(s, base, "base"); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(benchName.c_str(), [work](benchmark::State& s) { RunTimedCommand(s, work, "tool"); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    return true;
}

// Our time over the reference's work (tool minus base), when all three ran.
inline void PrintOursOverReference(const char* what)
{
    const auto& s = RunSeconds();
    if (s.count("ours") && s.count("tool") && s.count("base")) {
        const double reference = std::max(1e-6, s.at("tool") - s.at("base"));
        std::printf("%s ratio (ours / reference work): %.2f\n", what, s.at("ours") / reference);
    }
}

}  // namespace benchsupport
