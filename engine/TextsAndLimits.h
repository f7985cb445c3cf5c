// The program's own texts and its fixed limits, each defined once.
//
// Message texts are UTF-8 byte strings on every platform; paths are bytes in
// the encoding of paths (platform/Multibyte.h), which on Windows is the ANSI
// code page. The empty text means success everywhere in the engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace mivo {

using MessageText = std::string;

// --- Texts of the conversion run -------------------------------------------
// Shown when a whole run went through.
inline constexpr std::string_view kFinishedText = "終了しました";
// The list holds no path at all.
inline constexpr std::string_view kNoFilesText = "ファイルを指定して下さい";
// A listed path does not end in ".mid" (written with full-width letters on purpose).
inline constexpr std::string_view kNotMidiNameText = "ＭＩＤファイルを指定して下さい";
// A drop (or a command line) carries more paths than the list has slots for.
inline constexpr std::string_view kTooManyFilesText = "ファイルが多過ぎます";
// A run ended early on request (中止, an interrupt) before every file was converted.
inline constexpr std::string_view kStoppedText = "中止しました";
// Between the files written and the files of the run in the progress window ("12 / 400").
inline constexpr std::string_view kProgressCountSeparator = " / ";

// --- Texts of file transfer ------------------------------------------------
inline constexpr std::string_view kFileNotFoundText = "ファイルが見つかりません";
inline constexpr std::string_view kCannotOpenText = "ファイルをオープンできません";
inline constexpr std::string_view kNoMemoryText = "メモリを確保できませんでした";
inline constexpr std::string_view kReadErrorText = "読込エラー";
inline constexpr std::string_view kCannotCreateText = "ファイルを作成できませんでした";

// --- Texts of the MIDI scan ------------------------------------------------
// Not "MThd", header length 6, format 0 or 1.
inline constexpr std::string_view kUnsupportedFormatText = "変換できないMIDIフォーマットです";
// A track chunk does not begin with "MTrk".
inline constexpr std::string_view kBadFormatText = "MIDIフォーマットが異常です";
// An event lies outside the file data, or a track does not end at its length.
inline constexpr std::string_view kBadDataText = "MIDIデータが異常です";
// The chunks do not end exactly at the end of the file.
inline constexpr std::string_view kBadLengthText = "データ長が異常です";
// One kind of loudness data occurs more often than an offset list can hold.
inline constexpr std::string_view kTooManyLevelsText = "音量データが多過ぎます";

// --- File errors ---------------------------------------------------------------
// Why a file operation failed, and the English text reported for each cause
// (%1 stands for the file's full path). The table is the one the program
// reports from, so it keeps causes that the program hardly meets:
// DirectoryFull is never raised (neither system reports a full directory
// apart from a full disk), and RemoveCurrentDir only if Windows reported its
// error for a file; None is what an open refused by the path rules reports.
// Every other cause is raised by the platform's file class
// (platform/*/File.cpp) from the system's error codes (EndOfFile by the
// Windows one only).
enum class FileErrorCause : int {
    None = 0,
    Generic = 1,
    FileNotFound = 2,
    BadPath = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidFile = 6,
    RemoveCurrentDir = 7,
    DirectoryFull = 8,
    BadSeek = 9,
    HardIO = 10,
    SharingViolation = 11,
    LockViolation = 12,
    DiskFull = 13,
    EndOfFile = 14,
};
inline constexpr std::size_t kFileErrorCauseCount = 15;
inline constexpr std::array<std::string_view, kFileErrorCauseCount> kFileErrorTexts = {
    "No error occurred.",
    "An unknown error occurred while accessing %1.",
    "%1 was not found.",
    "%1 contains an invalid path.",
    "%1 could not be opened because there are too many open files.",
    "Access to %1 was denied.",
    "An invalid file handle was associated with %1.",
    "%1 could not be removed because it is the current directory.",
    "%1 could not be created because the directory is full.",
    "Seek failed on %1",
    "A hardware I/O error was reported while accessing %1.",
    "A sharing violation occurred while accessing %1.",
    "A locking violation occurred while accessing %1.",
    "Disk full while accessing %1.",
    "An attempt was made to access %1 past its end.",
};
static_assert(static_cast<std::size_t>(FileErrorCause::EndOfFile) + 1 == kFileErrorTexts.size(),
              "every file-error cause has its text, in the order of the causes");
inline constexpr std::string_view kFilePathPlaceholder = "%1";
// Stands in for the path when a file exception carries none.
inline constexpr std::string_view kUnnamedFileText = "an unnamed file";

// --- Naming ------------------------------------------------------------------
// Only files with this extension (any letter case) are converted.
inline constexpr std::string_view kMidiExtension = ".mid";
// Put in front of the input's name to name the output beside it.
inline constexpr std::string_view kOutputPrefix = "Mivo_";

// --- Limits ------------------------------------------------------------------
// Bytes after the file data in every loaded buffer. The scan reads past the
// end of short or broken files into this area instead of testing each read.
inline constexpr std::int32_t kGuardSize = 0x10000;
// Of the guard, the bytes the scan can read: it reads at most 9 bytes past the
// file data, so the run lays the ramp 00 01 .. 09 over these and no more.
//   - The header is bytes 0-11. Only a file of 8 bytes or more can pass its
//     first 10 bytes ("MThd" 00 00 00 06, format 0 or 1), so bytes 10-11 and
//     the first chunk at 14-17 lie at most 9 bytes past 8 bytes of data; a
//     shorter file fails on its first 9 bytes, 8 past an empty file's data.
//   - An event starts at or before the end of the data. Its delta time stops
//     at the guard's 00, its status is read at most 1 byte past the data (the
//     guard's 01, a data byte), a length at most 1 byte past, and a channel
//     event's two data bytes at most 2 past. So a track walk ends at most 3
//     bytes past the data, or 4 for a track of length 0 whose "MTrk" was the
//     last data, and the next chunk's 4 name bytes end at most 7 past. The
//     ramp never spells "MTrk", so a chunk's length is read only in the data.
inline constexpr std::int32_t kGuardReadBytes = 10;
static_assert(kGuardReadBytes <= kGuardSize);
// Sizes and offsets are signed 32-bit, and file plus guard must fit in one.
inline constexpr std::int64_t kMaxFileSize =
    std::numeric_limits<std::int32_t>::max() - kGuardSize;  // 2,147,418,111
// Path slots of the dropped-file list; one drop fills at most all but one.
inline constexpr std::size_t kDroppedFileSlots = 100000;
inline constexpr std::size_t kMaxDroppedFiles = kDroppedFileSlots - 1;
// Entries of each offset list: 2^24, far beyond any musical file.
inline constexpr std::size_t kOffsetListCapacity = std::size_t{1} << 24;
// Blocks the buffer pool remembers; a run holds one at a time.
inline constexpr std::size_t kPoolSlots = 256;
// Files converted at once, at most, when a run is asked for more.
inline constexpr std::size_t kMaxJobs = 256;
// A path of this many bytes or more is refused before it is opened.
inline constexpr std::size_t kMaxPathBytes = 260;
// A variable-length quantity in a MIDI file has at most four bytes.
inline constexpr int kMaxQuantityBytes = 4;
// Loudness data are rescaled so that the largest value of a kind becomes this.
inline constexpr int kFullLevel = 127;

}  // namespace mivo
