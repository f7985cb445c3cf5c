// The texts a test expects the programs to show. The suites that show texts
// run twice: as the programs' own texts (Japanese: a Japanese or the C
// locale) and, with MIVO_TEST_LANGUAGE=en set beside a locale of another
// language, in English. The catalog's own content is checked by the
// engine's language test.
#pragma once

#include "language/Language.h"
#include "language/MessageCatalog.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace mivo::test {

[[nodiscard]] inline Language ExpectedLanguage()
{
    const char* language = std::getenv("MIVO_TEST_LANGUAGE");
    return language != nullptr && std::string_view(language) == "en" ? Language::English : Language::Japanese;
}

// One of the program's own texts as the programs are expected to show it.
[[nodiscard]] inline std::string Shown(std::string_view text)
{
    static const ShownTexts shown(ExpectedLanguage());
    return std::string(shown(text));
}

}  // namespace mivo::test
