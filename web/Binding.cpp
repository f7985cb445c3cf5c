// The engine as the browser page sees it: the one conversion of a buffer, the
// name rules of a drop, and the program's texts in the user's language.
// JavaScript owns each file's bytes in the module's memory and hands their
// place over; strings cross as UTF-8.
#include "TextsAndLimits.h"
#include "files/OutputNaming.h"
#include "language/Language.h"
#include "language/MessageCatalog.h"
#include "midi/ConvertBuffer.h"
#include "midi/LevelStatistics.h"
#include "midi/OffsetLists.h"
#include "run/KindSummary.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

using emscripten::val;

// One page's converter: the offset lists reused from file to file, as each
// worker of a run reuses its own.
class PageConverter {
public:
    // Converts the `size` bytes at `address` in the module's memory in place;
    // the block holds kGuardSize bytes more. The empty text means success.
    std::string Convert(std::uintptr_t address, std::int32_t size)
    {
        return mivo::ConvertBuffer(reinterpret_cast<std::uint8_t*>(address), size, lists_);
    }

    // Converts the file as Convert does and tells what its loudness data
    // look like: { text } when it would not convert, else { text: "",
    // kinds: [{ summary, count, largest, before, after }...] in the report's order (counts
    // of the values 0 to kFullLevel), quietNoteOnsKept }, named in the
    // language of `languageTag`.
    val Levels(std::uintptr_t address, std::int32_t size, const std::string& languageTag)
    {
        const mivo::CountedConversion counted =
            mivo::ConvertAndCount(reinterpret_cast<std::uint8_t*>(address), size, lists_);
        val result = val::object();
        result.set("text", counted.text);
        if (!counted.text.empty()) {
            return result;
        }
        const mivo::ShownTexts shown(mivo::LanguageOfLanguageTag(languageTag));
        val kinds = val::array();
        for (const mivo::ReportedKind& kind : mivo::kReportedKinds) {
            const mivo::KindLevels& levels = counted.levels[kind.kind];
            val reported = val::object();
            reported.set("summary", mivo::KindSummary(kind, levels, shown));
            reported.set("count", static_cast<double>(levels.count));
            reported.set("largest", levels.largest);
            reported.set("before", Counts(levels.before));
            reported.set("after", Counts(levels.after));
            kinds.call<void>("push", reported);
        }
        result.set("kinds", kinds);
        result.set("quietNoteOnsKept", static_cast<double>(counted.levels.quietNoteOnsKept));
        return result;
    }

    // Gives the lists' memory back (after a large file).
    void Release() { lists_.Release(); }

private:
    // The counts of the values 0 to kFullLevel, as numbers of JavaScript.
    template <std::size_t N>
    static val Counts(const std::array<std::int64_t, N>& counts)
    {
        val values = val::array();
        for (std::size_t v = 0; v < mivo::kLevelValueCount; ++v) {
            values.call<void>("push", static_cast<double>(counts[v]));
        }
        return values;
    }

    mivo::LevelOffsetLists lists_;
};

// The text of a file the run refuses by its name, before it is opened: one
// without the MIDI extension. Empty when the name passes.
std::string TextOfName(const std::string& name)
{
    return mivo::HasMidiName(name) ? std::string() : std::string(mivo::kNotMidiNameText);
}

// The text of a file too large for a buffer of the engine, as the loader
// reports it. Empty when it fits.
std::string TextOfSize(double size)
{
    return size > static_cast<double>(mivo::kMaxFileSize) ? std::string(mivo::kNoMemoryText) : std::string();
}

std::string OutputName(const std::string& name)
{
    return mivo::MakeOutputPath(name);
}

bool IsListedInFolder(const std::string& name)
{
    return mivo::IsListedInFolder(name);
}

bool TooManyToList(double count)
{
    return count > static_cast<double>(mivo::kMaxDroppedFiles);
}

bool IsJapanese(const std::string& languageTag)
{
    return mivo::LanguageOfLanguageTag(languageTag) == mivo::Language::Japanese;
}

// The program's own texts the page shows, by name, in the language of
// `languageTag`; `windowLabels` adds the window's labels (read from its
// layout at build time), shown the same way.
val PageTexts(const std::string& languageTag, const val& windowLabels)
{
    const mivo::ShownTexts shown(mivo::LanguageOfLanguageTag(languageTag));
    val texts = val::object();
    const auto add = [&](const char* key, std::string_view text) { texts.set(key, std::string(shown(text))); };
    add("finished", mivo::kFinishedText);
    add("noFiles", mivo::kNoFilesText);
    add("tooManyFiles", mivo::kTooManyFilesText);
    add("stopped", mivo::kStoppedText);
    add("fileNotFound", mivo::kFileNotFoundText);
    add("cannotOpen", mivo::kCannotOpenText);
    add("noMemory", mivo::kNoMemoryText);
    add("readError", mivo::kReadErrorText);
    add("cannotCreate", mivo::kCannotCreateText);
    add("progressSeparator", mivo::kProgressCountSeparator);
    add("openFiles", mivo::kOpenFilesCaption);
    add("openFolders", mivo::kOpenFoldersCaption);
    add("drop", mivo::kPageDropText);
    add("localOnly", mivo::kPageLocalOnlyText);
    add("writesBeside", mivo::kPageWritesBesideText);
    add("downloads", mivo::kPageDownloadsText);
    add("listCaption", mivo::kPageListCaption);
    add("fileColumn", mivo::kPageFileColumn);
    add("resultColumn", mivo::kPageResultColumn);
    add("converted", mivo::kPageConvertedText);
    add("levelsTitle", mivo::kLevelsTitleText);
    add("showLevels", mivo::kShowLevelsMenuText);
    add("close", mivo::kCloseText);
    add("before", mivo::kLevelsBeforeText);
    add("after", mivo::kLevelsAfterText);
    add("quietNoteOnsKept", mivo::kQuietNoteOnsKeptText);
    texts.set("zipName", std::string(mivo::kPageZipName));
    const val keys = val::global("Object").call<val>("keys", windowLabels);
    const int count = keys["length"].as<int>();
    for (int i = 0; i < count; ++i) {
        const std::string key = keys[i].as<std::string>();
        add(key.c_str(), windowLabels[key].as<std::string>());
    }
    return texts;
}

// The texts an engine's failure can carry, as the page shows them, keyed by
// the program's own (Japanese) text: the worker reports the engine's text.
std::string ShownText(const std::string& text, const std::string& languageTag)
{
    return std::string(mivo::ShownTexts(mivo::LanguageOfLanguageTag(languageTag))(text));
}

}  // namespace

EMSCRIPTEN_BINDINGS(mivo_page)
{
    emscripten::class_<PageConverter>("PageConverter")
        .constructor<>()
        .function("convert", &PageConverter::Convert)
        .function("levels", &PageConverter::Levels)
        .function("release", &PageConverter::Release);
    emscripten::function("textOfName", &TextOfName);
    emscripten::function("textOfSize", &TextOfSize);
    emscripten::function("outputName", &OutputName);
    emscripten::function("isListedInFolder", &IsListedInFolder);
    emscripten::function("tooManyToList", &TooManyToList);
    emscripten::function("isJapanese", &IsJapanese);
    emscripten::function("pageTexts", &PageTexts);
    emscripten::function("shownText", &ShownText);
    emscripten::constant("guardSize", mivo::kGuardSize);
}
