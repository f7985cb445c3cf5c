// How the run tells when two list entries touch one file: the order of
// reads, and the outputs kept off the inputs.
#pragma once

#include "platform/FileIdentity.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace mivo {

// The keys of one entry's input and of its output's name.
struct EntryKeys {
    platform::FileKey input;
    platform::FileKey output;
};

// Which earlier list entry each file's read must wait for, so that a run
// with several files in flight reads every file, and finds every old output,
// as a run one after another would: after every earlier entry that writes or
// reads it is done. Entries
// are one file by platform::SameFile, so another spelling, a link or a hard
// link of a path waits as the path itself does. Asked for entries in list
// order, one at a time; each answer costs a few status queries, so the first
// file's is ready at once.
class FileAccessOrder {
public:
    explicit FileAccessOrder(std::span<const std::string> paths) : paths_(paths) {}

    // For entry `i`, asked for `i` = 0, 1, 2 ... in turn: the last earlier
    // entry that reads or writes the file entry `i` reads or the file its
    // output replaces, or nothing. `keys`, when given, receives the keys of
    // the entry's input and output as they are now: when no earlier entry
    // touches either, they are still so when the output is put in place.
    [[nodiscard]] std::optional<std::size_t> ReadWaitsFor(std::size_t i, EntryKeys* keys = nullptr);

private:
    // The last entry that touched the file of `key`, or nothing.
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
// output's name), or as any other entry's input, earlier or later in the
// list, reached under another name (a link or hard link elsewhere). An entry
// that names the output's own name is an old output, replaced as every old
// output is. The run asks for each entry in list order, just before its
// output is put in place, and tells of each output put in place: its name
// then holds a new file, and the old one's identity may be given to another.
class InputProtection {
public:
    explicit InputProtection(std::span<const std::string> paths) : paths_(paths) {}

    // Notes every entry's input, which the questions need, once: a few status
    // queries per entry, most of a millisecond on some systems, so seconds
    // over a long list. `stopAsked` is looked at before each entry: when it
    // says stop, nothing is noted and the answer is false (the next call
    // starts again). True once every input is noted.
    [[nodiscard]] bool NoteEveryInput(const std::function<bool()>& stopAsked = {});
    // Whether entry `i`'s output would be written over its own input or over
    // another entry's. The first question notes every entry's input, unless
    // NoteEveryInput did. `known` are the entry's keys as they are now, when
    // the one who asks has them (the system is then asked nothing).
    [[nodiscard]] bool OutputWouldOverwriteAnInput(std::size_t i, const EntryKeys* known = nullptr);
    // Entry `i`'s output, just asked about, has been put in place: the file
    // now at its name is `written` when the one who tells knows it (the
    // system is then asked nothing).
    void NoteOutputReplaced(std::size_t i, const std::optional<platform::FileId>& written = std::nullopt);

private:
    // Whether an input that is the same file as `output` was named otherwise
    // than `output`: `names` holds the names its inputs came by.
    [[nodiscard]] static bool NamedOtherwise(const std::unordered_set<std::string>* names,
                                             const platform::FileKey& output);

    std::span<const std::string> paths_;
    platform::FileKeyMaker keys_;
    bool inputsNoted_ = false;
    // The names under which the inputs were given, by entry and by identity.
    std::unordered_map<std::string, std::unordered_set<std::string>> namesByEntry_;
    std::unordered_map<platform::FileId, std::unordered_set<std::string>> namesById_;
    // The key of the output last asked about, as it was then.
    platform::FileKey asked_;
};

}  // namespace mivo
