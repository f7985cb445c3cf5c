// What an interrupt does to mivo-convert: the run finishes the output being
// written, starts no other and reports kStoppedText, and the program exits
// as an interrupted program does, with 128 + the signal.
#pragma once

namespace mivo::cli {

// From now on SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break and
// closing the console) ask the run to stop instead of ending the process.
// A second interrupt changes nothing: ending at once could cut an output.
void StopRunOnInterrupts();

// To be called when the run has ended and its text is out: status, or
// 128 + the first interrupt's signal when one came. An interrupt that came
// after the last file was taken stops nothing, so the text is the run's
// own (every file converted, say), but the status still tells the caller
// that the user interrupted, so that a script stops there too. A console
// being closed waits for this call.
[[nodiscard]] int ExitStatusAfterRun(int status);

}  // namespace mivo::cli
