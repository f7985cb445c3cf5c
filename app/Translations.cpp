/*
 * Installs, for English, a global wxTranslations whose loader reads its catalog from memory. For
 * another language, or if the catalog fails to load, nothing is installed and texts appear as
 * written in the program.
 */
#include "Translations.h"

#include "language/MessageCatalog.h"

#include <wx/arrstr.h>
#include <wx/translation.h>

#include <memory>

namespace mivo::app {

namespace {

const wxString kDomain = wxString::FromUTF8(kCatalogDomain.data(), kCatalogDomain.size());
const wxString kEnglish = "en";

// wx's own loaders look for .mo files on disk; these are in the executable.
class BuiltInCatalogs : public wxTranslationsLoader {
public:
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override
    {
        // A prefix test, so "en_US" gets the catalog as well as "en".
        if (domain != kDomain || !language.StartsWith(kEnglish)) {
            return nullptr;
        }
        // The buffer only points at the catalog's bytes and does not free them.
        const auto file = EnglishCatalogFile();
        return wxMsgCatalog::CreateFromData(
            wxScopedCharBuffer::CreateNonOwned(reinterpret_cast<const char*>(file.data()), file.size()), domain);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override
    {
        wxArrayString languages;
        if (domain == kDomain) {
            languages.push_back(kEnglish);
        }
        return languages;
    }
};

}  // namespace

void UseLanguage(Language language)
{
    if (language != Language::English) {
        return;
    }
    // Owned here until the catalog has loaded; on failure it is deleted along with its loader. On
    // success wxTranslations::Set takes it over.
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLoader(new BuiltInCatalogs);
    translations->SetLanguage(kEnglish);
    // The keys are the program's own texts, which are Japanese.
    if (translations->AddCatalog(kDomain, wxLANGUAGE_JAPANESE)) {
        wxTranslations::Set(translations.release());
    }
}

}  // namespace mivo::app
