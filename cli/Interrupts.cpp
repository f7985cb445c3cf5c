#include "Interrupts.h"

#include "run/RunControl.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <csignal>
#include <initializer_list>
#endif

namespace mivo::cli {

namespace {

// 128 + the signal of the first interrupt, 0 before any.
#ifdef _WIN32
std::atomic<int> interruptStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);
#else
volatile std::sig_atomic_t interruptStatus = 0;
#endif

#ifdef _WIN32
constexpr int kSigint = 2;
constexpr int kSighup = 1;

// Set once the run is over: closing the console waits for it, since the
// system ends the process as soon as the handler returns.
HANDLE runEnded = nullptr;

// Runs on a thread of its own that the system starts.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        signal = kSigint;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        signal = kSighup;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    interruptStatus.compare_exchange_strong(none, 128 + signal);
    RequestStop();
    if (signal == kSighup && runEnded != nullptr) {
        // Within the grace time the system gives; after it, it ends the
        // process itself.
        ::WaitForSingleObject(runEnded, INFINITE);
    }
    return TRUE;
}
#else
// Async-signal-safe: a sig_atomic_t and the run's lock-free stop request.
extern "C" void OnInterrupt(int signal)
{
    if (interruptStatus == 0) {
        interruptStatus = 128 + signal;
    }
    RequestStop();
}
#endif

}  // namespace

void StopRunOnInterrupts()
{
#ifdef _WIN32
    runEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the file class repeats what a signal interrupts itself.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
#endif
}

int ExitStatusAfterRun(int status)
{
#ifdef _WIN32
    const int interrupted = interruptStatus.load();
    if (runEnded != nullptr) {
        ::SetEvent(runEnded);
    }
#else
    const int interrupted = interruptStatus;
#endif
    return interrupted != 0 ? interrupted : status;
}

}  // namespace mivo::cli
