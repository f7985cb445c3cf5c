// Outputs that are not regular files: the Windows file class opens disk
// files only (GetFileType), whose writes never wait for a reader, so every
// output is written as Write does, and stopAsked is never asked.
#include "platform/File.h"

namespace mivo::platform {

bool File::WriteUnlessStopped(const void* from, std::size_t bytes, const StopAsked& /*stopAsked*/)
{
    Write(from, bytes);
    return true;
}

bool File::IsStream() const
{
    return false;
}

}  // namespace mivo::platform
