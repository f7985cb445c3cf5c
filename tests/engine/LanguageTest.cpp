// The language the programs speak, and the catalog that gives their English.
#include "language/Language.h"
#include "language/MessageCatalog.h"
#include "TextsAndLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace mivo::test {
namespace {

// Each row is passed to LanguageOfLocale as plain values, so the process's own environment plays
// no part. A row names only the variables it needs; C++ wants designated initializers in the
// members' declaration order, so keep that order when adding one.
TEST(LanguageTest, TheLocaleVariablesAsGettextReadsThem)
{
    struct Case {
        LocaleVariables variables;
        Language language;
    };
    using enum Language;
    const Case cases[] = {
        {{}, Japanese},  // nothing set: the C locale
        {{.lang = "C"}, Japanese},
        {{.lang = "POSIX"}, Japanese},
        {{.lcAll = "C.UTF-8"}, Japanese},
        {{.lang = "ja_JP.UTF-8"}, Japanese},
        {{.lang = "ja"}, Japanese},
        {{.lang = "en_US.UTF-8"}, English},
        {{.lang = "de_DE.UTF-8"}, English},
        {{.lang = "fr_FR@euro"}, English},
        // The first set of LC_ALL, LC_MESSAGES, LANG names the locale.
        {{.lcAll = "de_DE.UTF-8", .lcMessages = "ja_JP.UTF-8", .lang = "ja_JP.UTF-8"}, English},
        {{.lcMessages = "ja_JP.UTF-8", .lang = "de_DE.UTF-8"}, Japanese},
        {{.lcAll = "C.UTF-8", .lang = "de_DE.UTF-8"}, Japanese},
        // LANGUAGE: ignored in the C locale, else the first language the
        // program has; none of them gives English.
        {{.language = "de", .lcAll = "C.UTF-8"}, Japanese},
        {{.language = "de"}, Japanese},
        {{.language = "ja", .lang = "de_DE.UTF-8"}, Japanese},
        {{.language = "de:ja:en", .lang = "en_US.UTF-8"}, Japanese},
        {{.language = "fr:en_GB", .lang = "ja_JP.UTF-8"}, English},
        {{.language = "de:fr", .lang = "ja_JP.UTF-8"}, English},
        {{.language = ":", .lang = "ja_JP.UTF-8"}, Japanese},
    };
    for (const Case& c : cases) {
        const LocaleVariables& v = c.variables;
        // The rows have no names, so the trace spells out all four variables to tell which one
        // failed.
        SCOPED_TRACE("LANGUAGE=" + std::string(v.language) + " LC_ALL=" + std::string(v.lcAll) +
                     " LC_MESSAGES=" + std::string(v.lcMessages) + " LANG=" + std::string(v.lang));
        EXPECT_EQ(LanguageOfLocale(v), c.language);
    }
}

// A Windows language identifier keeps the primary language in its low ten bits and the region
// above them: 0x0411 and 0x0011 both give 0x11, Japanese, while 0x0804 gives 0x04, Chinese.
TEST(LanguageTest, TheWindowsUserInterfaceLanguage)
{
    EXPECT_EQ(LanguageOfUiLanguageId(0x0411), Language::Japanese);  // ja-JP
    EXPECT_EQ(LanguageOfUiLanguageId(0x0011), Language::Japanese);  // ja, no region
    EXPECT_EQ(LanguageOfUiLanguageId(0x0409), Language::English);   // en-US
    EXPECT_EQ(LanguageOfUiLanguageId(0x0407), Language::English);   // de-DE
    EXPECT_EQ(LanguageOfUiLanguageId(0x0804), Language::English);   // zh-CN
}

TEST(LanguageTest, TheBrowsersLanguageTag)
{
    struct Case {
        std::string_view tag;
        Language language;
    };
    // Only the whole first subtag decides, in either case and ended by a hyphen or an underscore.
    // "jam" guards against a mere prefix match, and "de-JA" against a match in the region. An
    // empty tag gives English, unlike a locale with nothing set, which gives Japanese.
    const Case table[] = {
        {"ja", Language::Japanese},    {"ja-JP", Language::Japanese}, {"JA-jp", Language::Japanese},
        {"ja_JP", Language::Japanese}, {"en-US", Language::English},  {"en", Language::English},
        {"jam", Language::English},    {"de-JA", Language::English},  {"", Language::English},
    };
    for (const Case& c : table) {
        EXPECT_EQ(LanguageOfLanguageTag(c.tag), c.language) << c.tag;
    }
}

// Every text the engine hands out for display.
const std::vector<std::string_view> kProgramTexts = {
    kFinishedText,     kNoFilesText,           kNotMidiNameText, kTooManyFilesText, kStoppedText,
    kFileNotFoundText, kCannotOpenText,        kNoMemoryText,    kReadErrorText,    kCannotCreateText,
    kUnsupportedFormatText, kBadFormatText,    kBadDataText,     kBadLengthText,    kTooManyLevelsText,
    kFileListTooltipText,   kOpenFilesCaption, kOpenFoldersCaption, kMidiFilesFilter,
    kPageDropText,     kPageLocalOnlyText,     kPageWritesBesideText, kPageDownloadsText,
    kPageListCaption,  kPageFileColumn,        kPageResultColumn, kPageConvertedText,
    kVolumeKindText,   kExpressionKindText,    kNoteOnKindText,  kNoteOffKindText,  kLevelCountText,
    kLevelLargestText, kLevelsBeforeText,      kLevelsAfterText, kQuietNoteOnsKeptText,
    kLevelsTitleText,  kShowLevelsMenuText,    kCloseText,
};

TEST(LanguageTest, EveryTextHasItsOwnEnglishTranslation)
{
    const ShownTexts english(Language::English);
    // The set holds views, not copies, so the characters they point to must stay valid until the
    // loop ends.
    std::set<std::string_view> translations;
    for (const std::string_view text : kProgramTexts) {
        const std::string_view shown = english(text);
        SCOPED_TRACE(std::string(text) + " -> " + std::string(shown));
        EXPECT_FALSE(shown.empty());
        // Plain English; lines in the list's tooltip.
        const auto plain = [](char c) { return (c >= ' ' && c <= '~') || c == '\n'; };
        // A text still in Japanese fails here: the bytes of its characters lie outside this range,
        // whether char is signed or not.
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), plain)) << "not plain English";
        // insert reports false for words already in the set, so a text listed twice in
        // kProgramTexts fails as well.
        EXPECT_TRUE(translations.insert(shown).second) << "two texts read alike in English";
    }
    EXPECT_EQ(english(kFinishedText), "Finished.");
}

TEST(LanguageTest, JapaneseAndTheFileErrorTextsAreShownAsTheyAre)
{
    const ShownTexts japanese(Language::Japanese);
    for (const std::string_view text : kProgramTexts) {
        EXPECT_EQ(japanese(text), text);
    }
    // The file error texts have no English of their own: both languages must hand them back
    // unchanged.
    const ShownTexts english(Language::English);
    for (const std::string_view text : kFileErrorTexts) {
        EXPECT_EQ(english(text), text);
        EXPECT_EQ(japanese(text), text);
    }
}

TEST(LanguageTest, OnlyAWholeCatalogIsRead)
{
    const auto file = EnglishCatalogFile();
    const auto whole = MessageCatalog::FromMoFile(file);
    ASSERT_TRUE(whole);
    // A lower bound, because the catalog may hold more entries than the list above.
    EXPECT_GE(whole->size(), kProgramTexts.size());

    // Cut anywhere before the end of its last string, or with a wrong magic
    // number, it is no catalog (the run's texts are then shown untranslated).
    for (std::size_t size = 0; size + 1 < file.size(); size += 7) {
        // Steps of seven sample the cuts from zero bytes up to at most two short of the whole.
        // Losing the last byte alone is not tried, as that leaves the last string's characters
        // complete.
        EXPECT_FALSE(MessageCatalog::FromMoFile(file.first(size))) << size << " bytes";
    }
    std::vector<unsigned char> changed(file.begin(), file.end());
    // Flipping all bits of the first magic byte is certain to change it, whatever it held.
    changed[0] ^= 0xFF;
    EXPECT_FALSE(MessageCatalog::FromMoFile(changed));
    // A string's offset past the end.
    changed.assign(file.begin(), file.end());
    // In a MO file's header, the four bytes at 12 give the offset of the table of original
    // strings. They are read here as little-endian and without the top byte, which holds for a
    // table below 16 MiB.
    const std::size_t originals = changed[12] | changed[13] << 8 | changed[14] << 16;
    // A table entry is a four-byte length and then a four-byte offset, so byte 7 is the top byte
    // of the first string's offset. With 0x7F there the offset is at least 0x7F000000, far beyond
    // the file.
    changed[originals + 7] = 0x7F;
    EXPECT_FALSE(MessageCatalog::FromMoFile(changed));
}

}  // namespace
}  // namespace mivo::test
