// Failures that Linux does not produce on demand for an ordinary file: a
// status query or a close that the system refuses, a small disk. This test
// program (and only this one) puts its own fstat, close, open and write
// calls in front of the C library's; they fail once, for one file, when a
// test arms them (or, for the disk, while a test sets it up), and otherwise
// pass every call on. The engine's code runs unchanged.
#include "FaultFixture.h"

#include "TextsAndLimits.h"
#include "files/OutputNaming.h"
#include "run/ConcurrentConversion.h"
#include "run/ConversionRun.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Call : unsigned char { None, Fstat, Close };

// The armed fault: the call, the file, and how many matching calls pass first.
//
// Every close and fstat of the process reads it: the run's workers, the
// thread that closes replaced old files, and the sanitizer's symbolizer,
// which closes files it read while it prints a report, maybe from inside one
// of these very calls. There the sanitizer can neither wait nor make a second
// report, and it does not see the order atomics give. So the fault is made of
// atomics only, and the replacements take no lock and allocate nothing.
struct Fault {
    // Which arming is in force (upper half, counting from 1) and how many
    // matching calls still pass (lower half); 0 when none is armed. A call
    // that read the description while a new one was written finds the
    // arming changed and is passed on.
    std::atomic<std::uint64_t> state = 0;
    std::atomic<Call> call = Call::None;
    // Or any temporary of an output in the folder path: a named one, or an
    // unnamed one, which the system shows as "#inode (deleted)" (also once it
    // is linked).
    std::atomic<bool> temporaryInFolder = false;
    std::atomic<std::size_t> pathLength = 0;
    std::array<std::atomic<char>, PATH_MAX> path{};
    // Apart from the armed fault: every close of a replaced old output in
    // the folder path takes kSlowCloseMicroseconds, as on a disk that frees
    // a large file's blocks slowly.
    std::atomic<bool> slowOldCloses = false;
    // Opens of unnamed files refused, as on a file system without them, so
    // that every temporary has a name.
    std::atomic<bool> refuseUnnamedFiles = false;
    // The status query of the file path (an old output, asked by the writer
    // in its turn) held up once for kHoldMicroseconds, after which the
    // temporaries in its folder are counted into temporariesSeen.
    std::atomic<bool> holdAtPath = false;
    std::atomic<std::size_t> temporariesSeen = 0;
    // The opens of files whose path begins with openedPrefix, counted into
    // opensCounted while countOpens is set.
    std::atomic<bool> countOpens = false;
    std::atomic<std::size_t> openedPrefixLength = 0;
    std::array<std::atomic<char>, PATH_MAX> openedPrefix{};
    std::atomic<std::size_t> opensCounted = 0;
    // A disk with room for diskRoom bytes of output temporaries at once in
    // the folder path (0: as much as the real one has): a write to one of
    // them that would take more fails with ENOSPC, counted into
    // diskFullWrites.
    std::atomic<std::size_t> diskRoom = 0;
    std::atomic<std::size_t> diskFullWrites = 0;
};

Fault fault;
std::uint32_t armings = 0;  // the test's thread only

constexpr std::uint64_t kPassesMask = 0xffff'ffff;
constexpr useconds_t kSlowCloseMicroseconds = 20'000;
constexpr useconds_t kHoldMicroseconds = 300'000;

template <typename Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

constexpr std::string_view kDescriptorFolder = "/proc/self/fd/";
using DescriptorLink = char[kDescriptorFolder.size() + 16];

// The name under which the system shows descriptor, in link.
void LinkOfDescriptor(int descriptor, DescriptorLink& link)
{
    std::fill(std::begin(link), std::end(link), '\0');
    kDescriptorFolder.copy(link, kDescriptorFolder.size());
    std::to_chars(link + kDescriptorFolder.size(), link + sizeof link - 1, descriptor);
}

// The path the system shows for descriptor, in target; empty when unknown.
std::string_view PathOfDescriptor(int descriptor, char (&target)[PATH_MAX])
{
    DescriptorLink link;
    LinkOfDescriptor(descriptor, link);
    const ssize_t bytes = ::readlink(link, target, sizeof target);
    return bytes > 0 ? std::string_view(target, static_cast<std::size_t>(bytes)) : std::string_view();
}

bool StartsWithFaultPath(std::string_view path, std::size_t length)
{
    if (path.size() < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (path[i] != fault.path[i].load()) {
            return false;
        }
    }
    return true;
}

bool Matches(std::string_view path)
{
    const std::size_t length = fault.pathLength.load();
    if (!fault.temporaryInFolder.load()) {
        return path.size() == length && StartsWithFaultPath(path, length);
    }
    if (path.size() <= length || path[length] != '/' || !StartsWithFaultPath(path, length)) {
        return false;
    }
    const std::string_view name = path.substr(length + 1);
    // An old file swapped out under a temporary's name and removed shows as
    // ".Mivo_... (deleted)": its close is not the temporary's.
    const bool removed = name.ends_with(" (deleted)");
    return (name.starts_with(mivo::kTemporaryPrefix) && !removed) || (name.starts_with("#") && removed);
}

// Whether path is an old output in the fault's folder that has been replaced.
bool IsReplacedOldOutput(std::string_view path)
{
    const std::size_t length = fault.pathLength.load();
    if (path.size() <= length || path[length] != '/' || !StartsWithFaultPath(path, length)) {
        return false;
    }
    const std::string_view name = path.substr(length + 1);
    return name.starts_with(mivo::kOutputPrefix) && name.ends_with(" (deleted)");
}

// True when this call is the one to fail; disarms the fault then.
bool FailsNow(Call call, int descriptor)
{
    const std::uint64_t armed = fault.state.load();
    if (armed == 0 || fault.call.load() != call) {
        return false;
    }
    char target[PATH_MAX];
    if (!Matches(PathOfDescriptor(descriptor, target))) {
        return false;
    }
    // Counted against the arming the description was read under, or none.
    std::uint64_t seen = armed;
    while ((seen & ~kPassesMask) == (armed & ~kPassesMask)) {
        const bool last = (seen & kPassesMask) == 0;
        if (fault.state.compare_exchange_weak(seen, last ? 0 : seen - 1)) {
            return last;
        }
    }
    return false;
}

// Disarms the fault; true when one was still armed, never met.
bool Disarm()
{
    return fault.state.exchange(0) != 0;
}

void SetFaultPath(const std::string& path)
{
    const std::size_t length = std::min(path.size(), fault.path.size());
    for (std::size_t i = 0; i < length; ++i) {
        fault.path[i] = path[i];
    }
    fault.pathLength = length;
}

void ArmFault(Call call, const std::string& path, int passFirst, bool temporaryInFolder)
{
    Disarm();
    fault.call = call;
    fault.temporaryInFolder = temporaryInFolder;
    SetFaultPath(path);
    fault.state = (std::uint64_t{++armings} << 32) | static_cast<std::uint32_t>(passFirst);
}

}  // namespace

namespace {

// The temporaries of outputs in the folder of the fault's path.
std::size_t TemporariesBesideFaultPath()
{
    std::string path;
    for (std::size_t i = 0; i < fault.pathLength.load(); ++i) {
        path += fault.path[i].load();
    }
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        count += entry.path().filename().string().starts_with(mivo::kTemporaryPrefix) ? 1 : 0;
    }
    return count;
}

// Holds up the status query of the fault's path once, while the run's
// readers go on writing ahead, then counts the temporaries they made.
void HoldIfAtFaultPath(int descriptor)
{
    if (!fault.holdAtPath.load()) {
        return;
    }
    char target[PATH_MAX];
    const std::string_view path = PathOfDescriptor(descriptor, target);
    if (path.size() != fault.pathLength.load() || !StartsWithFaultPath(path, path.size()) ||
        !fault.holdAtPath.exchange(false)) {
        return;
    }
    ::usleep(kHoldMicroseconds);
    fault.temporariesSeen = TemporariesBesideFaultPath();
}

void CountIfOpenedPrefix(const char* path)
{
    if (!fault.countOpens.load()) {
        return;
    }
    const std::size_t length = fault.openedPrefixLength.load();
    for (std::size_t i = 0; i < length; ++i) {
        if (path[i] != fault.openedPrefix[i].load()) {
            return;  // also where path is shorter: its end is not the prefix's character
        }
    }
    ++fault.opensCounted;
}

// The bytes the output temporaries in the fault's folder hold now, each file
// once however many of its descriptors are open. Each is measured through
// its name under /proc, not its descriptor, which is another thread's.
std::size_t BytesOfTemporariesInFolder()
{
    constexpr int kMostDescriptorsLooked = 1024;
    constexpr std::size_t kMostFiles = 256;
    std::array<ino_t, kMostFiles> seen{};
    std::size_t files = 0;
    std::size_t bytes = 0;
    for (int descriptor = 0; descriptor < kMostDescriptorsLooked; ++descriptor) {
        char target[PATH_MAX];
        DescriptorLink link;
        LinkOfDescriptor(descriptor, link);
        struct stat file {};
        if (!Matches(PathOfDescriptor(descriptor, target)) || ::stat(link, &file) != 0) {
            continue;
        }
        if (std::find(seen.begin(), seen.begin() + files, file.st_ino) != seen.begin() + files) {
            continue;
        }
        if (files < kMostFiles) {
            seen[files++] = file.st_ino;
        }
        bytes += static_cast<std::size_t>(file.st_size);
    }
    return bytes;
}

// True when a write of bytes to descriptor finds the fault's small disk full.
bool DiskFullFor(int descriptor, std::size_t bytes)
{
    const std::size_t room = fault.diskRoom.load();
    if (room == 0) {
        return false;
    }
    char target[PATH_MAX];
    if (!Matches(PathOfDescriptor(descriptor, target)) || BytesOfTemporariesInFolder() + bytes <= room) {
        return false;
    }
    ++fault.diskFullWrites;
    return true;
}

// The mode argument an open with these flags carries.
bool TakesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <typename Open>
int OpenUnlessRefused(Open next, const char* path, int flags, std::va_list arguments)
{
    const mode_t mode = TakesMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    CountIfOpenedPrefix(path);
    if (fault.refuseUnnamedFiles.load() && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

}  // namespace

extern "C" int fstat(int descriptor, struct stat* status)
{
    static const auto next = Next<int (*)(int, struct stat*)>("fstat");
    if (FailsNow(Call::Fstat, descriptor)) {
        errno = EIO;
        return -1;
    }
    HoldIfAtFaultPath(descriptor);
    return next(descriptor, status);
}

extern "C" int open(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    std::va_list arguments;
    va_start(arguments, flags);
    const int opened = OpenUnlessRefused(next, path, flags, arguments);
    va_end(arguments);
    return opened;
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const auto next = Next<int (*)(const char*, int, ...)>("open64");
    std::va_list arguments;
    va_start(arguments, flags);
    const int opened = OpenUnlessRefused(next, path, flags, arguments);
    va_end(arguments);
    return opened;
}

extern "C" ssize_t write(int descriptor, const void* from, std::size_t bytes)
{
    static const auto next = Next<ssize_t (*)(int, const void*, std::size_t)>("write");
    if (DiskFullFor(descriptor, bytes)) {
        errno = ENOSPC;
        return -1;
    }
    return next(descriptor, from, bytes);
}

extern "C" ssize_t pwrite(int descriptor, const void* from, std::size_t bytes, off_t offset)
{
    static const auto next = Next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
    if (DiskFullFor(descriptor, bytes)) {
        errno = ENOSPC;
        return -1;
    }
    return next(descriptor, from, bytes, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* from, std::size_t bytes, off_t offset)
{
    static const auto next = Next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite64");
    if (DiskFullFor(descriptor, bytes)) {
        errno = ENOSPC;
        return -1;
    }
    return next(descriptor, from, bytes, offset);
}

extern "C" int close(int descriptor)
{
    static const auto next = Next<int (*)(int)>("close");
    if (FailsNow(Call::Close, descriptor)) {
        // As on a failing network file system: the descriptor is gone all the same.
        next(descriptor);
        errno = EIO;
        return -1;
    }
    if (fault.slowOldCloses.load()) {
        char target[PATH_MAX];
        if (IsReplacedOldOutput(PathOfDescriptor(descriptor, target))) {
            ::usleep(kSlowCloseMicroseconds);
        }
    }
    return next(descriptor);
}

namespace mivo::test {
namespace {

namespace fs = std::filesystem;

class SystemCallFault : public FaultTestAtJobs {
protected:
    void TearDown() override
    {
        EXPECT_FALSE(Disarm()) << "the armed fault was never met";
        FaultTestAtJobs::TearDown();
    }

    static void Arm(Call call, const std::string& path, int passFirst = 0)
    {
        ArmFault(call, fs::weakly_canonical(path).string(), passFirst, false);
    }
    // The close of the passFirst+1-th temporary an output in the folder of
    // input is written to (outputs are put in place in list order).
    static void ArmTemporaryIn(const std::string& input, int passFirst)
    {
        ArmFault(Call::Close, fs::weakly_canonical(fs::path(input).parent_path()).string(), passFirst, true);
    }
};

TEST_P(SystemCallFault, AFailingStatusQueryOfTheInputMeansItCannotBeOpened)
{
    // The open asks once, both whether it is a file and how long it is.
    const std::string input = Input("measure.mid", WorkedSong());
    Arm(Call::Fstat, input);
    ExpectBatchStopsWith(input, kCannotOpenText);
    ExpectNoOutput("measure.mid");
}

TEST_P(SystemCallFault, AFailingCloseOfTheInputRaisesTheFileException)
{
    const std::string input = Input("close-in.mid", WorkedSong());
    Arm(Call::Close, input);
    const platform::FileException failure = ExpectBatchFileError(input);
    EXPECT_EQ(failure.Cause(), platform::FileErrorCause::HardIO);
    EXPECT_EQ(failure.FullPath(), input);
    EXPECT_EQ(std::string(failure.what()), "A hardware I/O error was reported while accessing " + input + ".");
    ExpectNoOutput("close-in.mid");
}

// A close that fails may have lost what was written: the new output is not
// put in place, and an old one stays as it was. The file has a folder of its
// own, so that the close that fails is the first of its own temporary's,
// whichever thread ends each output's write and in whatever order.
TEST_P(SystemCallFault, AFailingCloseOfTheOutputRaisesTheFileExceptionAndKeepsTheOldOne)
{
    fs::create_directories(dir_.Path("own"));
    for (const bool oldOutput : {false, true}) {
        const std::string name = oldOutput ? "own/close-old.mid" : "own/close-out.mid";
        const std::string input = Input(name, WorkedSong());
        const std::string output = MakeOutputPath(input);
        if (oldOutput) {
            dir_.Write("own/" + fs::path(output).filename().string(), Filler(300, 'o'));
        }
        ArmTemporaryIn(input, 0);
        const platform::FileException failure = ExpectBatchFileError(input);
        EXPECT_EQ(failure.Cause(), platform::FileErrorCause::HardIO);
        EXPECT_EQ(failure.FullPath(), output);
        if (oldOutput) {
            EXPECT_EQ(ReadWholeFile(output), Filler(300, 'o'));
        } else {
            ExpectNoOutput(name);
        }
        ExpectNoTemporaries();
    }
}

// The descriptor limit under which exactly spare descriptors are free: the
// system gives out the lowest free numbers, and refuses those from the limit
// up.
rlim_t LimitLeaving(int spare)
{
    int number = 0;
    for (int free = 0; free < spare; ++number) {
        if (::fcntl(number, F_GETFD) == -1) {
            ++free;
        }
    }
    return static_cast<rlim_t>(number);
}

// The process's descriptor limit lowered, while it lives, to leave spare
// descriptors free above the ones open now.
class DescriptorLimit {
public:
    explicit DescriptorLimit(int spare)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = LimitLeaving(spare);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

// Replaced old outputs are closed off the writer's path; where their closes
// are slower than the writes, the descriptors waiting to be closed must not
// use up the process's limit. With two descriptors to spare (an old output
// and its temporary) every file of a re-run goes through, at any job count.
TEST_P(SystemCallFault, ARerunOverOldOutputsWaitsForSlowClosesUnderALowDescriptorLimit)
{
    if (kAddressSanitizerBuild) {
        // Its undefined-behaviour checks test memory through a pipe, which a
        // process at its descriptor limit cannot make: they report a fault.
        GTEST_SKIP() << "the sanitizers of this build need descriptors of their own";
    }
    constexpr int kFiles = 12;
    std::vector<std::string> inputs;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "rerun" + std::to_string(i) + ".mid";
        inputs.push_back(Input(name, WorkedSong()));
        dir_.Write(MakeOutputPath(name), Filler(300, 'o'));
    }
    SetFaultPath(fs::canonical(dir_.Path(".")).string());
    fault.slowOldCloses = true;
    RunOutcome outcome;
    {
        const DescriptorLimit limit(2);
        outcome = Run(inputs);
    }
    fault.slowOldCloses = false;
    ASSERT_FALSE(outcome.fileError) << outcome.fileError->what();
    EXPECT_EQ(outcome.text, kFinishedText);
    for (int i = 0; i < kFiles; ++i) {
        ExpectOutput("rerun" + std::to_string(i) + ".mid", ConvertedWorkedSong());
    }
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

// Where temporaries have names (a file system without unnamed files), a kill
// leaves every one that exists at that moment: with the writer held up at an
// early output, the readers write at most a few later outputs ahead to named
// temporaries, and the rest wait for their turn.
TEST_P(SystemCallFault, AtMostAFewNamedTemporariesAreWrittenAhead)
{
    std::vector<std::string> inputs = {Input("hold.mid", WorkedSong())};
    dir_.Write("Mivo_hold.mid", Filler(300, 'o'));
    for (int i = 0; i < 40; ++i) {
        inputs.push_back(Input("after" + std::to_string(i) + ".mid", WorkedSong()));
    }
    SetFaultPath(fs::canonical(dir_.Path("Mivo_hold.mid")).string());
    fault.temporariesSeen = 0;
    fault.refuseUnnamedFiles = true;
    fault.holdAtPath = true;
    const RunOutcome outcome = Run(inputs);
    fault.refuseUnnamedFiles = false;
    EXPECT_FALSE(fault.holdAtPath.exchange(false)) << "the old output's status was never asked";
    EXPECT_EQ(outcome.text, kFinishedText);
    EXPECT_LE(fault.temporariesSeen.load(), kMostNamedTemporariesAhead + 1);
    RecordProperty("temporaries", static_cast<int>(fault.temporariesSeen.load()));
    ExpectOutput("hold.mid", ConvertedWorkedSong());
    ExpectOutput("after39.mid", ConvertedWorkedSong());
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

// Counts the opens of files whose path begins with prefix from now on.
void CountOpensOf(const std::string& prefix)
{
    fault.countOpens = false;
    const std::size_t length = std::min(prefix.size(), fault.openedPrefix.size());
    for (std::size_t i = 0; i < length; ++i) {
        fault.openedPrefix[i] = prefix[i];
    }
    fault.openedPrefixLength = length;
    fault.opensCounted = 0;
    fault.countOpens = true;
}

// A first file that fails ends the run before any other file is opened, at
// any job count: the readers start only once it is prepared.
TEST_P(SystemCallFault, NoFileAfterAFailingFirstFileIsOpened)
{
    std::vector<std::string> inputs = {Input("broken.mid", Filler(300, 'x'))};
    for (int i = 0; i < 20; ++i) {
        inputs.push_back(Input("after" + std::to_string(i) + ".mid", WorkedSong()));
    }
    CountOpensOf(dir_.Path("after"));
    const RunOutcome outcome = Run(inputs);
    fault.countOpens = false;
    EXPECT_EQ(outcome.failedIndex, 0u) << outcome.text;
    EXPECT_EQ(fault.opensCounted.load(), 0u);
    ExpectNoOutput("after0.mid");
    ExpectInputsUnchanged();
}

// A later file that fails stops the other readers at once. With the writer
// held up at the first output, the readers go on past the failing file only
// with the files they had claimed before it failed (about one each), not
// with the many more the run has room for in flight (kMostReaders of these).
TEST_P(SystemCallFault, AFailureStopsTheReadsOfTheFilesAfterIt)
{
    std::vector<std::string> inputs = {Input("hold.mid", WorkedSong()), Input("failing.txt", WorkedSong())};
    dir_.Write("Mivo_hold.mid", Filler(300, 'o'));
    for (int i = 0; i < 100; ++i) {
        inputs.push_back(Input("after" + std::to_string(i) + ".mid", WorkedSong()));
    }
    SetFaultPath(fs::canonical(dir_.Path("Mivo_hold.mid")).string());
    fault.holdAtPath = true;
    CountOpensOf(dir_.Path("after"));
    const RunOutcome outcome = Run(inputs);
    fault.countOpens = false;
    EXPECT_FALSE(fault.holdAtPath.exchange(false)) << "the old output's status was never asked";
    EXPECT_EQ(outcome.failedIndex, 1u) << outcome.text;
    EXPECT_LT(fault.opensCounted.load(), kMostReaders / 2);
    RecordProperty("opened", static_cast<int>(fault.opensCounted.load()));
    ExpectOutput("hold.mid", ConvertedWorkedSong());
    ExpectNoOutput("after0.mid");
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

// A disk with room for the temporaries of one output and a half at once: one
// file at a time always finds room, and the temporaries the readers write
// ahead fill it. A write that finds it full beside other files in flight is
// tried again alone, so that every job count converts the whole batch, as one
// job does.
TEST_P(SystemCallFault, ADiskFilledByTheTemporariesWrittenAheadConvertsAsOneJobDoes)
{
    constexpr std::size_t kBytes = 100'000;
    const Bytes song = TextOnlyInput(kBytes);
    std::vector<std::string> inputs;
    for (int i = 0; i < 30; ++i) {
        inputs.push_back(Input("full" + std::to_string(i) + ".mid", song));
    }
    SetFaultPath(fs::canonical(dir_.Path(".")).string());
    fault.temporaryInFolder = true;
    fault.diskFullWrites = 0;
    fault.diskRoom = kBytes * 3 / 2;
    const RunOutcome outcome = Run(inputs);
    fault.diskRoom = 0;
    fault.temporaryInFolder = false;
    ASSERT_FALSE(outcome.fileError) << outcome.fileError->what();
    EXPECT_EQ(outcome.text, kFinishedText);
    if (jobs_ > 1) {
        EXPECT_GT(fault.diskFullWrites.load(), 0u) << "the files in flight never filled the disk";
    }
    RecordProperty("refused writes", static_cast<int>(fault.diskFullWrites.load()));
    for (int i = 0; i < 30; ++i) {
        ExpectOutput("full" + std::to_string(i) + ".mid", song);
    }
    ExpectInputsUnchanged();
    ExpectNoTemporaries();
}

INSTANTIATE_TEST_SUITE_P(Run, SystemCallFault, testing::ValuesIn(kJobCounts), JobCountName);

}  // namespace
}  // namespace mivo::test
