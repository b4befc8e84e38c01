#include "shell/errors/OutOfMemory.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>

#include "platform/dialogs/Dialogs.h"
#include "shell/Globals.h"

namespace {

std::terminate_handler g_previous = nullptr;
std::atomic<bool> g_ending{false};
std::atomic<bool> g_said{false};

// A failed allocation, or a thread the system would not start (std::thread
// says so with EAGAIN: no memory for its stack, or no threads left), which
// is the same shortage.
bool EndingWithFailedAllocation()
{
    const std::exception_ptr failure = std::current_exception();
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

[[noreturn]] void SayAndEnd()
{
    g_said = true;
    MessageBox(nullptr, OutOfMemoryMessage(), ProgramDisplayName, MB_OK | MB_ICONERROR);
    std::_Exit(kOutOfMemoryExitCode);
}

[[noreturn]] void OnTerminate()
{
    if (!EndingWithFailedAllocation()) {
        if (g_previous)
            g_previous();
        std::abort();
    }
    // Memory ran out on several threads at once: the first says so and ends
    // the run, the others wait for it rather than abort meanwhile.
    if (g_ending.exchange(true)) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::fprintf(stderr, "%s\n", OutOfMemoryMessage().toLocal8Bit().constData());
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        SayAndEnd();
    // Another thread: the window thread says it and ends the run; this one
    // waits. A window thread that does not take it up soon (busy waiting for
    // this one, say) leaves the message on the error stream only.
    if (app) {
        QMetaObject::invokeMethod(app, [] { SayAndEnd(); }, Qt::QueuedConnection);
        for (int i = 0; i < 100 && !g_said; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (g_said)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::_Exit(kOutOfMemoryExitCode);
}

}  // namespace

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

void InstallOutOfMemoryHandler()
{
    const std::terminate_handler previous = std::set_terminate(OnTerminate);
    if (previous != OnTerminate)
        g_previous = previous;
}
