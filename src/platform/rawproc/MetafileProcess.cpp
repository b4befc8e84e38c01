#include "platform/rawproc/MetafileProcess.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rawproc/RawProcess.h"

namespace {

using namespace metafilewire;

std::mutex g_settingsMutex;
TMetafileProcess::TWaitHandler& WaitHandler()
{
    static TMetafileProcess::TWaitHandler handler;
    return handler;
}
TMetafileLimits& LimitsSetting()
{
    static TMetafileLimits limits;
    return limits;
}

constexpr int kSliceMs = 50;
std::atomic<int> g_budgetMs{0};

#ifdef QV_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Sets one limit of the process as soft and hard limit, under the hard
// limit this program has.
void SetHardLimit(pid_t pid, __rlimit_resource resource, uint64_t soft, uint64_t hard)
{
    rlimit own{};
    if (::getrlimit(resource, &own) != 0)
        return;
    const rlimit r{rlim_t(std::min<uint64_t>(soft, own.rlim_max)), rlim_t(std::min<uint64_t>(hard, own.rlim_max))};
    ::prlimit(pid, resource, &r, nullptr);
}

// The address space a process holds, in bytes (0 when unknown).
uint64_t AddressBytesOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    FILE* f = std::fopen(path, "re");
    if (!f)
        return 0;
    unsigned long long pages = 0;
    const bool ok = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    return ok ? pages * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// Puts the request's limits on the process started for it, before it is
// sent the file: the address space it may add to what it holds now, and
// the processor time. It serves that one request, so they are hard limits:
// a file that took the process over cannot lift them (nor can the process,
// whose filter refuses it). Past the processor time the kernel sends
// SIGXCPU, which ends the process; a second later SIGKILL, which nothing
// stops. The sanitizers reserve terabytes of address space for their
// shadow memory: their build bounds no address space.
void LimitProcess(pid_t pid, const TMetafileLimits& limits)
{
    if (limits.cpuSeconds > 0)
        SetHardLimit(pid, RLIMIT_CPU, uint64_t(limits.cpuSeconds) + 1, uint64_t(limits.cpuSeconds) + 2);
    if (!kSanitized && limits.addressSpaceBytes > 0) {
        const uint64_t bound = AddressBytesOf(pid) + limits.addressSpaceBytes;
        SetHardLimit(pid, RLIMIT_AS, bound, bound);
    }
}

long long NowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

}  // namespace

void TMetafileProcess::SetWaitHandler(TWaitHandler handler)
{
    const std::lock_guard lock(g_settingsMutex);
    WaitHandler() = std::move(handler);
}

namespace {
// The read under way on this thread: when it began, and whether the
// handler was asked.
thread_local bool t_reading = false;
thread_local bool t_ticked = false;
thread_local long long t_readStartMs = 0;
}  // namespace

TMetafileProcess::TWaitScope::TWaitScope()
{
    if (t_reading)
        return;
    m_outer = t_reading = true;
    t_ticked = false;
    t_readStartMs = NowMs();
}

TMetafileProcess::TWaitScope::~TWaitScope()
{
    if (!m_outer)
        return;
    t_reading = false;
    if (!t_ticked)
        return;
    TWaitHandler handler;
    {
        const std::lock_guard lock(g_settingsMutex);
        handler = WaitHandler();
    }
    if (handler.End)
        handler.End();
}

bool TMetafileProcess::KeepWaiting()
{
    // The thread's cancel flag (THelperCancelScope) stops the program's own
    // work on a drawing too.
    if (HelperWaitCalledOff(HelperWaitStart()))
        return false;
    TWaitHandler handler;
    {
        const std::lock_guard lock(g_settingsMutex);
        handler = WaitHandler();
    }
    if (!handler.Tick)
        return true;
    // Outside a read's scope the wait counts from now.
    const TWaitScope scope;
    t_ticked = true;
    return handler.Tick(int(std::min<long long>(NowMs() - t_readStartMs, INT32_MAX)));
}

void TMetafileProcess::SetLimits(const TMetafileLimits& limits)
{
    const std::lock_guard lock(g_settingsMutex);
    LimitsSetting() = limits;
}

TMetafileLimits TMetafileProcess::Limits()
{
    const std::lock_guard lock(g_settingsMutex);
    return LimitsSetting();
}

void TMetafileProcess::SetTimeBudget(int milliseconds) { g_budgetMs = std::max(0, milliseconds); }

int TMetafileProcess::TimeBudgetMs(const TMetafileLimits& limits)
{
    if (const int set = g_budgetMs.load(); set > 0)
        return set;
    // The process's threads spend its processor time; on a busy machine the
    // clock runs faster than that, but not twice.
    return int(std::clamp<uint64_t>(uint64_t(limits.cpuSeconds) * 2000, 10000, INT32_MAX));
}

TMetafileProcess::~TMetafileProcess() { Close(); }

void TMetafileProcess::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_pid > 0) {
        // Nothing the process holds is worth waiting for.
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
}

bool TMetafileProcess::Start()
{
    Close();
    const QString program = TRawDecoderProcess::Program();
    const int rc = SpawnHelperProcess(program, m_pid, m_fd);
    if (rc != 0) {
        m_pid = -1;
        m_fd = -1;
        qWarning().noquote() << "The decoder process" << program << "could not be started:" << strerror(rc);
        return false;
    }
    return true;
}

bool TMetafileProcess::Send(uint32_t command, const TMetafileRequest& request, const QByteArray& file)
{
    rawwire::THeader h;
    h.kind = command;
    h.size = sizeof request + uint64_t(file.size());
    // A process that does not read is held to the read's budget too.
    const auto keepOn = [this] { return NowMs() < m_deadlineMs && !HelperWaitCalledOff(m_waitStart); };
    return SendToHelper(m_fd, &h, sizeof h, keepOn) && SendToHelper(m_fd, &request, sizeof request, keepOn) &&
           SendToHelper(m_fd, file.constData(), size_t(file.size()), keepOn);
}

// Waits a slice for the process to say something; the wait handler, the
// thread's cancel flag or the program's end may stop it meanwhile. The read's
// budget bounds it on the clock, however the process answers.
bool TMetafileProcess::Wait(int& why)
{
    if (NowMs() >= m_deadlineMs) {
        qWarning() << "The decoder process ran past its time budget on a metafile";
        why = Died;
        return false;
    }
    pollfd pfd{m_fd, POLLIN, 0};
    const int r = ::poll(&pfd, 1, int(std::clamp<long long>(m_deadlineMs - NowMs(), 1, kSliceMs)));
    if (r < 0 && errno != EINTR) {
        why = Died;
        return false;
    }
    if (HelperWaitCalledOff(m_waitStart) || !KeepWaiting()) {
        why = Stopped;
        return false;
    }
    return true;
}

bool TMetafileProcess::Receive(void* data, size_t size, int& why)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(m_fd, p, size, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            // A steady stream counts against the budget as silence does.
            if (size > 0 && NowMs() >= m_deadlineMs && !Wait(why))
                return false;
            continue;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            why = Died;
            return false;
        }
        if (errno != EINTR && !Wait(why))
            return false;
    }
    return true;
}

bool TMetafileProcess::Next(rawwire::THeader& header, int& why) { return Receive(&header, sizeof header, why); }

int TMetafileProcess::Render(uint32_t command, const QByteArray& file, const TMetafileRequest& request,
                             const TSizeOk& sizeOk, TMetafileAnswer& answer)
{
    answer = TMetafileAnswer{};
    TMetafilePicture& picture = answer.picture;
    TMetafileRefusal& refusal = answer.refusal;
    const auto ended = [&](int why) {
        Close();
        answer.image = QImage();
        answer.texts.clear();
        answer.svg.clear();
        answer.clips.clear();
        if (why == Died)
            qWarning() << "The decoder process ended or answered out of bounds while reading a metafile";
        refusal.cause = why;
        return why;
    };
    m_deadlineMs = NowMs() + TimeBudgetMs(request.limits);
    m_waitStart = HelperWaitStart();
    if (!Start())
        return ended(HelperWaitCalledOff(m_waitStart) ? int(Stopped) : int(Died));
    LimitProcess(m_pid, request.limits);
    if (!Send(command, request, file))
        return ended(HelperWaitCalledOff(m_waitStart) ? int(Stopped) : int(Died));
    int why = 0;
    rawwire::THeader h;
    // A refusal ends the answer wherever it comes.
    const auto refused = [&]() {
        if (h.size != sizeof refusal || !Receive(&refusal, sizeof refusal, why))
            return ended(why ? why : int(Died));
        Close();
        return refusal.cause > 0 && refusal.cause < Died ? refusal.cause : int(refusedDamaged);
    };
    if (!Next(h, why))
        return ended(why);
    if (h.kind == answerRefused)
        return refused();
    if (h.kind != okMetafileSize || h.size != sizeof picture || !Receive(&picture, sizeof picture, why))
        return ended(why ? why : int(Died));
    if (picture.width <= 0 || picture.height <= 0 || picture.width > request.maxSide ||
        picture.height > request.maxSide || int64_t(picture.width) * picture.height > request.maxPixels ||
        !sizeOk || !sizeOk(picture)) {
        // The process is ended before it draws what will not be taken.
        Close();
        refusal.cause = refusedTooLarge;
        refusal.width = picture.width;
        refusal.height = picture.height;
        return refusedTooLarge;
    }
    if (!Next(h, why))
        return ended(why);
    if (h.kind == answerRefused)
        return refused();
    if (h.kind == okEmfClips) {
        if (h.size == 0 || h.size % sizeof(TEmfClip) != 0 || h.size / sizeof(TEmfClip) > kMaxEmfClips)
            return ended(Died);
        answer.clips.resize(size_t(h.size / sizeof(TEmfClip)));
        if (!Receive(answer.clips.data(), size_t(h.size), why) || !Next(h, why))
            return ended(why);
        if (h.kind != okEmfSvg)
            return ended(Died);
    }
    if (h.kind == okEmfSvg) {
        if (h.size == 0 || h.size > request.maxOutputBytes)
            return ended(Died);
        answer.svg.resize(qsizetype(h.size));
        if (!Receive(answer.svg.data(), size_t(h.size), why))
            return ended(why);
        Close();
        return 0;
    }
    if (h.kind == okWmfTexts) {
        if (h.size == 0 || h.size > kMaxWmfTextBytes)
            return ended(Died);
        answer.texts.resize(qsizetype(h.size));
        if (!Receive(answer.texts.data(), size_t(h.size), why) || !Next(h, why))
            return ended(why);
    }
    if (h.kind != okWmfPicture || h.size != uint64_t(picture.width) * uint64_t(picture.height) * 4)
        return ended(Died);
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    if (image.isNull()) {
        Close();
        refusal.cause = refusedOutOfMemory;
        return refusedOutOfMemory;
    }
    // Straight into the picture's rows: no picture-sized buffer between.
    for (int y = 0; y < picture.height; ++y)
        if (!Receive(image.scanLine(y), size_t(picture.width) * 4, why))
            return ended(why);
    Close();
    answer.image = std::move(image);
    return 0;
}
