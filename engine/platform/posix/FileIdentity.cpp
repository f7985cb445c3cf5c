#include "platform/FileIdentity.h"

#include "platform/PathRules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace mivo::platform {

namespace {

// As many links in a row as Linux follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

// A component that names a folder rather than an entry in one.
bool NamesAFolder(std::string_view name)
{
    return name.empty() || name == "." || name == "..";
}

std::optional<std::string> LinkTarget(const std::string& link, std::size_t lengthHint)
{
    std::vector<char> buffer(lengthHint + 1);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

const std::string& FileKeyMaker::ResolvedFolder(const std::string& folder)
{
    if (lastFolder_ && *lastFolder_ == folder) {
        return lastResolved_;
    }
    const std::string asked = folder.empty() ? std::string(".") : folder;
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(asked.c_str(), nullptr));
    // A folder that cannot be resolved is not there (or not reachable): no
    // file can be opened in it, and its lexical form serves as its name.
    lastResolved_ = resolved ? std::string(resolved.get()) : FullPathOf(asked).value_or(asked);
    if (lastResolved_.empty() || lastResolved_.back() != kPathSeparator) {
        lastResolved_ += kPathSeparator;
    }
    lastFolder_ = folder;
    return lastResolved_;
}

// The kernel opens what the last link of a chain points to, and creates a
// missing file at the end of a dangling one; the key names that entry.
FileKey FileKeyMaker::KeyOf(const std::string& path)
{
    std::string current = path;
    std::string ownEntry;
    for (int hop = 0;; ++hop) {
        const std::size_t nameStart = NameStartOf(current);
        FileKey key;
        if (NamesAFolder(std::string_view(current).substr(nameStart))) {
            key.entry = ResolvedFolder(current + kPathSeparator);
        } else {
            key.entry = ResolvedFolder(current.substr(0, nameStart));
            key.entry.append(current, nameStart);
        }
        key.ownEntry = hop == 0 ? key.entry : std::move(ownEntry);
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            return key;
        }
        if (S_ISLNK(status.st_mode) && hop < kMaxLinkHops) {
            if (auto target = LinkTarget(current, static_cast<std::size_t>(status.st_size)); target && !target->empty()) {
                current = target->front() == kPathSeparator ? std::move(*target) : current.substr(0, nameStart) + *target;
                ownEntry = std::move(key.ownEntry);
                continue;
            }
        }
        key.id = FileId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        return key;
    }
}

}  // namespace mivo::platform
