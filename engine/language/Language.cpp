/*
 * Reduces POSIX locale variables, a browser's language tag or a Windows language number to one of
 * two languages, through three stateless functions of which only the locale one uses the helpers.
 */
#include "language/Language.h"

namespace mivo {

namespace {

// "ja_JP.UTF-8@modifier" -> "ja".
std::string_view LanguagePart(std::string_view localeName)
{
    return localeName.substr(0, localeName.find_first_of("_.@"));
}

bool IsPortableLocale(std::string_view localeName)
{
    const std::string_view language = LanguagePart(localeName);
    // Empty covers both nothing set and a name such as ".UTF-8".
    return language.empty() || language == "C" || language == "POSIX";
}

std::string_view FirstSet(const LocaleVariables& variables)
{
    for (const std::string_view value : {variables.lcAll, variables.lcMessages, variables.lang}) {
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

Language OfLanguageName(std::string_view language)
{
    return language == "ja" ? Language::Japanese : Language::English;
}

}  // namespace

Language LanguageOfLocale(const LocaleVariables& variables)
{
    const std::string_view locale = FirstSet(variables);
    if (IsPortableLocale(locale)) {
        return Language::Japanese;
    }
    bool anyPreference = false;
    std::string_view preferences = variables.language;
    while (!preferences.empty()) {
        const std::size_t end = preferences.find(':');
        const std::string_view language = LanguagePart(preferences.substr(0, end));
        if (language == "ja" || language == "en") {
            return OfLanguageName(language);
        }
        // An empty entry is no preference, so ":" leaves the choice to the locale, while "fr"
        // gives English even under ja_JP.
        anyPreference = anyPreference || !language.empty();
        // Without a further colon, end + 1 would wrap to 0 and the loop would read the same entry
        // forever.
        preferences = end == std::string_view::npos ? std::string_view{} : preferences.substr(end + 1);
    }
    return anyPreference ? Language::English : OfLanguageName(LanguagePart(locale));
}

Language LanguageOfLanguageTag(std::string_view tag)
{
    const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
    // The size test keeps both indexes in range and rejects longer codes such as "jav"; either
    // letter case passes.
    const bool japanese = primary.size() == 2 && (primary[0] == 'j' || primary[0] == 'J') &&
                          (primary[1] == 'a' || primary[1] == 'A');
    return japanese ? Language::Japanese : Language::English;
}

Language LanguageOfUiLanguageId(std::uint16_t languageId)
{
    // PRIMARYLANGID: the low ten bits; LANG_JAPANESE is 0x11.
    constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
    constexpr std::uint16_t kJapanese = 0x11;
    // 0x0411 masks to 0x11: the sublanguage bits drop out.
    return (languageId & kPrimaryLanguageMask) == kJapanese ? Language::Japanese : Language::English;
}

}  // namespace mivo
