#include "shell/errors/OutOfMemory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/parallel/WorkerFailure.h"
#include "shell/Globals.h"
#include "shell/errors/ApplicationErrors.h"

namespace {

std::terminate_handler g_previous = nullptr;
std::atomic<bool> g_ending{false};
std::atomic<bool> g_said{false};

// Address space kept aside from the start and given back on the interface
// thread just before the message that memory ran out, so that it can still
// be laid out and painted.
constexpr size_t kReserveBytes = size_t(8) << 20;
std::atomic<void*> g_reserve{nullptr};

// Made ready at installation for the crash handler, which may not allocate.
char g_crashMessage[512];
size_t g_crashMessageSize = 0;
uint64_t g_addressLimit = 0;  // 0: none
long g_pageSize = 4096;
// A library that meets a failed allocation it does not check (Qt's own
// code does so in places) crashes soon after; within this much of the
// address-space limit a crash counts as memory running out.
constexpr uint64_t kNearlySpentBytes = uint64_t(48) << 20;

// The process's address space in bytes, read with plain system calls.
uint64_t AddressSpaceInUse() noexcept
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    uint64_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + uint64_t(text[i] - '0');
    return pages * uint64_t(g_pageSize);
}

// The message box is shown on a thread whose failed allocation may have
// left a lock held (an exception no code catches ends the run where it was
// thrown, without unwinding), and the display may refuse its window for
// lack of memory: the box may then never come. Unless it is on the screen
// within this time, the run ends anyway, its message on the error stream.
constexpr unsigned kBoxWatchdogSeconds = 30;

extern "C" void OnBoxWatchdog(int)
{
    // The road was not taken in time (the thread it waits for is held): the
    // message goes to the error stream now unless it stands there already.
    if (!g_ending.exchange(true))
        (void)!::write(STDERR_FILENO, g_crashMessage, g_crashMessageSize);
    ::_exit(kOutOfMemoryExitCode);
}

void ArmBoxWatchdog() noexcept
{
    struct sigaction action {};
    action.sa_handler = OnBoxWatchdog;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(kBoxWatchdogSeconds);
}

void GiveBackReserve()
{
    if (void* reserve = g_reserve.exchange(nullptr))
        ::munmap(reserve, kReserveBytes);
}

[[noreturn]] void SayAndEnd()
{
    g_said = true;
    GiveBackReserve();
    ArmBoxWatchdog();
    try {
        // Once the box is on the screen nothing holds this thread and the
        // user sees it: they may read it as long as they like. A box that
        // never shows (its thread held, or the display refusing a window
        // for lack of memory) does not keep the run waiting.
        QTimer shown;
        shown.setInterval(100);
        QObject::connect(&shown, &QTimer::timeout, [&shown] {
            const QWidget* box = QApplication::activeModalWidget();
            if (box && box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed()) {
                ::alarm(0);
                shown.stop();
            }
        });
        shown.start();
        MessageBox(nullptr, OutOfMemoryMessage(), ProgramDisplayName, MB_OK | MB_ICONERROR);
    } catch (...) {
        // Not even the message fits: it stands on the error stream.
    }
    std::_Exit(kOutOfMemoryExitCode);
}

[[noreturn]] void OnTerminate()
{
    if (!IsAllocationFailure(std::current_exception())) {
        if (g_previous)
            g_previous();
        std::abort();
    }
    EndForLackOfMemory();
}

// True when the address space is all but spent under its limit: a probe
// of the size the libraries ask for at once finds no room.
bool AddressSpaceAllButSpent() noexcept
{
    if (g_addressLimit == 0)
        return false;
    if (AddressSpaceInUse() + kNearlySpentBytes >= g_addressLimit)
        return true;
    void* probe = ::mmap(nullptr, kNearlySpentBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return true;
    ::munmap(probe, kNearlySpentBytes);
    return false;
}

QtMessageHandler g_previousMessages = nullptr;
std::atomic<bool> g_threadRefused{false};

// A thread of Qt's (a pool's, the display's reader) that the system would
// not start: Qt only warns, and the work given to it never runs; a caller
// waiting for that work waits for ever. Like a std::thread refused, that is
// memory running out. The road is taken from the event loop, once the
// caller of QThread::start has let go of the locks it holds now; should the
// interface thread never get there (it waits for the lost work), the
// watchdog ends the run.
void TakeRoadForRefusedThread()
{
    if (g_ending.load() || g_threadRefused.exchange(true))
        return;
    ArmBoxWatchdog();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        EndForLackOfMemory();
    try {
        QMetaObject::invokeMethod(app, [] { EndForLackOfMemory(); }, Qt::QueuedConnection);
    } catch (...) {
        EndForLackOfMemory();
    }
}

// Qt ends the run itself (qFatal, an abort) where it cannot go on, among
// other places when its display connection cannot be made: with the
// address space all but spent that is memory running out, and the run ends
// by its road.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg && AddressSpaceAllButSpent()) {
        if (!g_ending.exchange(true)) {
            const QByteArray said = text.toLocal8Bit() + '\n';
            (void)!::write(STDERR_FILENO, said.constData(), size_t(said.size()));
            (void)!::write(STDERR_FILENO, g_crashMessage, g_crashMessageSize);
        }
        ::_exit(kOutOfMemoryExitCode);
    }
    if (g_previousMessages)
        g_previousMessages(type, context, text);
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QThread::start: Thread creation error")))
        TakeRoadForRefusedThread();
}

// What escapes a thread the program started (WorkerFailure.h).
void OnWorkerFailure(std::exception_ptr failure)
{
    if (IsAllocationFailure(failure))
        EndForLackOfMemory();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        std::fprintf(stderr, "An error escaped a worker thread\n");
        return;
    }
    // Reported where an error that reached the event loop is.
    QMetaObject::invokeMethod(
        app,
        [failure] {
            try {
                std::rethrow_exception(failure);
            } catch (...) {
                ReportCurrentException();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

bool IsAllocationFailure(std::exception_ptr failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error& e) {
        return e.code() == std::errc::resource_unavailable_try_again;
    } catch (...) {
        return false;
    }
}

void EndForLackOfMemory()
{
    // Memory ran out on several threads at once: the first says so and ends
    // the run, the others wait for it rather than abort meanwhile.
    if (g_ending.exchange(true)) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            if (!g_said)
                SayAndEnd();  // the thread that came first waits for this one
            // Memory ran out again under the box this very thread shows (a
            // key pressed in it, a repaint): nothing else would end the run,
            // and the message is already said.
            std::_Exit(kOutOfMemoryExitCode);
        }
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // Written from the text made ready at installation: there may be no
    // memory to make it now.
    (void)!::write(STDERR_FILENO, g_crashMessage, g_crashMessageSize);
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        SayAndEnd();
    // Another thread: the window thread says it and ends the run; this one
    // waits. A window thread that does not take it up soon (busy waiting for
    // this one, say) leaves the message on the error stream only.
    if (app) {
        try {
            QMetaObject::invokeMethod(app, [] { SayAndEnd(); }, Qt::QueuedConnection);
        } catch (...) {
            std::_Exit(kOutOfMemoryExitCode);
        }
        for (int i = 0; i < 100 && !g_said; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (g_said)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::_Exit(kOutOfMemoryExitCode);
}

QString OutOfMemoryMessage()
{
    return QStringLiteral("Недостаточно памяти для продолжения работы. Программа будет закрыта.");
}

void FitHeapsToAddressSpaceLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    constexpr rlim_t kHeapReserve = rlim_t(64) << 20;
    const rlim_t heaps = std::clamp<rlim_t>(limit.rlim_cur / 4 / kHeapReserve, 1, 64);
    ::mallopt(M_ARENA_MAX, int(heaps));
}

void EndCrashForLackOfMemory() noexcept
{
    const bool nearlySpent = g_addressLimit > 0 && AddressSpaceInUse() + kNearlySpentBytes >= g_addressLimit;
    if (!g_ending.load() && !nearlySpent)
        return;
    // The message stands on the error stream already when the road was
    // taken; a crash that came first says it now.
    if (!g_ending.exchange(true) && g_crashMessageSize > 0)
        (void)!::write(STDERR_FILENO, g_crashMessage, g_crashMessageSize);
    ::_exit(kOutOfMemoryExitCode);
}

void InstallOutOfMemoryHandler()
{
    const QByteArray text = OutOfMemoryMessage().toLocal8Bit() + '\n';
    g_crashMessageSize = std::min(size_t(text.size()), sizeof g_crashMessage);
    std::memcpy(g_crashMessage, text.constData(), g_crashMessageSize);
    g_pageSize = std::max(1L, ::sysconf(_SC_PAGESIZE));
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        g_addressLimit = uint64_t(limit.rlim_cur);
    const std::terminate_handler previous = std::set_terminate(OnTerminate);
    if (previous != OnTerminate)
        g_previous = previous;
    qv::SetWorkerFailureHandler(OnWorkerFailure);
    const QtMessageHandler previousMessages = qInstallMessageHandler(OnQtMessage);
    if (previousMessages != OnQtMessage)
        g_previousMessages = previousMessages;
    if (!g_reserve.load()) {
        void* reserve = ::mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserve != MAP_FAILED)
            g_reserve = reserve;
    }
}
