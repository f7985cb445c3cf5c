// Whole files in tests: read in one piece, for comparing with what a test
// expects.
#pragma once

#include "MidiBytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace mivo::test {

// The bytes of the file at path, or nothing when it cannot be opened. The
// path is opened as given: a byte string as the system's narrow functions
// take it, a std::filesystem::path (UTF-16 on Windows) as it is.
template <typename Path>
[[nodiscard]] std::optional<Bytes> ReadWholeFile(const Path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mivo::test
