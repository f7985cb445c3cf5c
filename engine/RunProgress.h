// How far a run has come: counted by the run into a counter that whoever
// starts it owns and hands in, read meanwhile from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace mivo {

struct RunProgress {
    std::size_t finished = 0;  // files whose output has been written
    std::size_t total = 0;     // files in the run
    // Of the file in hand (the one at `finished`): its bytes read and written
    // so far of its read and its write together, 0 of 0 while unknown.
    std::uint64_t inHandDone = 0;
    std::uint64_t inHandWork = 0;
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
        ClearInHand();
    }
    // One more output is in place.
    void FileFinished() noexcept
    {
        // Released after the file in hand is cleared, and read acquired
        // first, so that a read counting this file never adds its part again.
        ClearInHand();
        finished_.fetch_add(1, std::memory_order_release);
    }
    // The file in hand measures `bytes`: its read and its write are twice
    // that. Told by whoever reads it, once it knows the size.
    void InHandMeasured(std::uint64_t bytes) noexcept
    {
        inHandDone_.store(0, std::memory_order_relaxed);
        inHandWork_.store(2 * bytes, std::memory_order_relaxed);
    }
    // So many more bytes of the file in hand read or written: once for each
    // request, never for each byte, so that counting costs the run nothing.
    void InHandAdvanced(std::uint64_t bytes) noexcept { inHandDone_.fetch_add(bytes, std::memory_order_relaxed); }

    [[nodiscard]] RunProgress Read() const noexcept
    {
        const std::size_t finished = finished_.load(std::memory_order_acquire);
        return {finished, total_.load(std::memory_order_relaxed), inHandDone_.load(std::memory_order_relaxed),
                inHandWork_.load(std::memory_order_relaxed)};
    }

private:
    void ClearInHand() noexcept
    {
        inHandWork_.store(0, std::memory_order_relaxed);
        inHandDone_.store(0, std::memory_order_relaxed);
    }

    std::atomic<std::size_t> finished_{0};
    std::atomic<std::size_t> total_{0};
    std::atomic<std::uint64_t> inHandDone_{0};
    std::atomic<std::uint64_t> inHandWork_{0};
};

}  // namespace mivo
