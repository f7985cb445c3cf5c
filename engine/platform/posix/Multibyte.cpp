#include "platform/Multibyte.h"

#include <cwchar>

namespace mivo::platform {

std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    std::mbstate_t state{};
    const std::size_t length = std::mbrlen(text.data() + at, text.size() - at, &state);
    // 0 is a NUL byte; (size_t)-1 an invalid and (size_t)-2 a cut-off sequence.
    if (length == 0 || length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
        return 1;
    }
    return length;
}

std::string PathAsText(const std::string& path)
{
    return path;
}

}  // namespace mivo::platform
