#include "DropExpansion.h"

namespace mivo::app {

std::vector<std::string> ExpandDrop(const std::vector<std::string>& dropped)
{
    return dropped;
}

}  // namespace mivo::app
