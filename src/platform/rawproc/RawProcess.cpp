#include "platform/parallel/WorkerFailure.h"
#include "platform/rawproc/RawProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/imagesuite/ImageIO.h"
#include "platform/rawproc/MetaWire.h"
#include "shell/lang/QovLocalization.h"

extern char** environ;

namespace {

using namespace rawwire;

std::mutex g_programMutex;
QString& ProgramOverride()
{
    static QString path;
    return path;
}
// The budget of a request, from its command to its answer's last byte:
// set by tests (0: by the request). Generous: a large photo's slowest stage
// on a slow machine takes seconds, and the helper's processor time is
// bounded on its own.
std::atomic<int> g_timeLimitMs{0};
constexpr int kDefaultBudgetMs = 60000;
// How often a waiting development hands the last stage to its progress
// handler, so the window stays alive and a cancel is seen.
constexpr int kTickMs = 100;
// How often a wait for the helper looks at its cancel flag.
constexpr int kWaitSliceMs = 50;

// The waits for helpers under way when the program began to end.
std::atomic<uint64_t> g_waitEpoch{1};
thread_local const std::atomic<bool>* t_cancel = nullptr;

std::atomic<int> g_started{0};
std::atomic<int> g_sanitizerReports{0};

std::mutex g_testLimitsMutex;
bool g_testLimitsSet = false;
THelperLimits g_testLimits;

// What a RAW request may spend. Opening reads the header and the embedded
// preview; developing holds the raw samples (2 bytes a pixel, 8 for four
// colours), the library's picture (8 bytes a pixel), its work buffers and
// the 8-bit copy sent back.
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kOpenAddressBytes = 512 * kMiB;
constexpr unsigned kOpenCpuSeconds = 20;
constexpr uint64_t kDevelopAddressBytes = 1024 * kMiB;
constexpr uint64_t kDevelopBytesPerPixel = 48;
constexpr unsigned kDevelopCpuSeconds = 30;
constexpr unsigned kDevelopCpuSecondsPerMegapixel = 3;

QString DamagedText() { return QStringLiteral("Файл повреждён: декодер RAW не смог его прочитать."); }

// The last attempt to start a helper failed.
std::atomic<bool> g_startFailed{false};

[[noreturn]] void Raise(ERawDecoding::TKind kind, const QString& message) { throw ERawDecoding(kind, message); }

// Ends a helper: closes its channel, kills it and collects its status.
// A sanitizer build lets an idle one end by itself first, so its leak check
// runs and its report is counted.
int EndHelper(pid_t pid, int fd, bool waitForItsEnd)
{
    if (fd >= 0)
        ::close(fd);
    int status = 0;
    if (pid <= 0)
        return status;
    bool ended = false;
    if (waitForItsEnd) {
        for (int i = 0; i < 200 && !ended; ++i) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            ended = r == pid || (r < 0 && errno != EINTR);
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!ended) {
        // Nothing the helper holds is worth waiting for.
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitSanitizerReport) {
        ++g_sanitizerReports;
        qCritical().noquote() << "A sanitizer reported an error in the helper process" << pid;
    }
    return status;
}

#ifdef QV_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Watches the helpers nobody is talking to: those idle in the pool, and
// those a RAW session holds between commands. One that ends (killed from
// outside, or gone by itself) is reaped at once rather than left a zombie
// until the next request; its owner learns of its end when it takes it back.
// Only a parked helper is waited for here, and its owner never waits for one
// while it is parked, so a process id is never waited for twice.
class THelperReaper {
public:
    static THelperReaper& Get()
    {
        // Never destroyed: its thread may still wait when the program ends.
        static THelperReaper* reaper = new THelperReaper;
        return *reaper;
    }

    void Park(pid_t pid, int fd)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_parked[pid] = TEntry{fd, false, 0};
            if (!m_thread) {
                m_thread = true;
                std::thread(qv::Guarded([this] { Run(); })).detach();
            }
        }
        Wake();
    }

    // Takes a parked helper back: true while it lives; false when it ended
    // (reaped; status tells how).
    bool Unpark(pid_t pid, int& status)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_parked.find(pid);
        if (it == m_parked.end())
            return true;
        const TEntry e = it->second;
        m_parked.erase(it);
        status = e.status;
        return !e.ended;
    }

private:
    struct TEntry {
        int fd = -1;
        bool ended = false;
        int status = 0;
    };

    THelperReaper() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void Wake()
    {
        const uint64_t one = 1;
        if (m_wake >= 0)
            (void)!::write(m_wake, &one, sizeof one);
    }

    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (;;) {
            fds.assign(1, pollfd{m_wake, POLLIN, 0});
            pids.assign(1, -1);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                for (const auto& [pid, e] : m_parked)
                    if (!e.ended) {
                        fds.push_back(pollfd{e.fd, POLLRDHUP, 0});
                        pids.push_back(pid);
                    }
            }
            // Without an event file the watch falls back to looking twice a second.
            const int r = ::poll(fds.data(), nfds_t(fds.size()), m_wake >= 0 ? -1 : 500);
            if (r < 0 && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (r <= 0)
                continue;
            if (fds[0].revents) {
                uint64_t n = 0;
                (void)!::read(m_wake, &n, sizeof n);
            }
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
                    Reap(pids[i], fds[i].fd);
        }
    }

    void Reap(pid_t pid, int fd)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_parked.find(pid);
        if (it == m_parked.end() || it->second.fd != fd || it->second.ended)
            return;
        // Its end of the channel closes as it exits: the status follows at
        // once, or the helper is out of step and is ended.
        int status = 0;
        pid_t got = 0;
        for (int i = 0; i < 100 && got == 0; ++i) {
            got = ::waitpid(pid, &status, WNOHANG);
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (got == 0) {
            ::kill(pid, SIGKILL);
            while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
        }
        if (WIFSIGNALED(status))
            qWarning().noquote() << "An idle helper ended by signal" << WTERMSIG(status);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kExitSanitizerReport) {
            ++g_sanitizerReports;
            qCritical().noquote() << "A sanitizer reported an error in the helper process" << pid;
        }
        it->second.ended = true;
        it->second.status = status;
    }

    std::mutex m_mutex;
    std::map<pid_t, TEntry> m_parked;
    const int m_wake;
    bool m_thread = false;
};

// The idle helpers, ready for the next request.
class THelperPool {
public:
    struct THelper {
        pid_t pid = -1;
        int fd = -1;
        QString program;
        uint64_t addressBudget = 0;
    };

    ~THelperPool() { EndAll(); }

    bool Take(const QString& program, THelper& out)
    {
        std::vector<THelper> gone;
        bool found = false;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            while (!m_idle.empty() && !found) {
                THelper h = m_idle.back();
                m_idle.pop_back();
                int status = 0;
                if (!THelperReaper::Get().Unpark(h.pid, status)) {
                    // Ended while idle and reaped: only its channel is left.
                    ::close(h.fd);
                    continue;
                }
                if (h.program == program && Quiet(h)) {
                    out = h;
                    found = true;
                } else {
                    gone.push_back(h);
                }
            }
        }
        for (const THelper& h : gone)
            EndHelper(h.pid, h.fd, false);
        return found;
    }

    void Give(const THelper& h)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (int(m_idle.size()) < MaxIdle()) {
                m_idle.push_back(h);
                THelperReaper::Get().Park(h.pid, h.fd);
                return;
            }
        }
        EndHelper(h.pid, h.fd, kSanitized);
    }

    void EndAll()
    {
        std::vector<THelper> all;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            all.swap(m_idle);
        }
        for (const THelper& h : all) {
            int status = 0;
            if (THelperReaper::Get().Unpark(h.pid, status))
                EndHelper(h.pid, h.fd, kSanitized);
            else
                ::close(h.fd);
        }
    }

private:
    // As many as the threads that decode thumbnails at once.
    static int MaxIdle() { return std::max(2, QThread::idealThreadCount()); }

    // An idle helper says nothing: anything to read, or its end of the
    // channel closed, means it is gone or out of step.
    static bool Quiet(const THelper& h)
    {
        pollfd pfd{h.fd, POLLIN | POLLRDHUP, 0};
        return ::poll(&pfd, 1, 0) == 0;
    }

    std::mutex m_mutex;
    std::vector<THelper> m_idle;
};

THelperPool& Pool()
{
    static THelperPool pool;
    return pool;
}

// The processor time a process has spent (all its threads), in whole
// seconds rounded up; its clock is read in one call.
long long CpuSecondsOf(pid_t pid)
{
    clockid_t clock{};
    timespec ts{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &ts) != 0)
        return -1;
    return (long long)ts.tv_sec + (ts.tv_nsec > 0 ? 1 : 0);
}

// The address space a process holds, in bytes.
long long AddressBytesOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE* f = std::fopen(path, "re");
    if (!f)
        return -1;
    unsigned long long pages = 0;
    const bool ok = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    return ok ? (long long)(pages * uint64_t(::sysconf(_SC_PAGESIZE))) : -1;
}

// Sets one soft limit of the helper, under the hard limit it inherited.
void SetSoftLimit(pid_t pid, __rlimit_resource_t resource, uint64_t value)
{
    rlimit own{};
    if (::getrlimit(resource, &own) != 0)
        return;
    rlimit r{};
    r.rlim_max = own.rlim_max;
    r.rlim_cur = value == 0 ? own.rlim_max : rlim_t(std::min<uint64_t>(value, own.rlim_max));
    ::prlimit(pid, static_cast<__rlimit_resource>(resource), &r, nullptr);
}

// The limits of the next request, counted from what the helper holds and
// has spent now. The address space is counted again only when the budget
// changes: between requests an idle helper gives back what it took
// (addressBudget holds the budget last set).
void ApplyLimits(pid_t pid, const THelperLimits& limits, uint64_t& addressBudget)
{
    const long long cpu = limits.CpuSeconds > 0 ? CpuSecondsOf(pid) : 0;
    SetSoftLimit(pid, RLIMIT_CPU, limits.CpuSeconds > 0 && cpu >= 0 ? uint64_t(cpu) + limits.CpuSeconds : 0);
    // The sanitizers reserve terabytes of address space for their shadow:
    // no address limit there.
    if (!kSanitized && limits.AddressBytes != addressBudget) {
        const long long held = limits.AddressBytes > 0 ? AddressBytesOf(pid) : 0;
        SetSoftLimit(pid, RLIMIT_AS, limits.AddressBytes > 0 && held >= 0 ? uint64_t(held) + limits.AddressBytes : 0);
        addressBudget = limits.AddressBytes;
    }
}

// The helper's environment: the program's, the RAW library's threads told
// to wait passively, and in the sanitizer build the exit status that tells a
// sanitizer's report from a damaged file's end.
std::vector<std::string> HelperEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        if (kSanitized && (entry.rfind("ASAN_OPTIONS=", 0) == 0 || entry.rfind("UBSAN_OPTIONS=", 0) == 0 ||
                           entry.rfind("LSAN_OPTIONS=", 0) == 0))
            continue;
        env.push_back(entry);
    }
    // The RAW library's worker threads wait for each other without spinning:
    // on a busy machine spinning threads wait for cores the others hold (a
    // small development took seconds), and every spin counts against the
    // request's processor time.
    if (!std::getenv("OMP_WAIT_POLICY"))
        env.push_back("OMP_WAIT_POLICY=PASSIVE");
    if (kSanitized) {
        const std::string code = ":exitcode=" + std::to_string(kExitSanitizerReport);
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            const char* value = std::getenv(name);
            env.push_back(std::string(name) + "=" + (value ? value : "") + code);
        }
    }
    return env;
}

// The names of the confinement's layers in the run log.
QString LayerNames(uint32_t layers)
{
    QStringList names;
    if (layers & confineNoNewPrivileges)
        names << QStringLiteral("no new privileges");
    if (layers & confineFileSystem)
        names << QStringLiteral("Landlock (no file system)");
    if (layers & confineEmptyRoot)
        names << QStringLiteral("an empty root (namespaces of its own)");
    if (layers & confineSystemCalls)
        names << QStringLiteral("seccomp (system call filter)");
    return names.join(QStringLiteral(", "));
}

// The first helper's report of its confinement, read once in a run: the
// layers its build puts on that the kernel refused are named in the run log.
// The report comes before the helper reads its first request, a few
// milliseconds after its start; a helper that never sends one (not ours, or
// one that failed at its start) is waited for no longer than this.
constexpr int kReportWaitMs = 2000;
std::atomic<bool> g_confinementRead{false};

void ReadConfinementReport(int pipe, const QString& program)
{
    TConfinement report;
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReportWaitMs);
    while (got < sizeof report) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{pipe, POLLIN, 0};
        if (left <= 0 || ::poll(&pfd, 1, int(left)) == 0)
            break;
        const ssize_t n = ::read(pipe, reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    if (got != sizeof report) {
        qWarning().noquote() << "The helper" << program << "did not report its confinement";
        return;
    }
    const uint32_t missing = report.wanted & ~report.held;
    if (missing != 0)
        qWarning().noquote() << "The helper runs without" << LayerNames(missing)
                             << "(the kernel refused it); it keeps" << LayerNames(report.held & report.wanted);
}

}  // namespace

int OpenFileForHelper(const QString& path)
{
    // Not blocked by a FIFO in a regular file's place; closed in every
    // program this one starts but the helper it is handed to.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int SpawnHelperProcess(const QString& programPath, pid_t& pid, int& fd)
{
    const QByteArray program = QFile::encodeName(programPath);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        return errno;
    // The confinement's report, read from the first helper of a run.
    int report[2] = {-1, -1};
    const bool readReport = !g_confinementRead.exchange(true);
    if (readReport && ::pipe2(report, O_CLOEXEC) != 0)
        report[0] = report[1] = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's end as descriptor 3, the report's as 4; its standard
    // streams lead nowhere, so whatever a library prints while it fails
    // stays out of sight. The sanitizer build keeps its standard error: a
    // sanitizer's report there is read with the test that started the
    // helper. The helper closes every other descriptor it finds.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
    if (report[1] >= 0)
        posix_spawn_file_actions_adddup2(&actions, report[1], kConfinementReport);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!kSanitized)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(rawwire::kDecoderArgument),
                          nullptr};
    std::vector<std::string> env = HelperEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid = -1;
    const int rc = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (report[1] >= 0)
        ::close(report[1]);
    if (rc == 0 && report[0] >= 0)
        ReadConfinementReport(report[0], programPath);
    else if (readReport)
        g_confinementRead = false;
    if (report[0] >= 0)
        ::close(report[0]);
    if (rc != 0) {
        ::close(sv[0]);
        return rc;
    }
    fd = sv[0];
    return 0;
}

void TRawDecoderProcess::SetProgram(const QString& path)
{
    const std::lock_guard<std::mutex> lock(g_programMutex);
    ProgramOverride() = path;
}

QString TRawDecoderProcess::Program()
{
    {
        const std::lock_guard<std::mutex> lock(g_programMutex);
        if (!ProgramOverride().isEmpty())
            return ProgramOverride();
    }
    // Only the one beside the program: a copied or installed program whose
    // helper is missing says so rather than run another build's helper,
    // confined otherwise.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kDecoderProgramName);
}

void TRawDecoderProcess::SetTimeLimit(int milliseconds) { g_timeLimitMs = std::max(0, milliseconds); }

int TRawDecoderProcess::TimeBudgetMs(const THelperLimits& limits)
{
    if (const int set = g_timeLimitMs.load(); set > 0)
        return set;
    // All its threads together spend the processor time: on a machine busy
    // with other work the clock runs faster than that, but not twice.
    return int(std::min<uint64_t>(INT32_MAX, std::max<uint64_t>(kDefaultBudgetMs, uint64_t(limits.CpuSeconds) * 2000)));
}

bool SendToHelper(int fd, const void* data, size_t size, const std::function<bool()>& keepOn)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (!keepOn())
            return false;
        pollfd pfd{fd, POLLOUT, 0};
        ::poll(&pfd, 1, kWaitSliceMs);
    }
    return true;
}

bool SendFrameToHelper(int fd, uint32_t kind, int file, const void* payload, uint64_t size,
                       const std::function<bool()>& keepOn)
{
    // Without a file the header goes as plain bytes, the message unsent.
    TFileFrame frame(kind, file, size);
    size_t headerSent = 0;
    if (file >= 0) {
        // A command goes to an idle channel, which has the room for the
        // message that carries the descriptor.
        ssize_t n;
        for (;;) {
            n = ::sendmsg(fd, &frame.msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && keepOn()) {
                pollfd pfd{fd, POLLOUT, 0};
                ::poll(&pfd, 1, kWaitSliceMs);
                continue;
            }
            break;
        }
        if (n <= 0)
            return false;
        headerSent = size_t(n);
    }
    return SendToHelper(fd, frame.HeaderLeft(headerSent), frame.HeaderLeftSize(headerSent), keepOn) &&
           (size == 0 || SendToHelper(fd, payload, size_t(size), keepOn));
}

THelperCancelScope::THelperCancelScope(const std::atomic<bool>* cancel) : m_previous(t_cancel) { t_cancel = cancel; }

THelperCancelScope::~THelperCancelScope() { t_cancel = m_previous; }

void AbandonHelperWaits() { ++g_waitEpoch; }

uint64_t HelperWaitStart() { return g_waitEpoch.load(); }

bool HelperWaitCalledOff(uint64_t since)
{
    const std::atomic<bool>* cancel = t_cancel;
    return (cancel && cancel->load()) || g_waitEpoch.load() != since;
}

void TRawDecoderProcess::SetLimitsForTests(const THelperLimits* limits)
{
    const std::lock_guard<std::mutex> lock(g_testLimitsMutex);
    g_testLimitsSet = limits != nullptr;
    if (limits)
        g_testLimits = *limits;
}

void TRawDecoderProcess::ReadNextConfinementReport() { g_confinementRead = false; }

int TRawDecoderProcess::HelpersStarted() { return g_started.load(); }

void TRawDecoderProcess::EndIdleHelpers() { Pool().EndAll(); }

bool TRawDecoderProcess::CanStart()
{
    try {
        TRawDecoderProcess probe;
        probe.Attach();
        probe.Close();
        return true;
    } catch (const ERawDecoding&) {
        return false;
    }
}

QString HelperEndedText() { return MSG_HELPER_ENDED; }

QString HelperMissingText() { return MSG_HELPER_MISSING; }

bool IsHelperFailure(const QString& reason)
{
    return reason.contains(HelperEndedText()) || reason.contains(HelperMissingText()) ||
           reason.contains(QStringLiteral("Не удалось запустить декодер RAW."));
}

bool HelperStartFailed() { return g_startFailed.load(); }

void AskHelperTwice(const std::function<void()>& request, bool afterKill)
{
    try {
        request();
        return;
    } catch (const ERawDecoding& e) {
        if (e.Kind != ERawDecoding::HelperCrashed && !(afterKill && e.Kind == ERawDecoding::HelperKilled))
            throw;
    }
    // Once more on a fresh helper: a file that ends a helper again broke it.
    try {
        request();
    } catch (const ERawDecoding& e) {
        if (e.Kind == ERawDecoding::HelperCrashed)
            Raise(ERawDecoding::Damaged, DamagedText());
        throw;
    }
}

int TRawDecoderProcess::SanitizerReports() { return g_sanitizerReports.load(); }

TRawDecoderProcess::~TRawDecoderProcess() { Close(); }

void TRawDecoderProcess::Close()
{
    if (m_parked) {
        m_parked = false;
        int status = 0;
        if (!THelperReaper::Get().Unpark(m_pid, status)) {
            // Ended between commands, and reaped.
            ::close(m_fd);
            m_fd = -1;
            m_pid = -1;
        }
    }
    if (m_pid > 0 && m_fd >= 0 && m_clean) {
        // Answered in full: the helper serves the next request.
        if (!m_holdsFile || SendFrame(m_fd, cmdRelease)) {
            Pool().Give({m_pid, m_fd, m_program, m_addressBudget});
            m_pid = -1;
            m_fd = -1;
        }
    }
    if (m_fd >= 0 || m_pid > 0)
        EndHelper(m_pid, m_fd, false);
    m_fd = -1;
    m_pid = -1;
    m_clean = false;
    m_holdsFile = false;
}

// Parks the helper once a command was answered in full, however the call
// that sent it ends.
struct TParkAfter {
    TRawDecoderProcess& process;
    ~TParkAfter() { process.Park(); }
};

void TRawDecoderProcess::Park()
{
    if (m_parked || m_pid <= 0 || m_fd < 0 || !m_clean)
        return;
    try {
        THelperReaper::Get().Park(m_pid, m_fd);
        m_parked = true;
    } catch (...) {
        // Unwatched, it is reaped when it is next asked or let go.
    }
}

void TRawDecoderProcess::Unpark()
{
    if (!m_parked)
        return;
    m_parked = false;
    int status = 0;
    if (THelperReaper::Get().Unpark(m_pid, status))
        return;
    ::close(m_fd);
    m_fd = -1;
    m_pid = -1;
    m_clean = false;
    m_holdsFile = false;
    Ended(status, "between commands");
}

void TRawDecoderProcess::Attach()
{
    if (m_pid > 0)
        return;
    const QString program = Program();
    THelperPool::THelper h;
    if (Pool().Take(program, h)) {
        m_pid = h.pid;
        m_fd = h.fd;
        m_program = program;
        m_addressBudget = h.addressBudget;
        m_clean = true;
        m_holdsFile = false;
        m_lastStage = 0;
        return;
    }
    Start();
}

void TRawDecoderProcess::Start()
{
    Close();
    m_program = Program();
    pid_t pid = -1;
    int fd = -1;
    const int rc = SpawnHelperProcess(m_program, pid, fd);
    if (rc != 0) {
        g_startFailed = true;
        qWarning().noquote() << "The RAW decoder" << m_program << "could not be started:" << strerror(rc);
        Raise(ERawDecoding::NoDecoder, QStringLiteral("Не удалось запустить декодер RAW."));
    }
    g_startFailed = false;
    ++g_started;
    m_addressBudget = 0;
    m_pid = pid;
    m_fd = fd;
    m_lastStage = 0;
    m_clean = true;
    m_holdsFile = false;
}

void TRawDecoderProcess::Died(const char* during, bool ours)
{
    int status = 0;
    if (m_pid > 0) {
        if (ours) {
            ::kill(m_pid, SIGKILL);
        } else {
            // Its channel closed as it ended: its status tells how, and
            // follows at once (one still running is out of step and ended).
            for (int i = 0; i < 200; ++i) {
                const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
                if (r == m_pid || (r < 0 && errno != EINTR)) {
                    ::close(m_fd);
                    m_fd = -1;
                    m_pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (m_pid > 0)
                ours = true;
        }
        if (m_pid > 0)
            status = EndHelper(m_pid, m_fd, false);
        m_pid = -1;
        m_fd = -1;
    }
    Close();
    if (ours) {
        qWarning().noquote() << "The helper was ended" << during << m_file;
        Raise(ERawDecoding::Damaged, DamagedText());
    }
    Ended(status, during);
}

void TRawDecoderProcess::Ended(int status, const char* during)
{
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if ((WIFEXITED(status) && WEXITSTATUS(status) == kExitCpuLimit) || signal == SIGXCPU) {
        qWarning().noquote() << "The helper ran past its processor time limit" << during << m_file;
        Raise(ERawDecoding::Damaged, DamagedText());
    }
    if (signal)
        qWarning().noquote() << "The helper ended by signal" << signal << during << m_file;
    else
        qWarning().noquote() << "The helper ended with status" << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                             << during << m_file;
    // Signals no file makes the helper raise: someone else ended it (a user,
    // the system short of memory), and the file is not to blame.
    const bool fromOutside =
        signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP || signal == SIGQUIT;
    Raise(fromOutside ? ERawDecoding::HelperKilled : ERawDecoding::HelperCrashed, HelperEndedText());
}

void TRawDecoderProcess::Send(uint32_t command, const void* payload, uint64_t size, int file)
{
    Unpark();
    if (m_fd < 0)
        Raise(ERawDecoding::Damaged, DamagedText());
    {
        const std::lock_guard<std::mutex> lock(g_testLimitsMutex);
        m_applied = g_testLimitsSet ? g_testLimits : m_limits;
    }
    ApplyLimits(m_pid, m_applied, m_addressBudget);
    // The request's one budget starts now, whatever the helper answers
    // meanwhile.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeBudgetMs(m_applied));
    m_waitStart = HelperWaitStart();
    m_clean = false;
    // A helper that does not take its command is held to the budget too.
    bool overdue = false;
    const bool sent = SendFrameToHelper(m_fd, command, file, payload, size, [&] {
        overdue = HelperWaitCalledOff(m_waitStart) || std::chrono::steady_clock::now() >= m_deadline;
        return !overdue;
    });
    if (overdue)
        CheckWait();
    if (!sent)
        Died("while taking a command");
}

void TRawDecoderProcess::CheckWait()
{
    if (HelperWaitCalledOff(m_waitStart)) {
        // Ended at once: a request nobody waits for keeps no core busy.
        qWarning().noquote() << "The wait for the helper was called off on" << m_file;
        Close();
        Raise(ERawDecoding::Stopped, QStringLiteral("Обработка RAW прервана."));
    }
    if (std::chrono::steady_clock::now() >= m_deadline) {
        qWarning().noquote() << "The helper ran past its time budget on" << m_file;
        Died("past its time limit on", true);
    }
}

void TRawDecoderProcess::Receive(void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(m_fd, p, size, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            // A steady stream counts against the budget as silence does.
            if (size > 0 && std::chrono::steady_clock::now() >= m_deadline)
                CheckWait();
            continue;
        }
        if (n == 0)
            Died("while answering");
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            Died("while answering");
        CheckWait();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              m_deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd pfd{m_fd, POLLIN, 0};
        ::poll(&pfd, 1, int(std::clamp<long long>(left, 1, kWaitSliceMs)));
    }
}

THeader TRawDecoderProcess::Next(const TProgress* progress)
{
    for (;;) {
        if (progress && *progress) {
            // Wait in short slices: the handler keeps the window alive and
            // may stop the decoder.
            for (;;) {
                pollfd pfd{m_fd, POLLIN, 0};
                const int r = ::poll(&pfd, 1, kTickMs);
                if (r > 0)
                    break;
                if (r < 0 && errno != EINTR)
                    Died("while developing");
                if (!(*progress)(m_lastStage)) {
                    // Ended at once: a development nobody waits for keeps
                    // no core busy.
                    Close();
                    Raise(ERawDecoding::Stopped, QStringLiteral("Обработка RAW прервана."));
                }
                CheckWait();
            }
        }
        THeader h;
        Receive(&h, sizeof h);
        if (h.kind != okProgress) {
            const uint64_t bound = m_applied.AnswerBytes;
            if (bound > 0 && h.size > bound) {
                qWarning().noquote() << "The helper's answer of" << h.size << "bytes is past its bound on" << m_file;
                Died("past its output limit", true);
            }
            return h;
        }
        uint32_t stage = 0;
        if (h.size != sizeof stage)
            Died("out of step", true);
        Receive(&stage, sizeof stage);
        m_lastStage = stage;
        if (progress && *progress && !(*progress)(stage)) {
            Close();
            Raise(ERawDecoding::Stopped, QStringLiteral("Обработка RAW прервана."));
        }
    }
}

void TRawDecoderProcess::Failed(const THeader& h)
{
    TFailure f;
    if (h.size != sizeof f)
        Died("out of step", true);
    Receive(&f, sizeof f);
    // The answer is whole: the helper may serve the next request.
    m_clean = true;
    qWarning().noquote() << "The helper refused" << m_file << "cause" << f.cause << "code" << f.code;
    switch (f.cause) {
    case failNotRegularFile: Raise(ERawDecoding::NotAFile, QStringLiteral("Это не обычный файл."));
    case failOutOfMemory: Raise(ERawDecoding::OutOfMemory, QStringLiteral("Недостаточно памяти для изображения"));
    case failUnsupported:
        Raise(ERawDecoding::Unsupported, QStringLiteral("Файл повреждён или не является снимком RAW."));
    default: Raise(ERawDecoding::Damaged, DamagedText());
    }
}

THelperLimits RawOpenLimits(uint64_t fileBytes)
{
    // Opening reads the header and at most the embedded preview.
    THelperLimits open;
    open.AddressBytes = kOpenAddressBytes + 2 * fileBytes;
    open.CpuSeconds = kOpenCpuSeconds;
    // The preview: a JPEG, or a bitmap a few times the file's bytes at most.
    open.AnswerBytes = sizeof(TPictureHeader) + std::max<uint64_t>(kMaxJpegBytes, 48 * fileBytes);
    return open;
}

THelperLimits RawDevelopLimits(const TOpened& opened, uint64_t fileBytes)
{
    // By the pixels the file declares (the helper has refused a file that
    // declares more than its bytes can hold).
    const uint64_t pixels = uint64_t(std::max(0, opened.rawWidth)) * uint64_t(std::max(0, opened.rawHeight));
    THelperLimits develop;
    develop.AddressBytes = kDevelopAddressBytes + pixels * kDevelopBytesPerPixel;
    develop.CpuSeconds = kDevelopCpuSeconds + unsigned(pixels / 1000000) * kDevelopCpuSecondsPerMegapixel;
    // The developed picture: 3 bytes a pixel, of at most twice the declared
    // pixels (some sensors' layouts are turned half a right angle).
    const uint64_t shown = uint64_t(std::max(0, opened.data.width)) * uint64_t(std::max(0, opened.data.height));
    develop.AnswerBytes =
        std::max(RawOpenLimits(fileBytes).AnswerBytes, sizeof(TPictureHeader) + 6 * std::max(pixels, shown));
    return develop;
}

void TRawDecoderProcess::Open(const QString& path, TOpened& out)
{
    const TParkAfter parkAfter{*this};
    m_file = path;
    const QFileInfo info(path);
    if (!info.isFile())
        Raise(ERawDecoding::NotAFile, QStringLiteral("Это не обычный файл."));
    // The helper opens no file: it is handed this one.
    const int file = OpenFileForHelper(path);
    if (file < 0) {
        // As when the helper could not read it.
        qWarning().noquote() << "The camera file" << path << "could not be opened:" << strerror(errno);
        Raise(ERawDecoding::Damaged, DamagedText());
    }
    const struct TClosing {
        int fd;
        ~TClosing() { ::close(fd); }
    } closing{file};
    struct stat st {};
    const uint64_t fileBytes = ::fstat(file, &st) == 0 ? uint64_t(std::max<off_t>(0, st.st_size)) : 0;
    // A helper of the pool, with no file of an earlier request open.
    if (m_holdsFile)
        Close();
    Attach();
    const THelperLimits open = RawOpenLimits(fileBytes);
    m_limits = open;
    m_holdsFile = true;
    Send(cmdOpen, nullptr, 0, file);
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okOpened || h.size != sizeof out)
        Died("out of step", true);
    Receive(&out, sizeof out);
    m_clean = true;
    out.make[sizeof out.make - 1] = out.model[sizeof out.model - 1] = '\0';
    QString error;
    if (!CheckImageSize(out.rawWidth, out.rawHeight, &error) || !CheckImageSize(out.data.width, out.data.height, &error))
        Raise(ERawDecoding::TooLarge, error);
    if (!CheckImageMemory(out.rawWidth, out.rawHeight, &error))
        Raise(ERawDecoding::OutOfMemory, error);
    const THelperLimits develop = RawDevelopLimits(out, fileBytes);
    m_limits = develop;
}

void TRawDecoderProcess::Unpack()
{
    const TParkAfter parkAfter{*this};
    Send(cmdUnpack);
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okDone || h.size != 0)
        Died("out of step", true);
    m_clean = true;
}

void TRawDecoderProcess::ReadRows(const THeader& h, const TRowsFor& rows)
{
    TPictureHeader ph;
    if (h.size < sizeof ph)
        Died("out of step", true);
    Receive(&ph, sizeof ph);
    QString error;
    if (ph.width <= 0 || ph.height <= 0 || !CheckImageSize(ph.width, ph.height, &error)) {
        // A size past the caps is no picture of this file's; the stream
        // past it is not read.
        Close();
        Raise(ERawDecoding::TooLarge, error.isEmpty() ? DamagedText() : error);
    }
    const size_t row = size_t(ph.width) * 3;
    if (h.size != sizeof ph + uint64_t(row) * uint64_t(ph.height))
        Died("out of step", true);
    size_t stride = 0;
    uint8_t* base = rows(ph.width, ph.height, stride);
    // Straight into the caller's rows: no picture-sized buffer between.
    for (int y = 0; y < ph.height; ++y)
        Receive(base + size_t(y) * stride, row);
    m_clean = true;
}

TRawDecoderProcess::TThumbnail TRawDecoderProcess::Thumbnail(QByteArray& jpeg, const TRowsFor& rows)
{
    const TParkAfter parkAfter{*this};
    Send(cmdThumbnail);
    const THeader h = Next();
    switch (h.kind) {
    case okNone:
        m_clean = true;
        return TThumbnail::None;
    case okJpeg:
        if (h.size == 0 || h.size > kMaxJpegBytes)
            Died("out of step", true);
        jpeg.resize(qsizetype(h.size));
        Receive(jpeg.data(), size_t(h.size));
        m_clean = true;
        return TThumbnail::Jpeg;
    case okBitmap:
        ReadRows(h, rows);
        return TThumbnail::Bitmap;
    case answerFailed:
        Failed(h);
    default:
        Died("out of step", true);
    }
}

void TRawDecoderProcess::Process(const TRawOutputParams& params, const TProgress& progress)
{
    const TParkAfter parkAfter{*this};
    Send(cmdProcess, &params, sizeof params);
    const THeader h = Next(&progress);
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okDone || h.size != 0)
        Died("out of step", true);
    m_clean = true;
}

void TRawDecoderProcess::Image(const TRowsFor& rows)
{
    const TParkAfter parkAfter{*this};
    Send(cmdImage);
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != okPicture)
        Died("out of step", true);
    ReadRows(h, rows);
}

std::string TRawDecoderProcess::Call(uint32_t command, const std::string& payload, const THelperLimits& limits,
                                     const QString& about, int file)
{
    const TParkAfter parkAfter{*this};
    m_file = about;
    if (m_holdsFile)
        Close();
    Attach();
    m_limits = limits;
    Send(command, payload.data(), payload.size(), file);
    const THeader h = Next();
    if (h.kind == answerFailed)
        Failed(h);
    if (h.kind != metawire::okRecord)
        Died("out of step", true);
    std::string answer;
    try {
        answer.resize(size_t(h.size));
    } catch (const std::bad_alloc&) {
        Close();
        Raise(ERawDecoding::OutOfMemory, QStringLiteral("Недостаточно памяти"));
    }
    Receive(answer.data(), answer.size());
    m_clean = true;
    return answer;
}

bool CallMetadataHelper(uint32_t command, const std::string& payload, std::string& answer, const QString& about,
                        uint64_t fileBytes, QString* reason, int file)
{
    // The library holds the bytes a few times over while it rewrites them;
    // its work grows with them.
    const uint64_t bytes = uint64_t(payload.size()) + fileBytes;
    THelperLimits limits;
    // In steps of 64 MB: the same budget for most requests, which spares
    // counting the helper's address space again (ApplyLimits).
    limits.AddressBytes = (256 * kMiB + 4 * bytes + 64 * kMiB - 1) / (64 * kMiB) * (64 * kMiB);
    limits.CpuSeconds = unsigned(10 + bytes / (16 * kMiB));
    limits.AnswerBytes = 16 * kMiB + 2 * bytes;
    try {
        // The helper reads the handed file by offset, so a second helper
        // asked after the first ended reads it whole again.
        AskHelperTwice([&] {
            TRawDecoderProcess helper;
            answer = helper.Call(command, payload, limits, about, file);
        });
        return true;
    } catch (const ERawDecoding& e) {
        answer.clear();
        if (reason)
            *reason = e.Kind == ERawDecoding::Stopped
                          ? QStringLiteral("Чтение сведений о снимке остановлено.")
                      : e.Kind == ERawDecoding::Damaged
                          ? QStringLiteral("Файл повреждён: сведения о снимке прочитать не удалось.")
                          : e.Kind == ERawDecoding::NoDecoder ? HelperMissingText() : e.Message;
        return false;
    }
}
