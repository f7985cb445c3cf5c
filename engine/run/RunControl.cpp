#include "run/RunControl.h"

#include <atomic>

namespace mivo {

namespace {

// Lock-free atomics only: a signal handler may set the request.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<std::size_t> filesFinished{0};
std::atomic<std::size_t> filesInRun{0};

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

RunProgress CurrentProgress() noexcept
{
    return {filesFinished.load(std::memory_order_relaxed), filesInRun.load(std::memory_order_relaxed)};
}

void BeginProgress(std::size_t total) noexcept
{
    filesFinished.store(0, std::memory_order_relaxed);
    filesInRun.store(total, std::memory_order_relaxed);
}

void NoteFileFinished() noexcept
{
    filesFinished.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace mivo
