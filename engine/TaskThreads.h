// A few tasks at once on threads started for them: how one file's scan,
// rescale and read use more than one core.
#pragma once

#include "StopAsked.h"
#include "platform/OwnStackThread.h"

#include <cstddef>
#include <functional>
#include <system_error>
#include <vector>

namespace mivo {

// When work given more than one thread (a scan or a rescale) splits: once it
// is large enough to gain from it, as in a run, or always, so that tests and
// fuzzing reach the split on small inputs.
enum class Split { WhenLarge, Always };

// Runs `task(0)` .. `task(count - 1)` at once: task 0 on the calling thread,
// each other on a thread of its own, started here and joined before the
// return, its stack unmapped then (a file tried again on one thread after it
// ran out of memory spread over threads finds their address space free). When the system refuses a thread, that task and those after it run
// on the calling thread after task 0. The tasks must not throw; each writes
// only what is its own, and the caller reads it after the return.
template <typename Task>
void RunTasks(std::size_t count, const Task& task)
{
    if (count == 0) {
        return;
    }
    std::vector<platform::OwnStackThread> threads;
    threads.reserve(count - 1);
    struct JoinAll {
        std::vector<platform::OwnStackThread>& threads;
        ~JoinAll()
        {
            for (platform::OwnStackThread& thread : threads) {
                thread.Join();
            }
        }
    } joinAll{threads};
    std::size_t started = 1;
    for (; started < count; ++started) {
        try {
            threads.emplace_back([&task, started] { task(started); });
        } catch (const std::system_error&) {
            break;
        }
    }
    task(0);
    for (std::size_t left = started; left < count; ++left) {
        task(left);
    }
}

}  // namespace mivo
