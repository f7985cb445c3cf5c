#include "DropExpansion.h"

#include "files/DroppedPaths.h"

namespace mivo::app {

std::vector<std::string> ExpandDrop(const std::vector<std::string>& dropped)
{
    // Past the limit the listing stops at the first path too many, which the
    // list then refuses with its "too many" box.
    return ExpandDroppedPaths(dropped).paths;
}

}  // namespace mivo::app
