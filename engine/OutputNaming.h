// How the run names its outputs and tells when two list entries touch one
// file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mivo {

// True when path, without trailing single-byte white space, ends in ".mid"
// in any letter case.
[[nodiscard]] bool HasMidiName(const std::string& path);

// The output path beside the input: <directory>/Mivo_<name>.mid.
[[nodiscard]] std::string MakeOutputPath(const std::string& path);

// Which earlier list entry each file's read must wait for, so that a run
// with several files in flight reads every file as a run one after another
// would: after every earlier entry that writes or reads it is done. Asked
// for entries in list order, one at a time.
class FileAccessOrder {
public:
    explicit FileAccessOrder(const std::vector<std::string>& paths) : paths_(paths) {}

    // For entry i, asked for i = 0, 1, 2 ... in turn: the last earlier entry
    // that reads or writes the file entry i reads, or nothing.
    [[nodiscard]] std::optional<std::size_t> ReadWaitsFor(std::size_t i);

private:
    const std::vector<std::string>& paths_;
    std::unordered_map<std::string, std::size_t> lastTouching_;
};

}  // namespace mivo
