#include "platform/PathRules.h"

#include "TextsAndLimits.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

namespace mivo::platform {

namespace {

std::optional<std::string> CurrentDirectory()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> components;
    std::string current;
    for (const char c : path) {
        if (IsPathSeparator(c)) {
            if (!current.empty()) {
                components.push_back(std::move(current));
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        components.push_back(std::move(current));
    }
    return components;
}

// The directory that holds the file at path as the kernel reaches it (its
// text up to the last separator, links and ".." left to the kernel): where
// its volume is asked.
std::string DirectoryOf(const std::string& path)
{
    const std::size_t separator = path.rfind(kPathSeparator);
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? std::string(1, kPathSeparator) : path.substr(0, separator);
}

// The directory a thread last found readable. A plain array, as a full path is
// shorter than the path limit: a thread-local object with a destructor would
// have the C library register that destructor at the thread's first use, which
// fails when memory has run out.
struct ReadableDirectory {
    std::array<char, kMaxPathBytes> path;
    std::size_t length = 0;  // 0: none

    [[nodiscard]] bool Is(std::string_view directory) const
    {
        return length != 0 && std::string_view(path.data(), length) == directory;
    }
    void Remember(std::string_view directory)
    {
        length = directory.size() < path.size() ? directory.copy(path.data(), path.size()) : 0;
    }
};

// Whether the volume holding directory answers a query. An input and then
// its output lie in the same directory, opened one after the other by the
// same thread: one query serves both, so a directory just found readable is
// not asked again by the next open, and is forgotten after it.
bool VolumeReadable(const std::string& directory)
{
    thread_local ReadableDirectory lastReadable;
    if (lastReadable.Is(directory)) {
        lastReadable.length = 0;
        return true;
    }
    struct statvfs volume {};
    if (::statvfs(directory.c_str(), &volume) != 0) {
        lastReadable.length = 0;
        return false;
    }
    lastReadable.Remember(directory);
    return true;
}

}  // namespace

std::optional<std::string> FullPathOf(const std::string& path)
{
    std::string absolute = path;
    if (path.empty() || !IsPathSeparator(path.front())) {
        const auto cwd = CurrentDirectory();
        if (!cwd) {
            return std::nullopt;
        }
        absolute = *cwd + kPathSeparator + path;
    }
    std::vector<std::string> kept;
    for (auto& component : SplitComponents(absolute)) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(std::move(component));
    }
    std::string full;
    for (const auto& component : kept) {
        full += kPathSeparator;
        full += component;
    }
    return full.empty() ? std::string(1, kPathSeparator) : full;
}

bool FolderVolumeIsReadable(const std::string& path, const std::string& /*fullPath*/)
{
    return VolumeReadable(DirectoryOf(path));
}

bool PathFitsLimits(const std::string& path)
{
    if (path.size() >= kMaxPathBytes) {
        return false;
    }
    std::size_t nameBytes = 0;
    for (const char c : path) {
        nameBytes = IsPathSeparator(c) ? 0 : nameBytes + 1;
        if (nameBytes > kMaxNameBytes) {
            return false;
        }
    }
    return true;
}

}  // namespace mivo::platform
