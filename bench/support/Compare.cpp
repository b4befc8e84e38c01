#include "bench/support/Compare.h"
#include "bench/support/BenchHome.h"
#include "bench/support/Median.h"
#include "bench/support/ProgramFolder.h"
#include "effects/filters/HueSatLight.h"
#include "platform/imagesuite/ImageProcOps.h"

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
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace benchsupport {

int AllCores() { return qv::UsableCoreCount(); }

namespace {

// QV_BENCH_CPU_TIME (scripts/bench --cpu-time): one-thread rows count the
// CPU time the process spends (every thread of it, the system's work on its
// behalf included) instead of the time on the clock. Both sides run on one
// thread, so on an idle machine the two agree; on a busy one the clock also
// counts the turns other programs take on the core, which swing a row by
// more than the difference it is meant to show. Rows on all cores always
// take the clock.
bool CpuTimeRows(int threads) { return threads == 1 && std::getenv("QV_BENCH_CPU_TIME") != nullptr; }

double Now(bool cpuTime)
{
    if (cpuTime) {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Seconds(const Task& task, bool cpuTime)
{
    if (task.prepare)
        task.prepare();
    const double t0 = Now(cpuTime);
    task.run();
    return Now(cpuTime) - t0;
}

std::pair<double, double> TimeBoth(const Task& ours, const Task& reference, int runs, bool cpuTime)
{
    Seconds(ours, cpuTime);
    Seconds(reference, cpuTime);
    std::vector<double> a, b;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        a.push_back(Seconds(ours, cpuTime));
        b.push_back(Seconds(reference, cpuTime));
    }
    return {Median(std::move(a)), Median(std::move(b))};
}

// `ours` and `theirs` in `unit`.
void PrintRow(const std::string& work, const std::string& threadsText, double ours, const std::string& reference,
              double theirs, double target, const char* unit = "ms")
{
    const double ratio = theirs > 0 ? ours / theirs : 0;
    char targetText[32] = "-";
    const char* verdict = "printed only";
    if (target > 0) {
        std::snprintf(targetText, sizeof targetText, "<= %.2f", target);
        verdict = ratio <= target ? "met" : "NOT MET";
    }
    std::printf("result: %s | %s | ours %.2f %s | %s | %.2f %s | ratio %.2f | target %s | %s\n", work.c_str(),
                threadsText.c_str(), ours, unit, reference.c_str(), theirs, unit, ratio, targetText, verdict);
    std::fflush(stdout);
}

std::string ThreadsText(int threads, bool cpuTime)
{
    std::string text = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    return cpuTime ? text + ", CPU time" : text;
}

void CompareOn(int threads, const std::string& work, const Task& ours, const std::string& reference,
               const Task& theirs, double target, const ThreadSetter& referenceThreads, int runs)
{
    qv::SetParallelThreadCount(threads);
    if (referenceThreads)
        referenceThreads(threads);
    const bool cpuTime = CpuTimeRows(threads);
    const auto [mine, other] = TimeBoth(ours, theirs, runs, cpuTime);
    PrintRow(work, ThreadsText(threads, cpuTime), mine * 1e3, reference, other * 1e3, threads == 1 ? target : kNoTarget);
}

}  // namespace

std::pair<double, double> TimeAlternately(const Task& ours, const Task& reference, int runs)
{
    return TimeBoth(ours, reference, runs, false);
}

void PrintResult(const std::string& work, int threads, double ours, const std::string& reference, double theirs,
                 double target)
{
    PrintRow(work, ThreadsText(threads, false), ours * 1e3, reference, theirs * 1e3, target);
}

void PrintMemoryResult(const std::string& work, int threads, double oursBytes, const std::string& reference,
                       double theirsBytes, double target)
{
    PrintRow(work, ThreadsText(threads, false), oursBytes / 1048576.0, reference, theirsBytes / 1048576.0, target,
             "MB");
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
    // scripts/bench --avx2: the routines with a 512-bit path keep to the
    // path a processor without AVX-512 runs.
    if (std::getenv("QV_BENCH_AVX2")) {
        SetHueSatLightLanes(8);
        SetMapChannelsBytePermutes(false);
    }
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
    // Both blocks lie in memory as a picture's pixels do (aligned to a huge
    // page and advised to use them), so the copy pays no more for address
    // translation than the routines it is set against.
    const auto block = [bytes] {
        constexpr size_t kHugePage = size_t(2) << 20;
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE);
        return std::shared_ptr<char>(static_cast<char*>(p), [](char* q) { std::free(q); });
    };
    const std::shared_ptr<char> from = block(), to = block();
    std::memset(from.get(), 1, bytes);
    std::memset(to.get(), 2, bytes);
    return [from, to, bytes] {
        std::memcpy(to.get(), from.get(), bytes);
        asm volatile("" : : "r"(to.get()) : "memory");
    };
}

Work PlainReadOfFile(std::function<std::string()> name, size_t bytes)
{
    std::shared_ptr<char[]> into(new char[bytes]);
    std::memset(into.get(), 3, bytes);
    return [name = std::move(name), into, bytes] {
        const int fd = open(name().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "the file to read is missing\n");
            std::exit(2);
        }
        size_t done = 0;
        while (done < bytes) {
            const ssize_t got = read(fd, into.get() + done, std::min<size_t>(bytes - done, size_t(1) << 20));
            if (got <= 0)
                break;
            done += size_t(got);
        }
        close(fd);
        asm volatile("" : : "r"(into.get()) : "memory");
    };
}

}  // namespace benchsupport
