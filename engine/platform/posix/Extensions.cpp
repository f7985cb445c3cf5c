// The POSIX side of Extensions.h, for a system the program knows nothing
// more of: no unnamed files (every output's temporary is named), no extended
// attributes carried over, the online CPUs as the usable ones, and the C
// library's heap and stacks as they come.
#include "platform/posix/Extensions.h"

#include <cerrno>

#include <unistd.h>

namespace mivo::platform {

int OpenUnnamedFileIn(const char*)
{
    errno = EOPNOTSUPP;
    return -1;
}

int LinkUnnamedAs(int, const std::string&)
{
    errno = EOPNOTSUPP;
    return -1;
}

void CarryExtendedAttributesOver(int, int) {}

unsigned CpusThisProcessMayUse()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 0;
}

void PrepareThreadsAndHeap() {}

}  // namespace mivo::platform
