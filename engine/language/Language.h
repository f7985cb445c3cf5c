// The language the program speaks: Japanese, its own, wherever the user's
// interface language is Japanese or not set at all; English for every other
// language, since English is the one translation the program carries.
#pragma once

#include <cstdint>
#include <string_view>

namespace mivo {

enum class Language { Japanese, English };

// The locale variables gettext reads for messages, each empty when unset.
struct LocaleVariables {
    std::string_view language = {};    // LANGUAGE: a list of languages, by ':'
    std::string_view lcAll = {};       // LC_ALL
    std::string_view lcMessages = {};  // LC_MESSAGES
    std::string_view lang = {};        // LANG
};

// As gettext reads them: the first set of LC_ALL, LC_MESSAGES and LANG names
// the locale; where that is C or POSIX (also C.UTF-8) or nothing is set, the
// program's own texts are shown and LANGUAGE is not looked at, so that
// scripts get the texts they always got. Otherwise LANGUAGE, where set,
// lists the languages in order of preference: the first one the program has
// (Japanese, English) decides, and one with no language the program has
// gives English. Without LANGUAGE the locale's language decides.
[[nodiscard]] Language LanguageOfLocale(const LocaleVariables& variables);

// A browser: from its interface language, a BCP 47 tag (navigator.language,
// "ja-JP", "en-US"); Japanese only where its primary language is Japanese,
// since a browser always names a language.
[[nodiscard]] Language LanguageOfLanguageTag(std::string_view tag);

// Windows: from the user's interface language (a LANGID, as
// GetUserDefaultUILanguage gives it).
[[nodiscard]] Language LanguageOfUiLanguageId(std::uint16_t languageId);

}  // namespace mivo
