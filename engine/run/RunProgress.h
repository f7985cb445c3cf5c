// How far a run has come: counted by the run into a counter that whoever
// starts it owns and hands in, read meanwhile from any thread.
#pragma once

#include <atomic>
#include <cstddef>

namespace mivo {

struct RunProgress {
    std::size_t finished = 0;  // files whose output has been written
    std::size_t total = 0;     // files in the run
};

// Lock-free, so that a window polling it never holds up the run. A read
// taken while a run begins may pair the new total with the old count, which
// a progress display shows for one tick at most.
class ProgressCounter {
public:
    // The run starts over `total` files.
    void Begin(std::size_t total) noexcept
    {
        finished_.store(0, std::memory_order_relaxed);
        total_.store(total, std::memory_order_relaxed);
    }
    // One more output is in place.
    void FileFinished() noexcept { finished_.fetch_add(1, std::memory_order_relaxed); }

    [[nodiscard]] RunProgress Read() const noexcept
    {
        return {finished_.load(std::memory_order_relaxed), total_.load(std::memory_order_relaxed)};
    }

private:
    std::atomic<std::size_t> finished_{0};
    std::atomic<std::size_t> total_{0};
};

}  // namespace mivo
