// Temporaries a killed run left beside its outputs, found and removed by a
// later run.
#pragma once

#include <string>

namespace mivo::platform {

// Removes from the folder at `folder` (empty: the current folder) every
// temporary of the program's own name (IsTemporaryName) that no running
// program holds and that has not been written to for
// kLeftoverTemporaryMinAgeSeconds: a writer holds its temporary from its
// creation until it has its output's name (on Linux an exclusive lock, on
// Windows the handle opened without sharing), and the age covers the moment
// between the creation and that hold. Whatever cannot be listed, looked at or
// removed is left as it is: this is tidying, never a failure of the run.
void RemoveLeftoverTemporaries(const std::string& folder) noexcept;

}  // namespace mivo::platform
