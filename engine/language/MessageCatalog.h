// The program's translations: gettext catalogs (po/*.po), compiled by msgfmt
// at build time and built into the programs, so that a copy of either
// program speaks its languages wherever it is put and no C library's gettext
// is needed (MinGW has none).
//
// The program's own texts, Japanese, are the catalogs' keys (msgid): the
// constants of TextsAndLimits.h and the labels of the window's layout. A text
// a catalog does not hold, such as the English file-error texts, is shown as
// it is.
#pragma once

#include "language/Language.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivo {

// The gettext domain of the catalogs (the window's wxTranslations loads it).
inline constexpr std::string_view kCatalogDomain = "mivochord";

// The compiled English catalog (a .mo file), as built into the program.
[[nodiscard]] std::span<const unsigned char> EnglishCatalogFile();

// The translations of one compiled catalog.
class MessageCatalog {
public:
    // Nothing when the bytes are not a whole .mo file.
    [[nodiscard]] static std::optional<MessageCatalog> FromMoFile(std::span<const unsigned char> file);

    // The translation of text, or text itself where the catalog has none.
    [[nodiscard]] std::string_view Translated(std::string_view text) const;

    [[nodiscard]] std::size_t size() const { return translations_.size(); }

private:
    std::map<std::string, std::string, std::less<>> translations_;
};

// The texts as shown to a user of one language: the program's own texts
// (Japanese) as they are, or their translations.
class ShownTexts {
public:
    explicit ShownTexts(Language language);

    [[nodiscard]] std::string_view operator()(std::string_view text) const;

private:
    std::optional<MessageCatalog> catalog_;
};

}  // namespace mivo
