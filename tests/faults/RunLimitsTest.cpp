// Under the limits a process can meet (address space, open files), a run with
// several jobs gives exactly what a run with one job gives: the same text,
// the same exit status, the same files in the folder. Each run is mivo-convert
// in a child process with its limits set.
#include "FaultFixture.h"

#include "files/OutputNaming.h"
#include "run/ConversionRun.h"
#include "run/RunControl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t kMiB = rlim_t{1} << 20;

// A file of about bytes bytes of notes, velocities of every value: a scan that
// records nearly as much as such a file can hold.
Bytes NotesInput(std::size_t bytes)
{
    Bytes events;
    events.reserve(bytes);
    for (std::uint8_t velocity = 1; events.size() + 8 + 4 <= bytes; velocity = velocity % 127 + 1) {
        Append(events, {0x00, 0x90, 0x3C, velocity, 0x00, 0x80, 0x3C, static_cast<std::uint8_t>(128 - velocity)});
    }
    Append(events, {0x00, 0xFF, 0x2F, 0x00});
    return SingleTrack(events);
}

// FNV-1a over a file's bytes: enough to tell two outputs apart.
std::uint64_t Digest(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t hash = 14695981039346656037ull;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash = (hash ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) * 1099511628211ull;
        }
    }
    return hash;
}

// What a run leaves for its user: what it printed, its exit status, and every
// file in the folder (name and bytes).
struct RunRecord {
    int exitStatus = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::uint64_t> files;

    bool operator==(const RunRecord&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RunRecord& record)
{
    os << "exit " << record.exitStatus << ", out \"" << record.out << "\", err \"" << record.err << "\", files";
    for (const auto& [name, digest] : record.files) {
        os << ' ' << name;
    }
    return os;
}

class RunLimits : public FaultTest {
protected:
    std::string AddInput(const std::string& name, const Bytes& bytes)
    {
        inputs_.insert(name);
        return Input(name, bytes);
    }

    // Runs mivo-convert with jobs (0: the default) on paths under limits, in a
    // folder holding the inputs and nothing else, and records the outcome.
    RunRecord RunWith(std::size_t jobs, const std::vector<std::string>& paths, const std::vector<ChildLimit>& limits)
    {
        for (const auto& entry : fs::directory_iterator(dir_.Path(""))) {
            if (!inputs_.contains(entry.path().filename().string())) {
                fs::remove_all(entry.path());
            }
        }
        std::vector<std::string> args;
        if (jobs != 0) {
            args.push_back("--jobs=" + std::to_string(jobs));
        }
        args.insert(args.end(), paths.begin(), paths.end());
        const ProcessResult result = RunConverter(args, limits);
        RunRecord record{result.exitStatus, result.out, result.err, {}};
        for (const auto& entry : fs::directory_iterator(dir_.Path(""))) {
            record.files[entry.path().filename().string()] = Digest(entry.path());
        }
        return record;
    }

    // Each of jobs gives what one job gives under limits; returns that.
    RunRecord ExpectAsOneJob(const std::vector<std::size_t>& jobs, const std::vector<std::string>& paths,
                             const std::vector<ChildLimit>& limits)
    {
        const RunRecord oneJob = RunWith(1, paths, limits);
        for (const std::size_t j : jobs) {
            EXPECT_EQ(RunWith(j, paths, limits), oneJob) << j << " jobs (0: the default)";
        }
        ExpectInputsUnchanged();
        return oneJob;
    }

    std::vector<std::string> SmallBatch(std::size_t files)
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < files; ++i) {
            paths.push_back(AddInput("song-" + std::to_string(i) + ".mid", i % 3 == 0 ? NotesInput(20000) : WorkedSong()));
        }
        return paths;
    }

private:
    std::set<std::string> inputs_;
};

// Each reader's offset lists for a 60 MB file reserve about 320 MB of address
// space: two such files in flight do not fit, one after another does.
TEST_F(RunLimits, ThreeLargeFilesUnderAnAddressSpaceLimit)
{
    if (kAddressSanitizerBuild || kThreadSanitizerBuild) {
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    }
    const Bytes large = NotesInput(60'000'000);
    const std::vector<std::string> paths = {AddInput("a.mid", large), AddInput("b.mid", large), AddInput("c.mid", large)};
    for (const rlim_t limit : {600 * kMiB, 450 * kMiB}) {
        SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB");
        const RunRecord oneJob = ExpectAsOneJob({2, 8, 0}, paths, {{RLIMIT_AS, limit}});
        EXPECT_EQ(oneJob.exitStatus, 0) << oneJob.out;
        EXPECT_EQ(oneJob.files.size(), 6u);
    }
}

// However many jobs are asked for and however few threads and memory there
// are, the run never ends any other way than one job's run.
TEST_F(RunLimits, ManyJobsUnderAnAddressSpaceLimit)
{
    if (kAddressSanitizerBuild || kThreadSanitizerBuild) {
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    }
    const std::vector<std::string> paths = SmallBatch(60);
    for (const rlim_t limit : {96 * kMiB, 256 * kMiB}) {
        SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB");
        const RunRecord oneJob = ExpectAsOneJob({8, kMaxJobs, 0}, paths, {{RLIMIT_AS, limit}});
        EXPECT_EQ(oneJob.exitStatus, 0) << oneJob.out;
    }
}

// Memory running out somewhere in a batch: a file that finds no memory beside
// the others in flight is tried again alone, and so is every file after it,
// with nothing kept of the files in flight (their blocks and lists, the
// readers' stacks), so that the run stops where one job's run stops. The job
// counts are compared under limits from where no file fits to where all do,
// wherever one job's outcome is the same a step below and a step above: within
// a step of where a file stops fitting, the heap's layout (which small blocks
// were freed where) decides, in one job's run as in another's.
struct MemoryBatch {
    const char* name;
    std::size_t files;
    std::size_t firstBytes;
    std::size_t moreBytesEach;
    rlim_t lowest;
    rlim_t highest;
    rlim_t step;
    std::size_t leastOutcomesCompared;  // different outcomes (counts of outputs) compared
};

class MemoryRunningOut : public RunLimits, public testing::WithParamInterface<MemoryBatch> {};

TEST_P(MemoryRunningOut, EndsTheBatchWhereOneJobEndsIt)
{
    if (kAddressSanitizerBuild || kThreadSanitizerBuild) {
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    }
    const MemoryBatch& batch = GetParam();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < batch.files; ++i) {
        paths.push_back(AddInput("song-" + std::to_string(10 + i) + ".mid",
                                 NotesInput(batch.firstBytes + i * batch.moreBytesEach)));
    }
    std::map<rlim_t, RunRecord> oneJob;
    for (rlim_t limit = batch.lowest; limit <= batch.highest; limit += batch.step) {
        oneJob[limit] = RunWith(1, paths, {{RLIMIT_AS, limit}});
    }
    std::set<std::size_t> outputCounts;
    for (rlim_t limit = batch.lowest + batch.step; limit < batch.highest; limit += batch.step) {
        const RunRecord& expected = oneJob[limit];
        if (oneJob[limit - batch.step] != expected || oneJob[limit + batch.step] != expected) {
            continue;
        }
        SCOPED_TRACE(std::to_string(limit / 1024) + " KiB");
        for (const std::size_t jobs : {2, 8}) {
            EXPECT_EQ(RunWith(jobs, paths, {{RLIMIT_AS, limit}}), expected) << jobs << " jobs";
        }
        outputCounts.insert(expected.files.size() - paths.size());
    }
    EXPECT_TRUE(outputCounts.contains(paths.size())) << "no limit where every file fits";
    EXPECT_GE(outputCounts.size(), batch.leastOutcomesCompared);
    ExpectInputsUnchanged();
}

// Twelve small files, all of which fit a little above where the first does
// (the limits where more jobs gave fewer outputs); eight of up to 3 MB, which
// the limits stop at each of them in turn.
INSTANTIATE_TEST_SUITE_P(Batches, MemoryRunningOut,
                         testing::Values(MemoryBatch{"Small", 12, 10'000, 9'500, 6 * kMiB, 12 * kMiB, kMiB / 8, 1},
                                         MemoryBatch{"UpTo3MB", 8, 200'000, 400'000, 7 * kMiB, 17 * kMiB, kMiB / 4, 5}),
                         [](const testing::TestParamInfo<MemoryBatch>& batch) { return std::string(batch.param.name); });

// A lone file spread over several threads fails for want of memory where one
// thread succeeds (the threads' lists and stacks take what it needs): it is
// then prepared again on one thread, so every job count converts it. A
// 10 MB file of short note pairs, alone, and last after a small one.
TEST_F(RunLimits, ALoneLargeFileSpreadOverThreadsConvertsWhereOneThreadDoes)
{
    if (kAddressSanitizerBuild || kThreadSanitizerBuild) {
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
    }
    Bytes body;
    for (int event = 0; event < 1'250'000; ++event) {
        Append(body, {0x00, 0x90, 0x3E, 0x4D, 0x00, 0x80, 0x3E, 0x0A});
    }
    Append(body, {0x00, 0xFF, 0x2F, 0x00});
    const std::string lone = AddInput("m.mid", SingleTrack(body));
    const std::string small = AddInput("small.mid", WorkedSong());
    for (const std::vector<std::string>& paths : {std::vector<std::string>{lone}, std::vector<std::string>{small, lone}}) {
        for (const rlim_t limit : {80 * kMiB, 96 * kMiB}) {
            SCOPED_TRACE(std::to_string(limit / kMiB) + " MiB, " + std::to_string(paths.size()) + " files");
            const RunRecord oneJob = ExpectAsOneJob({3, 8, 0}, paths, {{RLIMIT_AS, limit}});
            EXPECT_EQ(oneJob.exitStatus, 0) << oneJob.out;
        }
    }
}

// With the fewest descriptors one job needs, and a few more, the readers and
// the writer of more jobs run out of them (opening an input, creating a
// temporary); each such step is tried again alone. Which step runs out
// depends on the limit, so every limit up to where the files in flight have
// room is tried.
TEST_F(RunLimits, FewOpenFiles)
{
    if (kAddressSanitizerBuild) {
        GTEST_SKIP() << "the sanitizers' own checks need descriptors of their own";
    }
    const std::vector<std::string> paths = SmallBatch(40);
    rlim_t fewest = 3;
    while (fewest < 64 && RunWith(1, paths, {{RLIMIT_NOFILE, fewest}}).exitStatus != 0) {
        ++fewest;
    }
    ASSERT_LT(fewest, 64u) << "one job never succeeded";
    for (rlim_t limit = fewest; limit <= fewest + 8; ++limit) {
        SCOPED_TRACE(std::to_string(limit) + " descriptors");
        const RunRecord oneJob = ExpectAsOneJob({2, 8, 0}, paths, {{RLIMIT_NOFILE, limit}});
        EXPECT_EQ(oneJob.exitStatus, 0) << oneJob.out;
    }
}

// A failure of the first file ends the run at once: a large later file that
// a reader has begun is abandoned, not read to its end. The first file's
// output is a FIFO: the test holds the write there until the large file's read
// is under way, then makes the write fail by closing the FIFO.
TEST_F(RunLimits, AFailureEndsTheReadOfALargeLaterFile)
{
    const Bytes first = TextOnlyInput(300000);  // more than a pipe holds
    const std::vector<std::string> paths = {AddInput("first.mid", first), dir_.Path("large.mid"),
                                            AddInput("after.mid", WorkedSong())};
    constexpr off_t kLargeSize = 2'000'000'000;
    {
        const int descriptor = ::open(paths[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::ftruncate(descriptor, kLargeSize), 0);  // sparse: no data blocks
        ::close(descriptor);
    }
    const std::string held = MakeOutputPath(paths[0]);
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    const auto oldPipeAction = std::signal(SIGPIPE, SIG_IGN);  // the write fails with EPIPE instead
    for (const std::size_t jobs : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        const int fifo = ::open(held.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        const std::uint64_t before = BytesReadByProcess();
        std::thread breakWrite([&] {
            pollfd ready{fifo, POLLIN, 0};
            ::poll(&ready, 1, -1);  // the write of the first output has begun
            // With readers, until the large file's read is under way (or a
            // few seconds have passed, for the checks below to tell).
            for (int waited = 0; jobs > 1 && waited < 5000 && BytesReadByProcess() - before < (64u << 20); ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ::close(fifo);
        });
        const RunOutcome outcome = ConvertAll(paths, AtJobs(jobs));
        const std::optional<platform::FileException>& failure = outcome.fileError;
        breakWrite.join();
        ASSERT_TRUE(failure.has_value()) << "the failing write was not reported";
        EXPECT_EQ(failure->FullPath(), held);
        EXPECT_LT(BytesReadByProcess() - before, static_cast<std::uint64_t>(kLargeSize) / 2) << "read to its end";
        EXPECT_EQ(outcome.failedIndex, 0u);
        ExpectNoOutput("large.mid");
        ExpectNoOutput("after.mid");
    }
    std::signal(SIGPIPE, oldPipeAction);
    ExpectInputsUnchanged();
}

}  // namespace
}  // namespace mivo::test
