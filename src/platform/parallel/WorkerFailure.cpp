#include "platform/parallel/WorkerFailure.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<TWorkerFailureHandler> g_handler{nullptr};

}  // namespace

void SetWorkerFailureHandler(TWorkerFailureHandler handler) { g_handler.store(handler); }

void HandOverWorkerFailure() noexcept
{
    const TWorkerFailureHandler handler = g_handler.load();
    if (!handler)
        std::terminate();
    // A handler that throws (no memory left to hand the error over) ends
    // here too, noexcept: std::terminate with its exception.
    handler(std::current_exception());
}

}  // namespace qv
