// Work that would freeze the window if it ran in an event handler (a
// conversion run, the listing of a dropped folder), run on a thread of its own
// while the UI thread goes on handling events. Its result, or the exception
// it raised, is handed back to the UI thread through the owner's event queue.
#pragma once

#include <wx/event.h>

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace mivo::app {

template <typename Result>
class OffUiThread {
public:
    // Called on the UI thread with the work's result, or with its exception
    // (the result then being default-constructed).
    using Done = std::function<void(Result result, std::exception_ptr failure)>;

    OffUiThread() = default;
    OffUiThread(const OffUiThread&) = delete;
    OffUiThread& operator=(const OffUiThread&) = delete;
    // Waits for the work: the caller makes it end first if it must (a stop).
    ~OffUiThread() { Wait(); }

    // UI thread only, and not while Running(). The work shares nothing with
    // the UI thread but what it is given and what the engine makes safe to
    // share (its run control); owner outlives the work, since it owns this.
    void Start(wxEvtHandler& owner, std::function<Result()> work, Done done)
    {
        done_ = std::move(done);
        running_ = true;
        thread_ = std::thread([this, &owner, work = std::move(work)] {
            auto result = std::make_shared<Result>();
            std::exception_ptr failure;
            try {
                *result = work();
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued events are thread-safe; the owner handles it on the UI thread.
            owner.CallAfter([this, result, failure] { Finish(std::move(*result), failure); });
        });
    }

    // From Start until done has been called.
    [[nodiscard]] bool Running() const { return running_; }

    // Blocks until the thread has ended; the result, if not yet handed
    // over, is then dropped with the owner's queued events.
    void Wait()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void Finish(Result result, std::exception_ptr failure)
    {
        Wait();  // the thread has nothing left to do but end
        running_ = false;
        const Done done = std::move(done_);
        done(std::move(result), failure);
    }

    std::thread thread_;
    Done done_;
    bool running_ = false;  // UI thread only
};

}  // namespace mivo::app
