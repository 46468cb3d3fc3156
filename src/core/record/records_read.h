// Reading the record of starts: the lines of both files, each run's lines
// merged into one start. Shared by vornhale-setup (log, list, timeline,
// check) and by a launch that waits for another set-up (after:NAME).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace posix {

// One run of the program, from its launcher's line and its observer's.
struct Start {
  std::string run, setup, session, login;  // login as written (ISO 8601)
  std::optional<std::int64_t> login_ms;    // and read
  // Seconds after log-in.
  std::optional<double> started, shown, delay_over, opened, window, ended, watched_until;
  // When the user could first see its target (its first window, or its
  // first tray icon), and as what: "window", "tray_icon" (older records
  // say only "window"); the tray icon's own moment and kind
  // ("status_notifier", "xembed").
  std::optional<double> seen, tray_icon;
  std::string seen_as, tray_kind;
  std::string no_splash;  // why the launcher showed no splash; "" when it showed one
  std::vector<std::pair<std::string, std::optional<double>>> waited;  // in the order they held
  std::string outcome, reason;  // "" while the launcher has written nothing
  long pid = 0, launcher = 0;
  std::string boot;  // the boot its launcher ran in, as its first line says ("" unknown)
  std::optional<std::int64_t> cpu_ms, io_kb;
  std::string impact;   // "" while not measured
  // Its turn in the start-up queue given back (seconds after log-in) and
  // why: "window", "settled", "ended", "cap"; "" when it held none.
  std::optional<double> turn_freed;
  std::string turn_freed_by;
  bool observed = false;  // the observer's last line is in
  // The launcher's first line (kind "shown"): what it will wait for. A
  // start with it and no outcome yet is waiting, or was ended without its
  // last line (its launcher gone).
  bool first_line = false;
  std::optional<double> delay, ceiling;  // its delay in seconds; the ceiling, after log-in
  std::vector<std::string> wait_for;
  std::optional<double> verdict;  // a document: the opener's verdict (opened is its handing over)
  std::optional<bool> graphical;  // as the launcher wrote it (records before it: unknown)

  // Whether it is a log-in's: a graphical session's (an older record: one
  // whose session is not a Unix session outside any display).
  bool OfALogIn() const;
  std::vector<std::string> lines;  // as stored, oldest first

  // When it started, in ms since the epoch.
  std::optional<std::int64_t> StartedMs() const;
  // Whether its target is ready: it was first seen (a window, a tray
  // icon), it ended, or the observer's watch is over; when (seconds after
  // log-in) in at.
  bool Ready(double* at = nullptr) const;
  // What it was first seen as ("window", "tray_icon"); "" when not seen.
  std::string SeenAs() const;
};

// Every start in folder's two files, in the order they were written (the
// launcher's line decides; a run with only an observer's line counts from
// that). Lines that cannot be read are skipped; a line a full disk cut
// short is read from where the next one begins. Only the user's own folder
// and files are read (another user could write anything there); refused,
// when given, says which was not, or is "".
std::vector<Start> ReadStarts(const std::string& folder, std::string* refused = nullptr);

// The same, kept up to date by a watcher at each change: Update reads only
// the lines written since the last one, and both files again only when the
// record was rotated or replaced, so that a full record costs its parsing
// once, not at every line another start writes.
class StartsReader {
 public:
  explicit StartsReader(std::string folder) : folder_(std::move(folder)) {}
  // Reads what is new; "" when read, else why the record is not read (its
  // starts are then none).
  std::string Update();
  const std::vector<Start>& starts() const { return starts_; }

 private:
  // The whole lines of text merged in; the bytes they took.
  std::size_t Take(const std::string& text);

  std::string folder_;
  std::vector<Start> starts_;
  std::map<std::string, std::size_t> by_run_;  // a run's place in starts_
  // The current file as last read: which file, and where its last whole
  // line ended (a line being written is read once it is whole).
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  std::size_t offset_ = 0;
  bool read_ = false;
};

// The log-in session of the start written last (its session and login),
// and the starts in it, oldest first. Only a log-in's starts count
// (Start::OfALogIn): a run from a terminal is no log-in.
std::vector<Start> LastSession(const std::vector<Start>& starts);

// The log-ins the record holds, the latest first (by their log-in time);
// starts: each one's starts, oldest first.
struct LogIn {
  std::string session;
  std::optional<std::int64_t> login_ms;
  std::string login;  // as written
  std::vector<Start> starts;
};
std::vector<LogIn> LogIns(const std::vector<Start>& starts);

// Whether a and b ran in the same log-in session.
bool SameSession(const Start& a, const Start& b);

// after:NAME, judged from the record: whether set-up name has opened its
// target in the log-in session (session, login_ms) and that target is
// ready (Start::Ready), by its latest start there; one cancelled or failed
// does not hold. What was found, in words, in detail.
struct AfterVerdict {
  bool holds = false;
  std::string detail;
};
AfterVerdict JudgeAfter(const std::vector<Start>& starts, const std::string& name, const std::string& session,
                        std::optional<std::int64_t> login_ms);

}  // namespace posix
