// What every fault test shares: a batch of files around the one that fails,
// the checks that nothing was lost, another process holding a file locked,
// and mivo-convert run as a child process under resource limits.
#pragma once

#include "ChildProcess.h"
#include "JobCounts.h"
#include "MidiBytes.h"
#include "TempDirectory.h"
#include "WholeFile.h"
#include "WorkedSong.h"
#include "platform/File.h"
#include "run/RunOutcome.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::test {

// A file of about bytes bytes with no loudness data: it converts to itself.
Bytes TextOnlyInput(std::size_t bytes);

// The bytes this process has read so far, as the kernel counts them.
std::uint64_t BytesReadByProcess();

class FaultTest : public testing::Test {
protected:
    // Writes name in the temporary directory and remembers its bytes, so that
    // ExpectInputsUnchanged can compare them afterwards.
    std::string Input(const std::string& name, const Bytes& bytes);
    // Remembers the bytes of a file that the test did not write itself.
    void Remember(const std::string& path);

    // Runs ConvertAll over paths with jobs_ files at once.
    RunOutcome Run(const std::vector<std::string>& paths);
    // Runs mivo-convert -j jobs_ on paths in a child process with the given
    // limits and extra environment entries ("NAME=value").
    ProcessResult RunConverter(const std::vector<std::string>& paths, const std::vector<ChildLimit>& limits,
                               const std::vector<std::string>& environment = {}) const;

    // Runs the batch first.mid, failing, last.mid and expects it to stop at
    // failing with text: first.mid converted, last.mid not, every input as
    // it was, no temporary left.
    void ExpectBatchStopsWith(const std::string& failing, std::string_view text);
    // The same for a failure that is a file error, which is returned.
    platform::FileException ExpectBatchFileError(const std::string& failing);

    // Every remembered file has its old bytes.
    void ExpectInputsUnchanged() const;
    // The output beside a converted input holds exactly expected.
    void ExpectOutput(const std::string& inputName, const Bytes& expected) const;
    // No output was written for the input.
    void ExpectNoOutput(const std::string& inputName) const;
    // No temporary of an output is left anywhere in the directory.
    void ExpectNoTemporaries() const;

    TempDirectory dir_;
    std::size_t jobs_ = 1;  // the run's workers

private:
    std::map<std::string, Bytes> remembered_;
};

// A fault test run at each of kJobCounts: a concurrent run must stop at the
// failing file exactly as the run in order does.
class FaultTestAtJobs : public FaultTest, public testing::WithParamInterface<std::size_t> {
protected:
    void SetUp() override
    {
        FaultTest::SetUp();
        jobs_ = GetParam();
    }
};

// A child process that holds an exclusive flock on a file until destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    [[nodiscard]] bool Holding() const { return holding_; }

private:
    pid_t child_ = -1;
    int release_ = -1;  // closing it tells the child to let go
    bool holding_ = false;
};

#if defined(__has_feature)
#define MIVO_HAS_FEATURE(feature) __has_feature(feature)
#else
#define MIVO_HAS_FEATURE(feature) 0
#endif

// True in a build with AddressSanitizer, which cannot live with a limit on
// the address space.
#if defined(__SANITIZE_ADDRESS__) || MIVO_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizerBuild = true;
#else
constexpr bool kAddressSanitizerBuild = false;
#endif

// True in a build with ThreadSanitizer, which reserves its shadow memory too.
#if defined(__SANITIZE_THREAD__) || MIVO_HAS_FEATURE(thread_sanitizer)
constexpr bool kThreadSanitizerBuild = true;
#else
constexpr bool kThreadSanitizerBuild = false;
#endif

}  // namespace mivo::test
