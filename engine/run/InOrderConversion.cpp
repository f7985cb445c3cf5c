// The run over a list in list order: its concurrent part
// (ConcurrentConversion.cpp), the run one file at a time
// (OneAtATimeConversion.cpp) where that part gives up or where there is one
// job, and, with AfterFailure::GoOn, the rest of the list after each failure
// as a run of its own. Here the one value both halves end with (RunEnd)
// becomes the run's outcome.
#include "run/InOrderConversion.h"

#include "run/ConcurrentConversion.h"
#include "run/FileSteps.h"
#include "run/OneAtATimeConversion.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <optional>
#include <vector>

namespace mivo {

namespace {

// The run with readers and a writer, then, from the file it gave up at, one
// file at a time: once a file's step has failed in a way the files in flight
// may have caused, the rest of the run goes one file at a time from that
// file's load on. Where what ran out is memory, a file of the rest that
// finds none spread over threads is tried again on one thread with nothing
// kept (OneAtATimeConversion.cpp), as a run of one job would have it.
RunEnd RunConcurrently(std::span<const std::string> paths, std::size_t readers, std::size_t threads,
                       OverwriteCheck& overwrites, ProgressCounter& progress)
{
    const RunEnd end = ConvertConcurrently(paths, readers, threads, overwrites, progress);
    if (end.how != RunEnd::How::Retry) {
        return end;
    }
    return RunOneAtATime(paths, end.at, threads, overwrites, progress);
}

// The outcome of a run that failed at file `at`. A file error (a full disk, a
// failing read) is handed on as the outcome's own value, its what() the
// English file-error text with the path; anything else a file's steps could
// throw is told by its text, or as a file error of no particular cause.
RunOutcome FailedOutcome(std::size_t at, StepFailure& failure)
{
    if (!failure.exception) {
        return {failure.noMemory ? MessageText(kNoMemoryText) : std::move(failure.text), at, std::nullopt,
                failure.openCause};
    }
    try {
        std::rethrow_exception(failure.exception);
    } catch (const platform::FileException& error) {
        return {error.what(), at, error};
    } catch (const std::exception& thrown) {
        return {thrown.what(), at, std::nullopt};
    } catch (...) {
        platform::FileException unknown(FileErrorCause::Generic, {});
        return {unknown.what(), at, std::move(unknown)};
    }
}

// The files from `from` on, as a run of their own: where it ended, `at`
// counted from `from`; never Retry.
RunEnd ConvertRest(std::span<const std::string> paths, std::size_t from, std::size_t jobs, std::size_t threads,
                   OverwriteCheck& overwrites, ProgressCounter& progress)
{
    const std::span<const std::string> rest = paths.subspan(from);
    const std::size_t readers = std::min({std::clamp<std::size_t>(jobs, 1, kMaxJobs), rest.size(), kMostReaders});
    overwrites.StartAt(from);
    return readers > 1 ? RunConcurrently(rest, readers, threads, overwrites, progress)
                       : RunOneAtATime(rest, 0, threads, overwrites, progress);
}

FileFailure FailureOf(const RunOutcome& failed)
{
    return {*failed.failedIndex, failed.text, failed.fileError, failed.openCause};
}

}  // namespace

RunOutcome ConvertInListOrder(std::span<const std::string> paths, std::size_t jobs, std::size_t threads, OutputFlush flush,
                              ProgressCounter& progress, AfterFailure afterFailure)
{
    threads = std::clamp<std::size_t>(threads, 1, kMaxJobs);
    OverwriteCheck overwrites(paths, flush);
    // With GoOn: the first failure's outcome, and every failure in list order.
    std::optional<RunOutcome> first;
    std::vector<FileFailure> failures;
    for (std::size_t from = 0; from < paths.size();) {
        RunEnd end = ConvertRest(paths, from, jobs, threads, overwrites, progress);
        if (end.how == RunEnd::How::Stopped) {
            RunOutcome stopped{MessageText(kStoppedText), std::nullopt, std::nullopt};
            stopped.failures = std::move(failures);
            return stopped;
        }
        if (end.how == RunEnd::How::AllWritten) {
            break;
        }
        assert(end.how == RunEnd::How::Failed);
        RunOutcome failed = FailedOutcome(from + end.at, end.failure);
        if (afterFailure == AfterFailure::Stop) {
            return failed;
        }
        failures.push_back(FailureOf(failed));
        if (!first) {
            first = std::move(failed);
        }
        from += end.at + 1;
    }
    if (!first) {
        return {MessageText(kFinishedText), std::nullopt, std::nullopt};
    }
    first->failures = std::move(failures);
    return std::move(*first);
}

}  // namespace mivo
