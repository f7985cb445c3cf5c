// The name of an output's temporary, the same on every platform.
#pragma once

#include "TextsAndLimits.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivo::platform {

// The temporary of this process's count-th output: a short name, so that it
// fits wherever the output's own name does.
[[nodiscard]] inline std::string TemporaryName(std::uint64_t process, std::uint64_t count)
{
    std::string name(kTemporaryPrefix);
    name += std::to_string(process);
    name += '_';
    name += std::to_string(count);
    name += kTemporarySuffix;
    return name;
}

// Whether name is one TemporaryName gives: the prefix, a process number, an
// underscore, a count and the suffix. Only such files are ever taken for a
// leftover of the program's; a file of the user's that merely starts alike
// is not.
[[nodiscard]] inline bool IsTemporaryName(std::string_view name)
{
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return false;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t underscore = name.find('_');
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return underscore != std::string_view::npos && digits(name.substr(0, underscore)) &&
           digits(name.substr(underscore + 1));
}

}  // namespace mivo::platform
