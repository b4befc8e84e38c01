// What opening a photo from the command line costs a user's machine: the
// whole program's CPU time (user + system, every thread, the kernel's work
// for its memory included), started as a user starts it with a camera-like
// 24 MP JPEG as its argument, until the photo is painted and the program is
// idle; less the same start without a photo. Against djpeg (libjpeg-turbo's
// command-line decoder) decoding the same file, to /dev/null and to a PPM
// file, its whole CPU time too.
//
// The program runs on the X server DISPLAY names (scripts/bench starts a
// private Xvfb with a window manager for this program), in a HOME of its own
// that is put back before every start as the first start left it (settings,
// copied program data; no recent list, empty caches). A start is idle once
// its CPU time has not moved for a second; it is then ended (SIGTERM) and its
// resources read back with wait4. Eleven starts of each kind, alternately;
// the medians are compared (a start another process on the machine delayed
// does not move them).
#include <QCoreApplication>
#include <QFile>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchHome.h"
#include "bench/support/CameraPhoto.h"
#include "bench/support/Compare.h"
#include "bench/support/Median.h"
#include "bench/support/ProgramFolder.h"

namespace {

namespace fs = std::filesystem;
using benchsupport::Median;
using namespace std::chrono_literals;

struct Usage {
    double cpu = -1;  // seconds, user + system
    double user = 0;
    double system = 0;
    long minorFaults = 0;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

Usage FromRusage(const rusage& r)
{
    Usage u;
    u.user = Seconds(r.ru_utime);
    u.system = Seconds(r.ru_stime);
    u.cpu = u.user + u.system;
    u.minorFaults = r.ru_minflt;
    return u;
}

pid_t Start(const std::vector<std::string>& args, const char* outputTo)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // A benchmark ended early takes its program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outputTo) {
            if (FILE* f = std::freopen(outputTo, "w", stdout); !f)
                _exit(126);
        }
        if (FILE* f = std::freopen("/dev/null", "w", stderr); !f)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The CPU time /proc says the process has used so far, in clock ticks
// (every thread's, user and system); -1 once it is gone.
long long CpuTicks(pid_t pid)
{
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return -1;
    char line[2048];
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // Fields after the command name (which may hold spaces) start at ')'.
    const char* p = std::strrchr(line, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0, stime = 0;
    char state = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(p + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &utime, &stime) != 3)
        return -1;
    if (state == 'Z')
        return -1;
    return (long long)(utime + stime);
}

// Runs the program until it has been idle for a second, then ends it.
Usage RunProgramUntilIdle(const std::string& program, const std::string& photo)
{
    std::vector<std::string> args{program};
    if (!photo.empty())
        args.push_back(photo);
    const pid_t pid = Start(args, "/dev/null");
    if (pid < 0)
        return {};
    long long last = -2;
    auto stillSince = std::chrono::steady_clock::now();
    const auto started = stillSince;
    for (;;) {
        std::this_thread::sleep_for(50ms);
        const long long now = CpuTicks(pid);
        if (now < 0)
            break;  // it ended by itself: a failure
        const auto t = std::chrono::steady_clock::now();
        if (now != last) {
            last = now;
            stillSince = t;
        } else if (t - stillSince >= 1s && t - started >= 1s) {
            kill(pid, SIGTERM);
            break;
        }
        if (t - started > 120s) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            return {};
        }
    }
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid)
        return {};
    // Ended by the signal sent when it was idle; anything else failed.
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM)
        return {};
    return FromRusage(r);
}

Usage RunToExit(const std::vector<std::string>& args, const char* outputTo)
{
    const pid_t pid = Start(args, outputTo);
    if (pid < 0)
        return {};
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return FromRusage(r);
}

struct Series {
    std::vector<double> cpu, user, system, faults;
    void Add(const Usage& u)
    {
        cpu.push_back(u.cpu);
        user.push_back(u.user);
        system.push_back(u.system);
        faults.push_back(double(u.minorFaults));
    }
    void Print(const char* what) const
    {
        std::printf("  %-34s CPU %6.0f ms (user %5.0f, system %5.0f; %4.0f-%4.0f), minor faults %6.0f\n", what,
                    Median(cpu) * 1e3, Median(user) * 1e3, Median(system) * 1e3,
                    *std::min_element(cpu.begin(), cpu.end()) * 1e3, *std::max_element(cpu.begin(), cpu.end()) * 1e3,
                    Median(faults));
    }
};

// Puts the program's folders in the HOME back as `saved` holds them.
bool Restore(const fs::path& home, const fs::path& saved)
{
    std::error_code ec;
    for (const char* folder : {"config", "data", "cache"}) {
        fs::remove_all(home / folder, ec);
        if (fs::exists(saved / folder))
            fs::copy(saved / folder, home / folder, fs::copy_options::recursive, ec);
        if (ec)
            return false;
    }
    return true;
}

std::string LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    return f.readLine().split(' ').mid(0, 3).join(' ').toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    const benchsupport::BenchHome home;
    if (!home.IsValid())
        return 2;
    QCoreApplication app(argc, argv);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "no X server: DISPLAY is not set (scripts/bench starts one)\n");
        return 2;
    }
    // The program's own windows, on that server.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string program = (benchsupport::BuiltProgramFolder() + QStringLiteral("quarvelink")).toStdString();
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "the program is missing: %s (build it first)\n", program.c_str());
        return 2;
    }
    const fs::path root = home.Path().toStdString();
    const std::string jpeg = (root / "photo.jpg").string();
    if (!benchsupport::WriteCameraLikeJpeg(QString::fromStdString(jpeg)))
        return 3;
    const std::string ppm = (root / "photo.ppm").string();

    // The first start copies the program's data and writes its settings,
    // once, as on a user's machine; every measured start begins from there.
    if (RunProgramUntilIdle(program, std::string()).cpu < 0) {
        std::fprintf(stderr, "the program did not start\n");
        return 4;
    }
    const fs::path saved = root / "saved";
    fs::create_directories(saved);
    if (!Restore(saved, root)) {
        std::fprintf(stderr, "could not keep the program's folders\n");
        return 4;
    }
    const std::string loadBefore = LoadAverage();

    constexpr int kRuns = 11;
    Series empty, photo, toNull, toFile;
    for (int i = 0; i <= kRuns; ++i) {
        if (!Restore(root, saved))
            return 5;
        const Usage e = RunProgramUntilIdle(program, std::string());
        if (!Restore(root, saved))
            return 5;
        const Usage p = RunProgramUntilIdle(program, jpeg);
        const Usage n = RunToExit({"djpeg", "-outfile", "/dev/null", jpeg}, nullptr);
        const Usage f = RunToExit({"djpeg", "-outfile", ppm, jpeg}, nullptr);
        if (e.cpu < 0 || p.cpu < 0 || n.cpu < 0 || f.cpu < 0) {
            std::fprintf(stderr, "a run failed (program without photo %d, with photo %d, djpeg %d %d)\n",
                         e.cpu >= 0, p.cpu >= 0, n.cpu >= 0, f.cpu >= 0);
            return 6;
        }
        if (i == 0)
            continue;  // the file cache and the server warm up
        empty.Add(e);
        photo.Add(p);
        toNull.Add(n);
        toFile.Add(f);
    }
    std::printf("photo: 6000 x 4000, %.1f MB JPEG; medians of %d runs; load average %s before, %s after\n",
                double(QFile(QString::fromStdString(jpeg)).size()) / 1048576.0, kRuns, loadBefore.c_str(),
                LoadAverage().c_str());
    photo.Print("program with the photo, until idle");
    empty.Print("program without a photo");
    toNull.Print("djpeg to /dev/null");
    toFile.Print("djpeg to a PPM file");
    const double open = Median(photo.cpu) - Median(empty.cpu);
    std::printf("  open's share: %.0f ms CPU, %.0f minor faults\n", open * 1e3,
                Median(photo.faults) - Median(empty.faults));
    benchsupport::PrintResult("open a 24 MP JPEG from the command line, whole process CPU, start-up subtracted",
                              benchsupport::AllCores(),
                              open, "djpeg to a PPM file, whole process CPU", Median(toFile.cpu), 2.0);
    return 0;
}
