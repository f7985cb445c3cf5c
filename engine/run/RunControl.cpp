#include "run/RunControl.h"

#include <atomic>

namespace mivo {

namespace {

// Lock-free atomics only: a signal handler may set the request.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void RequestStop() noexcept
{
    stopRequested.store(true, std::memory_order_relaxed);
}

bool StopRequested() noexcept
{
    return stopRequested.load(std::memory_order_relaxed);
}

void ClearStopRequest() noexcept
{
    stopRequested.store(false, std::memory_order_relaxed);
}

}  // namespace mivo
