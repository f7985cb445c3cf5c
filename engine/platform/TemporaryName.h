// The name of an output's temporary, the same on every platform.
#pragma once

#include "TextsAndLimits.h"

#include <cstdint>
#include <string>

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

}  // namespace mivo::platform
