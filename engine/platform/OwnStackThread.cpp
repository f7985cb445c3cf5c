/*
 * Runs a body on a thread whose stack is mapped here under the GNU C library, and on a std::thread
 * elsewhere. What the thread needs sits in a heap-allocated Running, so its address holds when the
 * OwnStackThread is moved. Join waits for the thread before it frees Running. A null running_
 * means joined or moved from, and Join then does nothing.
 */
#include "platform/OwnStackThread.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace mivo::platform {

#ifdef __GLIBC__

struct OwnStackThread::Running {
    std::function<void()> body;
    void* mapping = nullptr;  // the stack, its guard page first
    std::size_t mappedBytes = 0;
    pthread_t thread{};

    // Runs after the join, or when the constructor throws before a thread exists, so nothing is
    // running on the stack it unmaps.
    ~Running()
    {
        if (mapping != nullptr) {
            ::munmap(mapping, mappedBytes);
        }
    }
};

namespace {

void* Enter(void* running)
{
    // The body is used in place, so Running must outlive the thread.
    static_cast<std::function<void()>*>(running)->operator()();
    return nullptr;
}

[[noreturn]] void Refused(int error)
{
    throw std::system_error(error, std::generic_category(), "cannot start a thread");
}

// The stack size threads are started with (as the program set it), in whole
// pages.
std::size_t DefaultStackBytes(std::size_t page)
{
    pthread_attr_t defaults;
    std::size_t bytes = 0;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        ::pthread_attr_getstacksize(&defaults, &bytes);
        ::pthread_attr_destroy(&defaults);
    }
    bytes = std::max<std::size_t>(bytes, PTHREAD_STACK_MIN);
    // Rounds up to whole pages: with pages of 4096 bytes, 262145 becomes 266240. A failed query
    // leaves 0, which the minimum above replaces.
    return (bytes + page - 1) / page * page;
}

}  // namespace

OwnStackThread::OwnStackThread(std::function<void()> body) : running_(std::make_unique<Running>())
{
    running_->body = std::move(body);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t stackBytes = DefaultStackBytes(page);
    void* mapping = ::mmap(nullptr, stackBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                           -1, 0);
    if (mapping == MAP_FAILED) {
        Refused(EAGAIN);
    }
    // Recorded before the steps that can throw, so that ~Running unmaps it.
    running_->mapping = mapping;
    running_->mappedBytes = stackBytes + page;
    // The stack grows down onto its guard page: an overflow faults instead
    // of writing over whatever is mapped below.
    ::mprotect(mapping, page, PROT_NONE);
    pthread_attr_t attributes;
    int error = ::pthread_attr_init(&attributes);
    if (error != 0) {
        Refused(error);
    }
    // Takes the lowest usable address, hence one page past the guard.
    error = ::pthread_attr_setstack(&attributes, static_cast<char*>(mapping) + page, stackBytes);
    if (error == 0) {
        error = ::pthread_create(&running_->thread, &attributes, Enter, &running_->body);
    }
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        Refused(error);
    }
}

void OwnStackThread::Join()
{
    if (running_) {
        ::pthread_join(running_->thread, nullptr);
        running_.reset();
    }
}

#else

struct OwnStackThread::Running {
    std::thread thread;
};

OwnStackThread::OwnStackThread(std::function<void()> body)
    : running_(std::make_unique<Running>(Running{std::thread(std::move(body))}))
{
}

void OwnStackThread::Join()
{
    if (running_) {
        running_->thread.join();
        running_.reset();
    }
}

#endif

// Defaulted here, where Running is complete and unique_ptr can delete it.
OwnStackThread::OwnStackThread(OwnStackThread&&) noexcept = default;

OwnStackThread::~OwnStackThread()
{
    Join();
}

}  // namespace mivo::platform
