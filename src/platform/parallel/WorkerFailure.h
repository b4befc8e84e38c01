#pragma once
// No exception may leave a thread the program starts: a std::thread ends
// the program with an abort, and Qt's thread pool only warns before it
// passes the exception on. Every thread body (std::thread, a runnable of a
// Qt pool, the parallel-for's workers) runs inside RunGuarded, which hands
// what escapes it to the handler the program installs at start: a failed
// allocation ends the run by the out-of-memory road (its message on the
// interface thread, OutOfMemory.h), any other error is reported on the
// interface thread as an error no command handled.
#include <exception>
#include <utility>

namespace qv {

using TWorkerFailureHandler = void (*)(std::exception_ptr failure);
// Without a handler, a failure goes to std::terminate (whose handler takes
// the out-of-memory road for a failed allocation).
void SetWorkerFailureHandler(TWorkerFailureHandler handler);

// Hands the exception being handled to the handler; call it only inside a
// catch block.
void HandOverWorkerFailure() noexcept;

template <class Work>
void RunGuarded(Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        HandOverWorkerFailure();
    }
}

// The work as a thread body that lets nothing escape.
template <class Work>
auto Guarded(Work work)
{
    return [work = std::move(work)]() mutable noexcept { RunGuarded(work); };
}

}  // namespace qv
