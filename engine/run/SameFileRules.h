// How the run tells when two list entries touch one file: the order of
// reads, and the outputs kept off the inputs.
#pragma once

#include "platform/FileIdentity.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace mivo {

// Which earlier list entry each file's read must wait for, so that a run
// with several files in flight reads every file as a run one after another
// would: after every earlier entry that writes or reads it is done. Entries
// are one file by platform::SameFile, so another spelling, a link or a hard
// link of a path waits as the path itself does. Asked for entries in list
// order, one at a time; each answer costs a few status queries, so the first
// file's is ready at once.
class FileAccessOrder {
public:
    explicit FileAccessOrder(std::span<const std::string> paths) : paths_(paths) {}

    // For entry i, asked for i = 0, 1, 2 ... in turn: the last earlier entry
    // that reads or writes the file entry i reads, or nothing.
    [[nodiscard]] std::optional<std::size_t> ReadWaitsFor(std::size_t i);

private:
    // The last entry that touched the file of key, or nothing.
    [[nodiscard]] std::optional<std::size_t> LastTouching(const platform::FileKey& key) const;
    void NoteTouching(const platform::FileKey& key, std::size_t i);

    std::span<const std::string> paths_;
    platform::FileKeyMaker keys_;
    // Both halves of the rule: a file is found by its entry or its identity.
    std::unordered_map<std::string, std::size_t> lastByEntry_;
    std::unordered_map<platform::FileId, std::size_t> lastById_;
};

// Keeps every output off the inputs. An output is not to be written when it
// is the same file as its own input (a link or a hard link of it under the
// output's name), or as an earlier entry's input reached under another name
// (a link or hard link elsewhere). An earlier entry that named the output's
// own name is an old output, replaced as every old output is. The writer
// asks for each entry in list order, just before it opens the output.
class InputProtection {
public:
    // Notes inputPath as the next entry's input and tells whether that
    // entry's output would be written over it or over an input noted before.
    [[nodiscard]] bool OutputWouldOverwriteAnInput(const std::string& inputPath);

private:
    // Whether an earlier input that is the same file as output was named
    // otherwise than output: names holds the names its inputs came by.
    [[nodiscard]] static bool NamedOtherwise(const std::unordered_set<std::string>* names,
                                             const platform::FileKey& output);

    platform::FileKeyMaker keys_;
    // The names under which the inputs so far were given, by entry and by
    // identity.
    std::unordered_map<std::string, std::unordered_set<std::string>> namesByEntry_;
    std::unordered_map<platform::FileId, std::unordered_set<std::string>> namesById_;
};

}  // namespace mivo
