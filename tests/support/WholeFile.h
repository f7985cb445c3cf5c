// Whole files in tests: read in one piece, for comparing with what a test
// expects.
#pragma once

#include "MidiBytes.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace mivo::test {

// The bytes of the file at path, or nothing when it cannot be opened.
[[nodiscard]] inline std::optional<Bytes> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mivo::test
