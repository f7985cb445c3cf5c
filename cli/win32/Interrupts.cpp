// Interrupts on Windows: Ctrl+C, Ctrl+Break, and the console closed, the user
// logging off or the system shutting down, told as SIGINT and SIGHUP are.
#include "Interrupts.h"

#include "run/RunControl.h"

#include <windows.h>

#include <atomic>

namespace mivo::cli {

namespace {

// 128 + the signal of the first interrupt, 0 before any.
std::atomic<int> interruptStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);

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

}  // namespace

void StopRunOnInterrupts()
{
    runEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int ExitStatusAfterRun(int status)
{
    const int interrupted = interruptStatus.load();
    if (runEnded != nullptr) {
        ::SetEvent(runEnded);
    }
    return interrupted != 0 ? interrupted : status;
}

}  // namespace mivo::cli
