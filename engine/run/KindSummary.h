// The four kinds as every look at a file's loudness data names them (the
// report, the levels window, the browser page), and the figures a person
// or a screen reader is told of each.
#pragma once

#include "TextsAndLimits.h"
#include "language/MessageCatalog.h"
#include "midi/LevelStatistics.h"

#include <array>
#include <string>
#include <string_view>

namespace mivo {

// The kinds in the order a report gives them, with their names.
struct ReportedKind {
    LevelKind kind;
    std::string_view jsonName;  // the key in a JSON report
    std::string_view text;      // the program's own name of the kind
};
inline constexpr std::array<ReportedKind, kLevelKindCount> kReportedKinds = {{
    {LevelKind::Volume, "volume", kVolumeKindText},
    {LevelKind::Expression, "expression", kExpressionKindText},
    {LevelKind::NoteOn, "note_on", kNoteOnKindText},
    {LevelKind::NoteOff, "note_off", kNoteOffKindText},
}};

// "Volume: count 12, largest 100", in the language of `shown`: the figures a
// screen reader says of a kind.
[[nodiscard]] std::string KindSummary(const ReportedKind& kind, const KindLevels& levels, const ShownTexts& shown);

}  // namespace mivo
