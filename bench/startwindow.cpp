// From the process start to the main window painted: the program against
// the least a Qt 6 Widgets program does to paint a main window
// (qv_bench_minimal_window), each started as a process of its own on one
// core (taskset, the last core this benchmark may use), alternately, eleven
// starts each after one untimed start each; the medians are compared. Both
// are timed to their first main-window paint drawing its last widget, by the
// same probe preloaded into them (support/PaintProbe.cpp), which then ends
// them. The
// program starts as it does every day: its first-use copy made (by the
// untimed start), the recent list empty, files warm in the page cache.
// scripts/bench runs it on an X server of its own.
#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/support/Compare.h"
#include "shell/Globals.h"

namespace {

// The last core this process may run on.
int LastCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    int last = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            last = c;
    return last;
}

// Starts `exe` on `core` with the paint probe, and returns the seconds
// until its main window was painted; below 0 when it was not within a
// minute. The process is waited for (it ends itself after the paint).
double TimeStart(const std::string& exe, const std::string& probe, int core)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const std::string coreText = std::to_string(core);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long long t0 = start.tv_sec * 1000000000LL + start.tv_nsec;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::dup(fds[1]);  // without close-on-exec
        ::setenv("QV_BENCH_PAINTED_FD", std::to_string(out).c_str(), 1);
        ::setenv("LD_PRELOAD", probe.c_str(), 1);
        ::execlp("taskset", "taskset", "-c", coreText.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    double seconds = -1;
    pollfd p{fds[0], POLLIN, 0};
    char line[64] = {};
    long long painted = 0;
    if (::poll(&p, 1, 60000) == 1 && ::read(fds[0], line, sizeof line - 1) > 0 &&
        std::sscanf(line, "painted %lld", &painted) == 1 && painted > t0)
        seconds = double(painted - t0) / 1e9;
    ::close(fds[0]);
    // It quits after the paint; one that does not within 30 s is ended.
    int status = 0;
    for (int i = 0; i < 3000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        ::usleep(10000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return seconds;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::PrivateHome();
    QCoreApplication app(argc, argv);
    benchsupport::UseProgramFolder();
    const std::string here = QCoreApplication::applicationDirPath().toStdString() + "/";
    const std::string program = (ProgramDir + QStringLiteral("quarvelink")).toStdString();
    const std::string minimal = here + "qv_bench_minimal_window";
    const std::string probe = here + "libqv_bench_paint_probe.so";
    for (const std::string& file : {program, minimal, probe})
        if (!QFileInfo::exists(QString::fromStdString(file))) {
            std::fprintf(stderr, "%s is missing (build it first)\n", file.c_str());
            return 2;
        }
    const int core = LastCore();
    // The first start makes the user's copy of the program data; the
    // minimal window's first start reads its files into the page cache.
    if (TimeStart(program, probe, core) < 0 || TimeStart(minimal, probe, core) < 0) {
        std::fprintf(stderr, "a window was not painted within a minute\n");
        return 3;
    }
    std::vector<double> ours, theirs;
    for (int i = 0; i < 11; ++i) {
        const double a = TimeStart(program, probe, core);
        const double b = TimeStart(minimal, probe, core);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a window was not painted within a minute\n");
            return 3;
        }
        ours.push_back(a);
        theirs.push_back(b);
        std::printf("start %2d: program %.0f ms, minimal window %.0f ms\n", i + 1, a * 1e3, b * 1e3);
    }
    benchsupport::PrintResult("process start to the main window painted (core " + std::to_string(core) + ")", 1,
                              Median(ours), "a minimal Qt 6 Widgets main window", Median(theirs), 1.5);
    return 0;
}
