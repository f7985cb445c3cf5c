// mivo-read-alignment FILE ROUNDS: how fast one read request of the whole
// file lands in a buffer that starts at a page boundary, and in one that
// starts 16 bytes past it (where the C heap puts a large block), in
// interleaved rounds; prints the median milliseconds of each.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <vector>

namespace {

// Reads the file into fresh pages at offset bytes past a page start, as a
// loader does into a new block; the milliseconds of the read alone.
double TimedRead(const char* path, std::size_t size, std::size_t offset, bool hugePages = false)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytes = size + offset + (hugePages ? kHugePage : 0);
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        std::exit(1);
    }
    void* block = mapped;
    if (hugePages) {
        const auto at = reinterpret_cast<std::uintptr_t>(mapped);
        block = reinterpret_cast<void*>((at + kHugePage - 1) / kHugePage * kHugePage);
        ::madvise(block, size + offset, MADV_HUGEPAGE);
    }
    const int in = ::open(path, O_RDONLY);
    const auto start = std::chrono::steady_clock::now();
    const ssize_t got = ::read(in, static_cast<char*>(block) + offset, size);
    const auto end = std::chrono::steady_clock::now();
    ::close(in);
    ::munmap(mapped, bytes);
    if (got != static_cast<ssize_t>(size)) {
        std::perror("read");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mivo-read-alignment FILE ROUNDS\n");
        return 2;
    }
    struct stat status {};
    if (::stat(argv[1], &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    const int rounds = std::atoi(argv[2]);
    std::vector<double> aligned, offset16, huge;
    for (int round = 0; round < rounds; ++round) {
        aligned.push_back(TimedRead(argv[1], size, 0));
        offset16.push_back(TimedRead(argv[1], size, 16));
        huge.push_back(TimedRead(argv[1], size, 0, true));
    }
    std::printf("page-aligned %.1f ms, 16 bytes past a page %.1f ms, in huge pages (MADV_HUGEPAGE) %.1f ms "
                "(medians of %d interleaved rounds)\n",
                Median(aligned), Median(offset16), Median(huge), rounds);
    return 0;
}
