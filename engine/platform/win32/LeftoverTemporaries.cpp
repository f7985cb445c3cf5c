#include "platform/LeftoverTemporaries.h"

#include "TextsAndLimits.h"
#include "platform/TemporaryName.h"
#include "platform/win32/WideText.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mivo::platform {

namespace {

// 100-nanosecond ticks of a FILETIME in a second.
constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;

std::uint64_t Ticks(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The name as the single bytes it is made of, or nothing when it has a
// character beyond ASCII: no temporary's name has one.
std::optional<std::string> AsciiName(const std::wstring& name)
{
    std::string ascii;
    for (const wchar_t unit : name) {
        if (unit >= 0x80) {
            return std::nullopt;
        }
        ascii += static_cast<char>(unit);
    }
    return ascii;
}

}  // namespace

// A writer holds its temporary open without sharing until it closes it just
// before the move, so the deletion of one that any process has open fails;
// the age keeps a temporary between its close and its move.
void RemoveLeftoverTemporaries(const std::string& folder) noexcept
{
    try {
        const std::wstring wideFolder = Widened(CP_ACP, folder);
        WIN32_FIND_DATAW found{};
        const std::wstring pattern = wideFolder + Widened(CP_ACP, std::string(kTemporaryPrefix)) + L"*";
        const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return;
        }
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const std::uint64_t minAge = kLeftoverTemporaryMinAgeSeconds * kFileTimeTicksPerSecond;
        do {
            const std::wstring name = found.cFileName;
            const bool plainFile = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
            const bool oldEnough = Ticks(now) >= Ticks(found.ftLastWriteTime) + minAge;
            const std::optional<std::string> ascii = AsciiName(name);
            if (plainFile && oldEnough && ascii && IsTemporaryName(*ascii)) {
                ::DeleteFileW((wideFolder + name).c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    } catch (...) {
        // No room for the names: nothing is removed this time.
    }
}

}  // namespace mivo::platform
