#include "DropExpansion.h"

#include "files/DroppedPaths.h"
#include "files/PathDisplay.h"

namespace mivo::app {

std::vector<std::string> ExpandDrop(const std::vector<std::string>& dropped)
{
    // Each path in the system's separators, so that a folder given as
    // "C:/songs" lists "C:\songs\a.mid". Past the limit the listing stops at
    // the first path too many, which the list then refuses with its "too
    // many" box.
    std::vector<std::string> paths;
    paths.reserve(dropped.size());
    for (const std::string& path : dropped) {
        paths.push_back(WithSystemSeparators(path));
    }
    return ExpandDroppedPaths(paths).paths;
}

}  // namespace mivo::app
