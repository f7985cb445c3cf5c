// Names for the cases of a parameterised test, made from what each case
// proves, so that a failure reads as a sentence ("AFormat2FileIsRefused")
// rather than a number.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace mivo::test {

// The letters and digits of text, each word starting with a capital: a valid
// test name for any text that holds a letter or digit.
[[nodiscard]] inline std::string TestNameFrom(std::string_view text)
{
    std::string name;
    bool wordStart = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}

}  // namespace mivo::test
