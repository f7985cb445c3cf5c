// A small file class for whole-file transfer: exclusive opening, one-request
// reads and writes, and a file exception for failures on an open file.
//
// Opening reports failure through its return value and a cause; once a file
// is open, a failing read, write or close, and a write that transfers fewer
// bytes than asked, throw FileException.
//
// An output never lies half-written under its name: its bytes go to a
// temporary in the folder of the file the name stands for, which Commit puts
// in that file's place in one step (a rename), so the name holds the old file
// or the whole new one whenever the program is ended. Only a device or a FIFO
// at the name is written directly.
#pragma once

#include "StopAsked.h"
#include "TextsAndLimits.h"
#include "platform/FileIdentity.h"
// The platform's own way of holding an open file.
#ifdef _WIN32
#include "platform/win32/SystemFile.h"
#else
#include "platform/posix/SystemFile.h"
#endif

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace mivo::platform {

// The causes and their texts live together in TextsAndLimits.h.
using mivo::FileErrorCause;

// One row of a platform's table from its error codes to the causes.
struct SystemErrorCause {
    long error;
    FileErrorCause cause;
};

// The cause of `error` in `table`, or Generic for an error it does not list.
template <std::size_t N>
[[nodiscard]] constexpr FileErrorCause CauseFromTable(const SystemErrorCause (&table)[N], long error)
{
    for (const SystemErrorCause& row : table) {
        if (row.error == error) {
            return row.cause;
        }
    }
    return FileErrorCause::Generic;
}

class FileException : public std::exception {
public:
    FileException(FileErrorCause cause, std::string fullPath);

    [[nodiscard]] FileErrorCause Cause() const { return cause_; }
    // The full path of the file, empty when the failure concerns no named file.
    [[nodiscard]] const std::string& FullPath() const { return fullPath_; }
    // The English file-error text with the path filled in, in UTF-8 like
    // every text of the program (FullPath stays in the encoding of paths).
    [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

private:
    FileErrorCause cause_;
    std::string fullPath_;
    std::string message_;
};

// The English text for `cause`, with %1 replaced by `fullPath` as UTF-8
// text, or by "an unnamed file" when the path is empty.
[[nodiscard]] std::string FileErrorText(FileErrorCause cause, const std::string& fullPath);
// The same with %1 replaced by shownPath, a text that stands for the path.
[[nodiscard]] std::string FileErrorTextShowing(FileErrorCause cause, std::string_view shownPath);

class File {
public:
    enum class Mode {
        // Both modes open without sharing: no other program may have the file
        // open meanwhile.
        ReadExisting,  // an existing regular file, read only
        ReplaceWhole,  // an output, created or replaced whole by Commit; write only
        // The same, written ahead of its turn by the one that prepared the
        // file, so that its turn only puts it in place: on POSIX systems the
        // old file is opened, locked and its permissions carried over now,
        // on Windows it is looked at when the output is committed. Refused
        // (cause AccessDenied) where the name leads to no regular file or to
        // nothing: a device is written in its turn only.
        ReplaceWholeLater,
    };

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes a file that is still open, without reporting errors: used when a
    // failure unwinds past an open file.
    ~File();

    // Opens `path` for `mode`. On failure returns false and sets `cause`; the path rules
    // refuse some paths before any system call, with the cause None.
    [[nodiscard]] bool Open(const std::string& path, Mode mode, FileErrorCause& cause);

    // An input's length, measured by the open on every platform (a length
    // that cannot be measured fails the open); 0 for an output. Asks the
    // system nothing, so it cannot fail.
    [[nodiscard]] std::uint64_t Length() const { return length_; }
    // One read request of `bytes` into `into`; returns the number of bytes
    // read, which may be fewer than asked at the end of the file.
    [[nodiscard]] std::size_t Read(void* into, std::size_t bytes);
    // One read request of `bytes` into `into` from `offset` on, leaving the file's
    // position to no one: threads may read ranges of one file at once (each
    // into its own bytes). Returns the number of bytes read, fewer than asked
    // at the end of the file.
    [[nodiscard]] std::size_t ReadAt(void* into, std::size_t bytes, std::uint64_t offset) const;
    // One write request of `bytes` from `from`; fewer bytes written than
    // asked is a failure.
    void Write(const void* from, std::size_t bytes);
    // One write request of bytes at offset, leaving the file's position to no
    // one: threads may write ranges of one output at once.
    void WriteAt(const void* from, std::size_t bytes, std::uint64_t offset) const;
    // Write for an output that may never take its bytes: a FIFO or a device
    // (on POSIX) waits for room in steps of kStreamWaitMilliseconds, and once
    // it has taken no byte for kStreamStallMilliseconds stopAsked is asked
    // after each; the write is given up, returning false, when it says stop;
    // what went out stays out. A regular file, and any file when stopAsked
    // is empty, is written as by Write. Returns true once every byte is
    // written; failures throw as Write's do.
    [[nodiscard]] bool WriteUnlessStopped(const void* from, std::size_t bytes, const StopAsked& stopAsked);
    // Whether the open output is a device or FIFO written through its name,
    // which has no offsets to write ranges at (WriteAt): always false on
    // Windows, which opens disk files only.
    [[nodiscard]] bool IsStream() const;
    // Whether the open output is written to a temporary that has a name in
    // its folder already, one a kill would leave behind (an unnamed one on
    // Linux gets its name only as it is put in place).
    [[nodiscard]] bool HasNamedTemporary() const;
    // The identity an output opened ahead will have under its name once
    // committed (its temporary's), where the system gave it as the temporary
    // was made; nothing otherwise (always on Windows).
    [[nodiscard]] std::optional<FileId> TemporaryId() const;
    // Ends the writing of an output opened ahead, by the one that wrote it,
    // so that its commit only puts it in place: on POSIX systems the close
    // that reports what the file system could not write is done now (a
    // second descriptor keeps the temporary, locked when it is to take a
    // name beside an old file). A failure throws after discarding the
    // output, as Commit's would. Nothing on Windows.
    void EndWriting();
    // Closes an input, or a device written as an output.
    void Close();
    // Puts a written output in place: flushed to the disk first when flush is
    // set (so that a power cut after it leaves the whole new file too), then
    // closed and renamed over the file its name stands for. An output opened
    // with ReplaceWholeLater may find the old file one it may not replace
    // (as ReplaceWhole would have refused it): it is then discarded and the
    // cause returned. A failure throws after removing the temporary; the old
    // file is then as it was.
    [[nodiscard]] FileErrorCause Commit(bool flush);
    // For an output that is not to be completed (its write failed, or an
    // earlier file ended the run): closes it, ignoring errors, and removes its
    // temporary. The old file under its name stays as it was.
    void Discard() noexcept;

    [[nodiscard]] bool IsOpen() const { return system_.IsOpen(); }
    [[nodiscard]] const std::string& FullPath() const { return fullPath_; }

private:
    [[noreturn]] void ThrowLastError() const;
    // The two halves of Open, each leaving system_ holding the file on
    // success.
    [[nodiscard]] FileErrorCause OpenInput(const std::string& path);
    [[nodiscard]] FileErrorCause OpenOutput(const std::string& path);
    [[nodiscard]] FileErrorCause OpenOutputAhead(const std::string& path);
    // Commit's look at the old file of an output opened ahead.
    [[nodiscard]] FileErrorCause CheckOldFile();
    // Commit's two steps of the system's own (the policy around them is
    // platform/File.cpp's): flushing the output to the disk, which on a
    // failure discards it and throws; and closing a written temporary and
    // putting it in the place of the file its name stands for, which on a
    // failure discards it and throws, or returns why the old file may not be
    // replaced. `flushed` tells it the output was flushed first.
    void FlushOrDiscard();
    [[nodiscard]] FileErrorCause PutWrittenInPlace(bool flushed);

    SystemFile system_;
    std::string fullPath_;
    std::uint64_t length_ = 0;
};

}  // namespace mivo::platform
