// The record of this run of the program: the moments it reached, each
// noted where it happens, and how it ended, written as one line of the
// user's record of starts (record_store.h) when the run ends. Noting costs
// a clock read; the session is found and the line made only once the
// window is up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace posix {

enum class Outcome { kNone, kOpened, kCancelled, kFailed, kCeiling };

// The moments, taken now on the monotonic clock; each counts once (the first).
void NoteStarted();
void NoteShown();
void NoteDelayOver();
void NoteHeld(const std::string& condition);
// The open was handed over; pid is the process started (0: none).
void NoteOpened(pid_t pid);
// How the run ended. A failure replaces what was noted before; otherwise
// the first one counts. A run that opened with nothing noted has opened.
void NoteOutcome(Outcome outcome, const std::string& reason);
// How a close request came ("its window was closed", "SIGTERM"): the
// reason of a run cancelled by it. The first one counts.
void NoteCloseHow(const std::string& how);

// What ties a run's lines together and places them.
struct RunIdentity {
  std::string run;      // unique id of this run
  std::string setup;    // the set-up's name, else the program's folder
  std::string session;  // the log-in session ("" when unknown)
  std::int64_t login_ms = -1;  // its start, ms since the epoch (-1: unknown)
  std::string folder;   // where the record is kept ("" when nowhere)
};
// Found once, when first asked.
const RunIdentity& Identity();
// Seconds after log-in of a monotonic moment (ms), to the millisecond.
double SinceLogin(const RunIdentity& id, std::int64_t monotonic_ms);

// The set-up a program at module_path belongs to: the name of its folder
// when that folder is in data_home/vornhale (a set-up made by
// vornhale-setup), else the folder itself.
std::string SetupName(const std::string& module_path, const std::string& data_home);

// What the observer of an opened target saw, in monotonic ms (-1: not seen).
struct TargetReport {
  pid_t pid = 0;
  std::int64_t window = -1;  // its first window appeared
  std::int64_t ended = -1;   // the target and its family were gone
  std::int64_t watched_until = -1;  // the observer's end
  std::int64_t cpu_ms = -1, io_bytes = -1;  // -1: not measured
  // The turn in the start-up queue (WaitFor=turn) it held, given back then
  // and why ("window", "settled", "ended", "cap"); "" when none was held.
  std::int64_t turn_freed = -1;
  std::string turn_freed_by;
};
// The observer's line: kind "window" as soon as the first window appeared,
// kind "target" at its end, with the cost and its impact.
std::string TargetLine(const RunIdentity& id, const char* kind, const TargetReport& r);

// The launch's line, from what was noted.
std::string LaunchLine();
// Writes it, once: "" when written (or written already), else why not.
std::string WriteRunRecord();

// The line as it would be written if the process ended now, kept ready
// for an end in a signal handler. Made again as moments are noted, once
// the window is shown.
void PrepareLastWords();
// Async-signal-safe: appends the prepared line with this outcome and
// reason, unless the record is written already or nothing was prepared.
void WriteLastWords(const char* outcome, const char* reason);

// The monotonic clock in ms.
std::int64_t MonotonicMs();

}  // namespace posix
