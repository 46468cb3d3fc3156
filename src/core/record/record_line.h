// One line of the record of starts, the one struct both its writers (the
// launch, its observer, the signal handler's last words) and its reader
// use, with its JSON both ways: the key names are written in
// record_line.cpp and nowhere else. A moment not reached, or not known, is
// an empty optional in here and null in the file, and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace posix {

// The kinds of line: the launcher's at its end, the observer's as soon as
// the user can first see the target (its first window, X or native
// Wayland, or its first tray icon), and the observer's at its end.
constexpr char kLaunchLine[] = "launch";
constexpr char kWindowLine[] = "window";
// The same when the first window is a native Wayland toplevel.
constexpr char kWaylandWindowLine[] = "wayland_window";
constexpr char kTrayIconLine[] = "tray_icon";
constexpr char kTargetLine[] = "target";
// The launcher's first line, as soon as its window is shown (what it will
// wait for), and one as each condition holds: a start still waiting is in
// the record; its launch line completes it.
constexpr char kShownLine[] = "shown";
constexpr char kHeldLine[] = "held";
// The observer's when it gave a turn back other than with another line.
constexpr char kTurnLine[] = "turn";

struct RecordLine {
  std::string run, kind, setup;
  std::optional<std::string> session, login;  // login: ISO 8601, as written
  // Seconds after log-in.
  std::optional<double> started, shown, delay_over, opened, window, ended, watched_until;
  std::optional<std::string> no_splash;  // the launch's: why it showed no splash
  // The observer's: when the user could first see the target, and as what
  // ("window", "wayland_window", "tray_icon"); its first tray icon and its kind
  // ("status_notifier", "xembed").
  std::optional<double> seen, tray_icon;
  std::optional<std::string> seen_as, tray_kind;
  std::vector<std::pair<std::string, std::optional<double>>> waited;  // in the order they held
  std::optional<long> pid, launcher;
  std::optional<std::int64_t> cpu_ms, io_kb;
  std::optional<std::string> impact;
  std::optional<std::string> outcome, reason;  // the launch's; reason null once opened
  // The launcher's: whether its session is a graphical log-in.
  std::optional<bool> graphical;
  // The launcher's first line: the boot it ran in (the kernel's boot id),
  // so that its pid taken again after a reboot is not taken for it.
  std::optional<std::string> boot;
  // The first line's: its delay in seconds, what it waits for (as WaitFor
  // spells it), when it opens at the latest (seconds after log-in).
  std::optional<double> delay, ceiling;
  std::optional<std::vector<std::string>> wait_for;
  // The launch's, for a document: when the opener's verdict came (opened
  // is its handing over).
  std::optional<double> verdict;
  // The observer's, with WaitFor=turn: when the start gave its turn in the
  // start-up queue back, and why ("window", "settled", "ended", "cap").
  std::optional<double> turn_freed;
  std::optional<std::string> turn_freed_by;
};

// The line as JSON, its keys in the order of the struct; a launch line
// carries every key (the observer's null), the others theirs.
std::string ToJson(const RecordLine& line);
// The line read back; false when it is no JSON object with a run.
bool FromJson(const std::string& text, RecordLine& line);

// A launch line cut where its outcome's value and its reason's value go,
// for a signal handler that can only copy bytes: head + outcome + middle +
// reason + tail is the line (neither may need JSON escapes).
struct LineParts {
  std::string head, middle, tail;
};
LineParts SplitAtOutcome(RecordLine line);

}  // namespace posix
