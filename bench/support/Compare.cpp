#include "bench/support/Compare.h"
#include "bench/support/BenchHome.h"
#include "bench/support/ProgramFolder.h"
#include "effects/filters/HueSatLight.h"

#include "platform/parallel/CoreCount.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace benchsupport {

int AllCores() { return qv::UsableCoreCount(); }

namespace {

double Seconds(const Task& task)
{
    if (task.prepare)
        task.prepare();
    const auto t0 = std::chrono::steady_clock::now();
    task.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void CompareOn(int threads, const std::string& work, const Task& ours, const std::string& reference,
               const Task& theirs, double target, const ThreadSetter& referenceThreads, int runs)
{
    qv::SetParallelThreadCount(threads);
    if (referenceThreads)
        referenceThreads(threads);
    const auto [mine, other] = TimeAlternately(ours, theirs, runs);
    PrintResult(work, threads, mine, reference, other, threads == 1 ? target : kNoTarget);
}

}  // namespace

std::pair<double, double> TimeAlternately(const Task& ours, const Task& reference, int runs)
{
    Seconds(ours);
    Seconds(reference);
    double a = 1e30, b = 1e30;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        a = std::min(a, Seconds(ours));
        b = std::min(b, Seconds(reference));
    }
    return {a, b};
}

void PrintResult(const std::string& work, int threads, double ours, const std::string& reference, double theirs,
                 double target)
{
    const double ratio = theirs > 0 ? ours / theirs : 0;
    char targetText[32] = "-";
    const char* verdict = "printed only";
    if (target > 0) {
        std::snprintf(targetText, sizeof targetText, "<= %.2f", target);
        verdict = ratio <= target ? "met" : "NOT MET";
    }
    std::printf("result: %s | %d thread%s | ours %.2f ms | %s | %.2f ms | ratio %.2f | target %s | %s\n", work.c_str(),
                threads, threads == 1 ? "" : "s", ours * 1e3, reference.c_str(), theirs * 1e3, ratio, targetText,
                verdict);
    std::fflush(stdout);
}

void Compare(const std::string& work, const Task& ours, const std::string& reference, const Task& theirs,
             double target, const ThreadSetter& referenceThreads, int runs)
{
    CompareOn(1, work, ours, reference, theirs, target, referenceThreads, runs);
    if (referenceThreads && AllCores() > 1)
        CompareOn(AllCores(), work, ours, reference, theirs, target, referenceThreads, runs);
    if (referenceThreads)
        referenceThreads(1);
    qv::SetParallelThreadCount(1);
}

void CompareOneThread(const std::string& work, const Task& ours, const std::string& reference, const Task& theirs,
                      double target, const ThreadSetter& referenceThreads, int runs)
{
    CompareOn(1, work, ours, reference, theirs, target, referenceThreads, runs);
    qv::SetParallelThreadCount(1);
}

void PinOneThread()
{
    qv::SetParallelThreadCount(1);
    // scripts/bench --avx2: the one routine with a 512-bit path keeps to the
    // AVX2 path a processor without AVX-512 runs.
    if (std::getenv("QV_BENCH_AVX2"))
        SetHueSatLightLanes(8);
}

QString BuiltProgramFolder()
{
    // The benchmarks are built into a folder of their own; the program folder
    // (the program with its data beside it) is found from there.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(exe).absolutePath() + QStringLiteral("/" QV_PROGRAM_DIR_FROM_BENCH)) + QLatin1Char('/');
}

void UseProgramFolder()
{
    const QString dir = BuiltProgramFolder();
    if (!QFileInfo(dir + QStringLiteral("Data")).isDir() || !QFileInfo(dir + QStringLiteral("Lang")).exists()) {
        std::fprintf(stderr, "The program data is missing in %s (build the program first: scripts/build)\n",
                     qPrintable(dir));
        std::exit(2);
    }
    ProgramDir = dir;
}

std::string PrivateHome()
{
    static const BenchHome home;
    if (!home.IsValid()) {
        std::fprintf(stderr, "no temporary folder for the benchmark's HOME\n");
        std::exit(2);
    }
    return home.Path().toStdString();
}

Work MemcpyOfPicture(size_t bytes)
{
    std::shared_ptr<char[]> from(new char[bytes]), to(new char[bytes]);
    std::memset(from.get(), 1, bytes);
    std::memset(to.get(), 2, bytes);
    return [from, to, bytes] {
        std::memcpy(to.get(), from.get(), bytes);
        asm volatile("" : : "r"(to.get()) : "memory");
    };
}

}  // namespace benchsupport
