// How an open file is held on POSIX systems, and how their error numbers
// map onto the program's file-error causes.
#pragma once

#include "TextsAndLimits.h"
#include "platform/FileIdentity.h"

#include <optional>
#include <string>

namespace mivo::platform {

struct SystemFile {
    int descriptor = -1;
    // An output written beside its name: the file the name stands for (its
    // links followed), which Commit replaces; the temporary's name, empty
    // while it has none (an unnamed file, linked into its folder only when it
    // is committed); and the old file's descriptor, held locked until it is
    // replaced, or -1 when there was none.
    bool replacing = false;
    std::string target;
    std::string temporary;
    int oldDescriptor = -1;
    // False for an output written ahead of its turn, whose old file is
    // opened and locked only when it is committed.
    bool oldFileChecked = true;
    // An old output rewritten through its own descriptor, in a folder that
    // lets no temporary be made beside it.
    bool inPlace = false;
    // The temporary's identity, taken as an output opened ahead made it.
    std::optional<FileId> temporaryId;
    // Its writing ended (File::EndWriting): descriptor is then a second
    // descriptor of the temporary, the first closed without an error; held
    // when it is locked as the program's own (named temporaries are).
    bool writingEnded = false;
    bool held = false;

    [[nodiscard]] bool IsOpen() const { return descriptor >= 0; }
};

// The cause that describes a system error number best.
[[nodiscard]] FileErrorCause CauseFromErrno(int error);

}  // namespace mivo::platform
