// Windows: a file made to look left behind by an earlier run, for the rule
// that a run removes only the leftovers nothing wrote to lately.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace mivo::test {

// Makes the file at path last written an hour ago.
inline void BackDate(const std::string& path)
{
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= 3600ULL * 10'000'000ULL;
    const FILETIME hourAgo{ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &hourAgo));
    ::CloseHandle(file);
}

}  // namespace mivo::test
