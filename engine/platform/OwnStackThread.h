// A thread whose stack goes when it is joined.
#pragma once

#include <functional>
#include <memory>

namespace mivo::platform {

// Runs body on a thread of its own, joined by Join or on destruction. With
// the GNU C library the stack is mapped here, of the size threads are started
// with, and unmapped once the thread is joined: the library keeps the stacks
// of the threads it maps itself after they end, for threads to come, so a run
// whose readers ran out of memory would find their stacks still holding
// address space that the same files converted one after another have.
// Elsewhere a thread's stack goes with the thread. Throws std::system_error
// when no thread can be started, as std::thread does.
class OwnStackThread {
public:
    explicit OwnStackThread(std::function<void()> body);
    OwnStackThread(OwnStackThread&&) noexcept;
    OwnStackThread& operator=(OwnStackThread&&) = delete;
    OwnStackThread(const OwnStackThread&) = delete;
    OwnStackThread& operator=(const OwnStackThread&) = delete;
    ~OwnStackThread();

    void Join();

private:
    struct Running;
    std::unique_ptr<Running> running_;
};

}  // namespace mivo::platform
