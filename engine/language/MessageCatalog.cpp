#include "language/MessageCatalog.h"

#include <cstdint>

// Generated at build time from po/en.po (msgfmt, then as an array).
#include "EnglishCatalog.inc"

namespace mivo {

namespace {

// A .mo file: a header of 32-bit numbers, little-endian as the build asks
// msgfmt for, then two tables of (length, offset) pairs, originals and
// translations, each string ending in a NUL that its length leaves out.
constexpr std::uint32_t kMoMagic = 0x950412DE;
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kOriginalsAt = 12;
constexpr std::size_t kTranslationsAt = 16;
constexpr std::size_t kHeaderBytes = 20;
constexpr std::size_t kEntryBytes = 8;

class MoReader {
public:
    explicit MoReader(std::span<const unsigned char> file) : file_(file) {}

    std::optional<std::uint32_t> Number(std::size_t at) const
    {
        if (at > file_.size() || file_.size() - at < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = file_[at + 3 - i];
            value = (value << 8) | byte;
        }
        return value;
    }

    // The string of table entry index, with its NUL inside the file.
    std::optional<std::string_view> String(std::uint32_t table, std::uint32_t index) const
    {
        const std::size_t at = std::size_t{table} + std::size_t{index} * kEntryBytes;
        const auto length = Number(at);
        const auto offset = Number(at + 4);
        if (!length || !offset || *offset > file_.size() || file_.size() - *offset <= *length ||
            file_[*offset + *length] != 0) {
            return std::nullopt;
        }
        return std::string_view(reinterpret_cast<const char*>(file_.data()) + *offset, *length);
    }

private:
    std::span<const unsigned char> file_;
};

}  // namespace

std::span<const unsigned char> EnglishCatalogFile()
{
    return kEnglishCatalog;
}

std::optional<MessageCatalog> MessageCatalog::FromMoFile(std::span<const unsigned char> file)
{
    MoReader reader(file);
    if (file.size() < kHeaderBytes || reader.Number(0) != kMoMagic) {
        return std::nullopt;
    }
    const auto count = reader.Number(kCountAt);
    const auto originals = reader.Number(kOriginalsAt);
    const auto translations = reader.Number(kTranslationsAt);
    MessageCatalog catalog;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto original = reader.String(*originals, i);
        const auto translation = reader.String(*translations, i);
        if (!original || !translation) {
            return std::nullopt;
        }
        // The entry of the empty key is the catalog's header, no text.
        if (!original->empty()) {
            catalog.translations_.emplace(*original, *translation);
        }
    }
    return catalog;
}

std::string_view MessageCatalog::Translated(std::string_view text) const
{
    const auto found = translations_.find(text);
    return found == translations_.end() ? text : std::string_view(found->second);
}

ShownTexts::ShownTexts(Language language)
{
    if (language == Language::English) {
        catalog_ = MessageCatalog::FromMoFile(EnglishCatalogFile());
    }
}

std::string_view ShownTexts::operator()(std::string_view text) const
{
    return catalog_ ? catalog_->Translated(text) : text;
}

}  // namespace mivo
