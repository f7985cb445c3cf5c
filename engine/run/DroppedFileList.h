// The window's list of files: the paths of its last accepted drop (or paste,
// or choice), in drop order, as bytes in the file-name encoding. A value the
// dialog owns and hands to ConvertAll as it is; mivo-convert's expanded
// arguments are a list of the same kind.
#pragma once

#include <string>
#include <vector>

namespace mivo {

using DroppedFileList = std::vector<std::string>;

}  // namespace mivo
