// The program's own texts and its fixed limits, each defined once.
//
// Message texts are UTF-8 byte strings on every platform; paths are bytes in
// the encoding of paths (platform/Multibyte.h), which on Windows is the ANSI
// code page. The empty text means success everywhere in the engine.
#pragma once

#include <array>
#include <climits>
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
// Between the file in progress and the files of the run in the progress window ("12 / 400").
inline constexpr std::string_view kProgressCountSeparator = " / ";
// Stands for the part of a path left out where the whole is too wide to show.
inline constexpr std::string_view kEllipsis = "…";

// --- Texts of the window -------------------------------------------------------
// The list's tooltip: the ways of adding files besides a drop, and of
// removing them.
inline constexpr std::string_view kFileListTooltipText =
    "ファイルやフォルダをここにドロップ\nCtrl+V: コピーしたファイルを貼り付け\nCtrl+O: ファイルを開く\n"
    "Ctrl+Shift+O: フォルダを開く\nDelete: 選択したファイルを一覧から削除\nCtrl+A: すべて選択";
// A drop (or a chosen folder) in which no file to list was found: the list
// stays as it was.
inline constexpr std::string_view kNothingToListText = "MIDIファイルが見つかりません";
// The progress window's line while a drop is being listed; the count of
// the paths listed so far goes beside it.
inline constexpr std::string_view kListingText = "ファイルを一覧にしています…";
// The progress bar's name for screen readers: what it measures.
inline constexpr std::string_view kProgressBarName = "変換の進み具合";
// The list's context menu: removes the selected rows from the list.
inline constexpr std::string_view kRemoveRowsText = "一覧から削除";
// Between a row's file name and its folder ("song.mid — /home/me/music"), so
// that rows of long paths in one folder differ where they begin.
inline constexpr std::string_view kRowFolderSeparator = " — ";
// The captions of the file and folder choosers, and the chooser's filter.
inline constexpr std::string_view kOpenFilesCaption = "MIDIファイルを開く";
inline constexpr std::string_view kOpenFoldersCaption = "フォルダを開く";
inline constexpr std::string_view kMidiFilesFilter = "MIDIファイル (*.mid)|*.mid;*.MID;*.Mid|すべてのファイル|*";

// --- Texts of the browser page (web/) ------------------------------------------
// The buttons, the title and the drop label are the window's (res/IDD_MAIN_DIALOG.xrc);
// the file chooser's label is kOpenFilesCaption, the folder picker's kOpenFoldersCaption.
// The drop area, which takes folders too.
inline constexpr std::string_view kPageDropText = "ここにMIDIファイルやフォルダをドロップ";
// Said once under the title: the conversion happens in the browser.
inline constexpr std::string_view kPageLocalOnlyText = "ファイルはこのコンピュータの外へ送られません";
// Where the outputs go when the browser can write into a folder.
inline constexpr std::string_view kPageWritesBesideText = "出力はフォルダ内の元のファイルの隣に保存されます";
// Where the outputs go elsewhere: downloads (several as one zip).
inline constexpr std::string_view kPageDownloadsText = "出力はダウンロードされます (複数のときは zip にまとめて)";
// The list's caption and its two columns.
inline constexpr std::string_view kPageListCaption = "変換するファイル";
inline constexpr std::string_view kPageFileColumn = "ファイル";
inline constexpr std::string_view kPageResultColumn = "結果";
// The result of a row whose output was written or handed over.
inline constexpr std::string_view kPageConvertedText = "変換済み";
// The name of the zip that carries several outputs as one download.
inline constexpr std::string_view kPageZipName = "Mivo_MIDI.zip";

// --- Texts of the look at a file's loudness data ------------------------------
// The four kinds, as a report and the levels window name them.
inline constexpr std::string_view kVolumeKindText = "音量";
inline constexpr std::string_view kExpressionKindText = "エクスプレッション";
inline constexpr std::string_view kNoteOnKindText = "ノートオン";
inline constexpr std::string_view kNoteOffKindText = "ノートオフ";
// Before the number of values of a kind, and before its largest value.
inline constexpr std::string_view kLevelCountText = "個数";
inline constexpr std::string_view kLevelLargestText = "最大";
// Before the sketch of the values as the file holds them, and as converted.
inline constexpr std::string_view kLevelsBeforeText = "変換前";
inline constexpr std::string_view kLevelsAfterText = "変換後";
// Before the number of quiet note-ons that the rescale keeps at velocity 1
// where the square law alone would make them note-offs.
inline constexpr std::string_view kQuietNoteOnsKeptText = "ベロシティ1に保つノートオン";
// The levels window: its caption after the file's name, the list's menu item
// (and Ctrl+I) that opens it, and its button.
inline constexpr std::string_view kLevelsTitleText = "音量データ";
inline constexpr std::string_view kShowLevelsMenuText = "音量データを表示";
inline constexpr std::string_view kCloseText = "閉じる";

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
// An output is written to a temporary beside it, named with these around the
// process and a count: hidden, never ending in the extension, so that no
// output, input or folder listing takes it, and plainly the program's own
// should a killed run leave one.
inline constexpr std::string_view kTemporaryPrefix = ".Mivo_";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// --- Limits ------------------------------------------------------------------
// A temporary of the program's name is taken for a killed run's leftover, and
// removed by a later run, only when no program holds it and nothing has
// written to it for this long: a writer takes its hold a moment after it
// creates the file, and that moment must not look like a leftover however
// busy the machine is.
inline constexpr long long kLeftoverTemporaryMinAgeSeconds = 10;
// Bytes after the file data in every loaded buffer. The scan reads past the
// end of short or broken files into this area instead of testing each read.
inline constexpr std::int32_t kGuardSize = 0x10000;
// Of the guard, the bytes the scan can read past the file data, and all the
// run lays the ramp 00 01 .. 09 over (the bound is worked out beside the
// walk, in MidiScan.cpp).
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
// A file from this size up has its tracks walked by several threads when the
// scan is given more than one; below it, starting threads costs more than the
// split saves (bench/RESULTS.md).
inline constexpr std::int32_t kConcurrentScanMinBytes = 1 << 20;
// A file of one track split among threads: how far each part's walk and the
// walk of the part before it are compared for a point where they agree (from
// where the later part starts), in bytes and in events, whichever ends
// first. Past it without one, the walk before goes on over the part.
inline constexpr std::int64_t kTrackSplitAgreementBytes = std::int64_t{16} << 10;
inline constexpr std::size_t kTrackSplitAgreementPoints = 4096;
// The scan and the rescale of a large file ask whether they are still wanted
// (a stop, an earlier file's failure) after about this many bytes: a few
// milliseconds of work, so a stop ends them at once, and a cost lost against
// the walk itself.
inline constexpr std::int64_t kStopCheckBytes = std::int64_t{4} << 20;
// How long a write to an output that is not a regular file (a FIFO, a
// device) waits for room at a time, and how long such an output may take no
// byte before a stop ends its write: a reader that reads (if slowly) gets the
// whole output, as a regular file does, and one that never reads holds a
// stopped run for well under half a second.
inline constexpr int kStreamWaitMilliseconds = 50;
inline constexpr int kStreamStallMilliseconds = 200;
static_assert(kStreamStallMilliseconds % kStreamWaitMilliseconds == 0);
// Outputs a run writes ahead of their turn to a temporary with a name of its
// own (where the file system has no unnamed files, and on Windows), at most,
// and the bytes they hold in all: a kill leaves each such temporary behind,
// so they are bounded by a few files instead of by the files in flight. A
// file beyond the bytes alone is written in its turn, into the one temporary
// of the run's writer.
inline constexpr std::size_t kMostNamedTemporariesAhead = 4;
inline constexpr std::size_t kMostNamedBytesAhead = std::size_t{16} << 20;
// Replaced old outputs whose descriptors wait to be closed, off the writer's
// path, at most. They count among the descriptors a run holds: beside them
// one input per reader, and one temporary and its old file per file in flight.
inline constexpr std::size_t kMostOldFilesClosing = 4;
// Files prepared at once (readers of a run), at most, when a run is asked for
// more.
inline constexpr std::size_t kMaxJobs = 256;
// Readers of a run when nothing else is asked for, and never more than the
// usable CPUs. Each reader also writes its file's output beside its name, so
// on a batch of 1,000 small files (bench/RESULTS.md) the scans and writes
// bound the run, and eight readers beat five by a fifth on a quiet machine
// (0.79-0.85 against 1.04-1.09 x the copy yardstick); ten gained little more,
// and on a busy machine five and eight were within the rounds' spread.
inline constexpr std::size_t kDefaultJobs = 8;
// A file is read in requests of this size, the run asked between them whether
// the read is still wanted: a read of a later file is abandoned within one such
// request once an earlier file has failed or a stop was requested.
inline constexpr std::size_t kReadChunkBytes = std::size_t{4} << 20;
// Loudness data are rescaled so that the largest value of a kind becomes this.
inline constexpr int kFullLevel = 127;

}  // namespace mivo
