/*
 * Joins one kind's count and largest value into a single line, with each label looked up through
 * `shown`.
 */
#include "run/KindSummary.h"

namespace mivo {

std::string KindSummary(const ReportedKind& kind, const KindLevels& levels, const ShownTexts& shown)
{
    return std::string(shown(kind.text)) + ": " + std::string(shown(kLevelCountText)) + " " +
           std::to_string(levels.count) + ", " + std::string(shown(kLevelLargestText)) + " " +
           std::to_string(levels.largest);
}

}  // namespace mivo
