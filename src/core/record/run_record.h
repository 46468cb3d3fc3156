// The record of this run of the program: the moments it reached, each
// noted where it happens, and how it ended, written as one line of the
// user's record of starts (record_store.h) when the run ends. Noting costs
// a clock read; the session is found and the line made only once the
// window is up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record/outcome.h"
#include "platform/posix/clock.h"

namespace posix {

using Outcome = record::Outcome;

// The moments, taken now on the monotonic clock; each counts once (the first).
void NoteStarted();
void NoteShown();
// The run goes on without a splash (no display it can use): why, in a few
// words. Its record says so, and a signal's last words are kept ready from
// here as they are from the window shown.
void NoteNoSplash(const std::string& why);
// The splash's window was shown but could not be drawn (why), or has been
// drawn after all: a splash nobody saw is recorded as none.
void NoteUndrawn(const std::string& why);
void NoteDrawn();
void NoteDelayOver();
void NoteHeld(const std::string& condition);
// The open was handed over; pid is the process started (0: none).
// A document was handed to the desktop's opener, now: its open counts from
// here, and the wait for the opener's verdict is a phase of its own.
void NoteHanded();
// After NoteHanded, this is the opener's verdict.
void NoteOpened(pid_t pid);
// How the run ended. A failure replaces what was noted before; otherwise
// the first one counts. A run that opened with nothing noted has opened.
void NoteOutcome(Outcome outcome, const std::string& reason);
// How a close request came ("its window was closed", "SIGTERM"): the
// reason of a run cancelled by it. The first one counts.
void NoteCloseHow(const std::string& how);

// Whether this run is recorded (platform.h's SetRecordWish): as wished,
// else when the program is a set-up's (SetupName differs from its folder).
void SetRecordWish(std::optional<bool> keep);
bool RecordWanted();

// What ties a run's lines together and places them.
struct RunIdentity {
  std::string run;      // unique id of this run
  std::string setup;    // the set-up's name, else the program's folder
  std::string session;  // the log-in session ("" when unknown)
  std::optional<std::int64_t> login_ms;  // its start, ms since the epoch
  bool graphical = false;  // a graphical log-in (login_session.h), not a run from outside one
  std::string folder;   // where the record is kept ("" when nowhere)
};
// Found once, when first asked.
const RunIdentity& Identity();
// Seconds after log-in (known) of a monotonic moment (ms), to the millisecond.
double SinceLogin(const RunIdentity& id, std::int64_t monotonic_ms);

// The set-up a program at module_path belongs to: the name of its folder
// when that folder is in data_home/vornhale (a set-up made by
// vornhale-setup), else the folder itself.
std::string SetupName(const std::string& module_path, const std::string& data_home);
// The same, but "" when the program is in no set-up's folder.
std::string SetupOf(const std::string& module_path, const std::string& data_home);
// The set-up this process is, by SetupOf its own path and the user's data folder.
std::string ThisSetup();

// What the observer of an opened target saw, in monotonic ms (empty: not
// seen, not measured).
struct TargetReport {
  pid_t pid = 0;
  std::optional<std::int64_t> window;  // its first window appeared
  const char* window_kind = "window";  // as what: kWindowLine (X) or kWaylandWindowLine
  std::optional<std::int64_t> tray_icon;  // its first tray icon appeared
  const char* tray_kind = "";  // which: "status_notifier" (an item on the bus) or "xembed" (docked in an X tray)
  std::optional<std::int64_t> ended;   // the target and its family were gone
  std::optional<std::int64_t> watched_until;  // the observer's end
  std::optional<std::int64_t> cpu_ms, io_bytes;
  // The turn in the start-up queue (WaitFor=turn) it held, given back then
  // and why ("window", "settled", "ended", "cap"); "" when none was held.
  std::optional<std::int64_t> turn_freed;
  std::string turn_freed_by;
};
// The observer's line: kind "window" or "tray_icon" as soon as the user can
// first see the target (its first window, or its first tray icon), kind
// "target" at its end, with the cost and its impact. Each says when it was
// first seen ("seen") and as what ("seen_as").
std::string TargetLine(const RunIdentity& id, const char* kind, const TargetReport& r);
// What the target was first seen as, as "seen_as" says it; "" when not seen.
const char* SeenAs(const TargetReport& r);

// The launch's line, from what was noted.
std::string LaunchLine();

// What the run will wait for, noted before its window is shown: the delay
// in seconds (negative: it arms no timer), the conditions as WaitFor spells
// them, and the ceiling in seconds from the window shown (-1: none).
void NotePlan(double delay_s, const std::vector<std::string>& conditions, std::int64_t ceiling_s);
// The run's first line (kind "shown"), written once when its window is
// shown, so that a start still waiting is in the record; the launch's line
// completes it. A line (kind "held") for each condition as it holds. ""
// when written (or not to be written), else why not.
std::string FirstLine();
std::string WriteFirstLine();
// Writes it, once: "" when written (or written already), else why not.
std::string WriteRunRecord();

// The line as it would be written if the process ended now, kept ready
// for an end in a signal handler. Made again as moments are noted, once
// the window is shown.
void PrepareLastWords();
// Async-signal-safe: appends the prepared line with this outcome and
// reason, unless the record is written already or nothing was prepared.
void WriteLastWords(const char* outcome, const char* reason);

}  // namespace posix
