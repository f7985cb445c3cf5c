// Interrupts on POSIX: SIGINT, SIGTERM and SIGHUP.
#include "Interrupts.h"

#include "run/RunControl.h"

#include <csignal>
#include <initializer_list>

namespace mivo::cli {

namespace {

// 128 + the signal of the first interrupt, 0 before any.
volatile std::sig_atomic_t interruptStatus = 0;

// Async-signal-safe: a sig_atomic_t and the run's lock-free stop request.
extern "C" void OnInterrupt(int signal)
{
    if (interruptStatus == 0) {
        interruptStatus = 128 + signal;
    }
    RequestStop();
}

}  // namespace

void StopRunOnInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the file class repeats what a signal interrupts itself.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

int ExitStatusAfterRun(int status)
{
    const int interrupted = interruptStatus;
    return interrupted != 0 ? interrupted : status;
}

}  // namespace mivo::cli
