// What a system adds to POSIX that the program uses where it has it: written
// for Linux in platform/linux/Extensions.cpp, and with POSIX alone in
// platform/posix/Extensions.cpp, which any other POSIX system builds (the
// posix-generic preset builds it on Linux too). The rest of posix/ calls
// only POSIX and these.
#pragma once

#include <string>

namespace mivo::platform {

// Opens a file with no name in `folder` for writing, which vanishes if the
// program is ended before it is linked under a name: a killed run leaves
// nothing. Returns the descriptor, or -1 with errno set; EOPNOTSUPP (also
// EISDIR or EINVAL from a file system or kernel without them) where there
// are no such files, and the caller makes a named temporary instead.
[[nodiscard]] int OpenUnnamedFileIn(const char* folder);

// Links the unnamed file of `descriptor` under `name`. Returns 0, or -1 with
// errno set (EEXIST when the name is taken).
[[nodiscard]] int LinkUnnamedAs(int descriptor, const std::string& name);

// Copies the extended attributes an output keeps across a replacement from
// the old file to the new one, as far as the file system holds them; one
// that cannot be copied is left out. Nothing where the system has none.
void CarryExtendedAttributesOver(int oldDescriptor, int newDescriptor);

// How many CPUs this process may run on, or 0 when the system does not say.
[[nodiscard]] unsigned CpusThisProcessMayUse();

// Sets the C library up for the run's threads: one heap for all of them and
// small stacks, so that the address space a run one file at a time has for
// its files is not taken by idle heaps and stacks. Nothing where the library
// offers no such settings.
void PrepareThreadsAndHeap();

}  // namespace mivo::platform
