/*
 * Turns the record of starts into the words, tables and warnings the set-up commands print.
 * AllStarts reads the starts, and LatestOf and PickLogIn choose among starts and log-ins,
 * returning pointers into the caller's vector, which must outlive them. Moments within a start are
 * seconds after its log-in; EpochOf makes wall-clock milliseconds of them, and ClockTime and
 * DateTime make text of those. ProgressOf decides which wording fits a start, looking at the boot
 * id and /proc at that moment, so the same record can read differently a second later. Padding,
 * cutting and tables all measure text through Characters, in terminal columns and not bytes.
 */
#include "setup/model/records_view.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <utility>

#include "base/utf8.h"
#include "core/record/login_session.h"
#include "core/record/record_store.h"
#include "platform/posix/read_file.h"
#include "setup/commands/report.h"
#include "setup/model/unicode.h"

namespace setup {

std::vector<posix::Start> AllStarts(const Paths& p, std::string* refused) {
  const std::string folder = p.Records();
  return folder.empty() ? std::vector<posix::Start>() : posix::ReadStarts(folder, refused);
}

namespace {

// An unknown moment, one that localtime_r cannot convert and a text that does not fit in out all
// come back as "-", so callers can join the result into a sentence without testing it.
std::string Format(std::optional<std::int64_t> ms, const char* format) {
  if (!ms) return "-";
  const time_t seconds = static_cast<time_t>(*ms / 1000);
  struct tm local;
  char out[40];
  if (!localtime_r(&seconds, &local) || !std::strftime(out, sizeof out, format, &local)) return "-";
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

}  // namespace

std::string ClockTime(std::optional<std::int64_t> ms) { return Format(ms, "%H:%M:%S"); }
std::string DateTime(std::optional<std::int64_t> ms) { return Format(ms, "%Y-%m-%d %H:%M:%S"); }

std::string Secs(double seconds) {
  char out[32];
  std::snprintf(out, sizeof out, "%.1f s", seconds);
  return out;
}

std::string WaitedWords(const posix::Start& s) {
  // The delay is counted from when the start was shown; the moment it started stands in only when
  // no such moment is recorded.
  const std::optional<double> from = s.shown ? s.shown : s.started;
  if (!from) return "-";
  if (!s.delay_over) {
    // It ended during the delay.
    if (s.opened) return "delay " + Secs(*s.opened - *from);
    if (s.outcome.empty() && s.first_line) {
      // Its first line only: where it is now; killed, when its delay ended is not known.
      if (ProgressOf(s) == Progress::kLost) return "-";
      const std::optional<std::int64_t> shown = EpochOf(s, from);
      // The end of the delay is worked out here because the record does not have it yet: a delay
      // of 30.0 adds 30000 ms to the moment shown. Until the clock reaches that, or when either
      // figure is missing, the words are "delay (not over)".
      if (s.delay && shown && posix::WallClockMs() >= *shown + static_cast<std::int64_t>(*s.delay * 1000 + 0.5))
        return "delay " + Secs(*s.delay) + (s.wait_for.empty() ? " (opening)" : ", then " + Joined(s.wait_for) + " (waiting)");
    }
    return "delay (not over)";
  }
  std::string words = "delay " + Secs(*s.delay_over - *from);
  // Each condition's time counts from the end of the delay, not from the condition before it. With
  // the delay over at 31.0, a tray at 33.1 and a network at 35.0 read "tray +2.1 s, network +4.0
  // s". A condition without a moment is only named.
  for (const auto& [condition, at] : s.waited) {
    words += ", " + condition;
    if (!at) continue;
    const double after = *at - *s.delay_over;
    // Less than 0.05 would be printed as "+0.0 s"; a condition that held before the delay ended
    // gives a negative figure and also reads "at once".
    words += after < 0.05 ? " at once" : " +" + Secs(after);
  }
  if (s.outcome == "ceiling") {
    // What the ceiling cut short: the conditions never seen to hold (its
    // first line lists them; a record written before it, the reason does).
    std::string missing;
    for (const std::string& c : StillMissing(s)) missing += (missing.empty() ? "" : ", ") + c;
    // The 9 skipped below is the length of " without " with both its blanks, so a reason ending in
    // " without tray, network" yields "tray, network".
    const std::size_t without = s.reason.find(" without ");
    if (missing.empty() && without != std::string::npos) missing = s.reason.substr(without + 9);
    words += ", ceiling" + (s.opened ? " +" + Secs(*s.opened - *s.delay_over) : std::string()) +
             (missing.empty() ? "" : " without " + missing);
  }
  return words;
}

// With a target opened 31.2 s after log-in, this stays true until 101.2 s after log-in, unless the
// observation is recorded sooner.
bool Measuring(const posix::Start& s) {
  // Its observer's minute (and a little) is not over yet; past it, the
  // observer was ended before it could say anything.
  return !s.observed && s.opened && s.pid && s.login_ms &&
         posix::WallClockMs() < *s.login_ms + static_cast<std::int64_t>(*s.opened * 1000) + 70000;
}

// The order of the tests is the ranking: a sighting beats an end, so a target that showed a window
// and then closed still gets its ready time. The first line reads seen untested and so relies on
// SeenAs answering "tray_icon" only when seen is set.
std::string ReadyWords(const posix::Start& s) {
  if (s.SeenAs() == "tray_icon") return Secs(*s.seen) + " (tray icon)";
  if (s.seen || s.window) return Secs(s.seen ? *s.seen : *s.window);
  if (s.ended) return "ended " + Secs(*s.ended);
  if (s.observed) return "no window";
  if (Measuring(s)) return "watching";
  return s.opened && s.pid ? "not measured" : "-";
}

namespace {

// Whether the program that wrote a start's first line still runs: its
// process is there and is the program (a pid taken again after it ended is
// another program's).
bool LauncherRuns(long pid) {
  // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does, under
  // another user. Zero and negative numbers are turned away first because kill would take them for
  // process groups.
  if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
  std::string comm;
  if (!posix::ReadFile("/proc/" + std::to_string(pid) + "/comm", comm, 64)) return true;  // no /proc: trust the pid
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (comm != "vornhale") return false;
  // A zombie has ended: only its parent has not yet looked.
  std::string stat;
  // The name in /proc/PID/stat stands in parentheses and may itself hold a ')', so the last one is
  // looked for. The state letter is two places on: in "812 (vornhale) S 1" the ')' is at 13 and
  // the S at 15.
  const std::size_t close = posix::ReadFile("/proc/" + std::to_string(pid) + "/stat", stat, 4096) ? stat.rfind(')')
                                                                                                   : std::string::npos;
  // A stat that cannot be read or is too short counts as running, since the name has matched
  // already.
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

}  // namespace

Progress ProgressOf(const posix::Start& s) {
  // An outcome settles it whatever the launcher does now; a record with neither an outcome nor a
  // first line has nothing to wait for and counts as ended too.
  if (!s.outcome.empty() || !s.first_line) return Progress::kEnded;
  // A launcher of an earlier boot is gone, whatever has its pid now.
  if (!s.boot.empty() && s.boot != posix::BootId()) return Progress::kLost;
  return LauncherRuns(s.launcher) ? Progress::kWaiting : Progress::kLost;
}

// Rounds to the nearest millisecond, and has no value when the log-in time or the moment is
// missing.
std::optional<std::int64_t> EpochOf(const posix::Start& s, const std::optional<double>& at) {
  if (!s.login_ms || !at) return std::nullopt;
  return *s.login_ms + static_cast<std::int64_t>(*at * 1000 + 0.5);
}

std::vector<std::string> StillMissing(const posix::Start& s) {
  std::vector<std::string> out;
  for (const std::string& c : s.wait_for) {
    bool held = false;
    // A condition can be in waited without a moment; it has then not been seen to hold and stays
    // missing.
    for (const auto& w : s.waited) held = held || (w.first == c && w.second);
    if (!held) out.push_back(c);
  }
  return out;
}

std::string WaitingWords(const posix::Start& s, std::int64_t now_ms) {
  const std::optional<std::int64_t> shown = EpochOf(s, s.shown ? s.shown : s.started);
  if (!s.delay) return "waiting since " + ClockTime(shown) + " (its delay arms no timer: until it is closed)";
  std::optional<std::int64_t> delay_end;
  if (shown) delay_end = *shown + static_cast<std::int64_t>(*s.delay * 1000 + 0.5);
  const std::vector<std::string> missing = StillMissing(s);
  // Only a known end still ahead counts as being in the delay. When the moment shown is unknown,
  // delay_end stays empty and the words below print "-" for it.
  if (!s.delay_over && delay_end && now_ms < *delay_end)
    return "in its delay since " + ClockTime(shown) + " (until " + ClockTime(delay_end) +
           (s.wait_for.empty() ? "" : ", then " + Joined(s.wait_for)) + ")";
  if (missing.empty()) return "opening since " + ClockTime(delay_end);
  std::string words = "waiting for " + Joined(missing) + " since " + ClockTime(delay_end);
  const std::optional<std::int64_t> ceiling = EpochOf(s, s.ceiling);
  // Rounded to the nearest second and held at 0 once the ceiling has passed: 74600 ms left gives
  // 75100 / 1000, so 75 s.
  if (ceiling) words += " (ceiling in " + std::to_string(std::max<std::int64_t>(0, (*ceiling - now_ms + 500) / 1000)) + " s)";
  return words;
}

std::string LostWords(const posix::Start& s) {
  return "killed before its end (shown " + ClockTime(EpochOf(s, s.shown ? s.shown : s.started)) + ")";
}

std::string LastStartWords(const posix::Start& s) {
  switch (ProgressOf(s)) {
    case Progress::kWaiting: return WaitingWords(s, posix::WallClockMs());
    case Progress::kLost: return LostWords(s);
    case Progress::kEnded: break;
  }
  // Only ended starts get this far, so an empty outcome below means a record without a first line,
  // which is worded as "started".
  const std::optional<std::int64_t> at =
      s.login_ms && s.opened ? *s.login_ms + static_cast<std::int64_t>(*s.opened * 1000) : s.StartedMs();
  std::string words = (s.outcome.empty() ? "started" : s.outcome) + " " + ClockTime(at);
  const std::optional<double> moment = s.opened ? s.opened : s.started;
  if (moment && s.login_ms) words += ", " + Secs(*moment) + " after log-in";
  if (!s.reason.empty() && s.outcome != "opened") words += " (" + s.reason + ")";
  return words;
}

namespace {

// Each character of text: where it begins and how many columns it takes.
// The record's text is UTF-8 whatever the user's locale says, so it is
// read as such; a sequence that is not UTF-8 is one character of one
// column, a lead byte with the bytes that continue it.
std::vector<std::pair<std::size_t, int>> Characters(const std::string& text) {
  std::vector<std::pair<std::size_t, int>> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = at;
    const long cp = text::NextCodePoint(text, next);
    if (cp < 0) {
      // next is set afresh from at, so a bad sequence moves on by at least one byte and the loop
      // ends. "\xE3\x81" followed by "a" gives one character of two bytes, then the "a".
      next = at + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      out.emplace_back(at, 1);
    } else {
      const int columns = ColumnsOf(cp);
      out.emplace_back(at, columns < 0 ? 1 : columns);
    }
    at = next;
  }
  return out;
}

}  // namespace

std::string Shown(const std::string& text) {
  std::string out = Printable(text);
  // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8, and U+FFFD is EF BF BD, so changing the
  // third byte is enough. The length stays the same, which keeps the step of 3 right.
  for (std::size_t at = 0; (at = out.find("\xEF\xBF", at)) != std::string::npos; at += 3)
    if (at + 2 < out.size() && (out[at + 2] == '\xBE' || out[at + 2] == '\xBF')) out[at + 2] = '\xBD';
  return out;
}

std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (const auto& c : Characters(text)) columns += static_cast<std::size_t>(c.second);
  return columns;
}

std::string PadTo(const std::string& text, std::size_t columns) {
  const std::size_t has = Columns(text);
  // Text that is already too wide is returned whole, never cut; the test also keeps the unsigned
  // subtraction from wrapping round.
  return has >= columns ? text : text + std::string(columns - has, ' ');
}

std::string EndIn(const std::string& text, std::size_t columns) {
  if (Columns(text) <= columns) return text;
  const auto chars = Characters(text);
  // The dots are paid for first: "abcdefghij" in 8 columns keeps 5 characters and becomes
  // "...fghij". A wide character that would pass the limit is left out, so the result can be a
  // column short. Below 3 columns the dots alone come back, wider than asked.
  std::size_t from = text.size(), used = 3;  // "..."
  for (auto it = chars.rbegin(); it != chars.rend() && used + static_cast<std::size_t>(it->second) <= columns; ++it) {
    used += static_cast<std::size_t>(it->second);
    from = it->first;
  }
  return "..." + text.substr(from);
}

std::string TableText(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length; a column is added when the first row that reaches it comes up.
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], Columns(row[i]));
    }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    // The last cell of a row gets no padding. When it is empty, the padding of the cell before it
    // would end the line, so trailing blanks are stripped next.
    for (std::size_t i = 0; i < row.size(); ++i) line += i + 1 < row.size() ? PadTo(row[i], width[i] + 2) : row[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

const posix::LogIn* PickLogIn(const std::vector<posix::LogIn>& logins, const std::string& at, std::string& why) {
  const std::string held = std::to_string(logins.size()) + (logins.size() == 1 ? " log-in" : " log-ins");
  // Digits alone are a rank and never a date, so "2027" asks for the 2027th log-in; a year needs
  // at least "2027-".
  if (at.empty() || at.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long n = at.empty() ? 1 : std::strtoul(at.c_str(), nullptr, 10);
    // Zero fails here, and so does a number too large for strtoul, which returns the largest
    // unsigned long.
    if (n >= 1 && n <= logins.size()) return &logins[n - 1];
    why = logins.empty() ? "the record holds no log-in yet"
                         : "there is no log-in " + at + ": the record holds " + held + " (timeline --list)";
    return nullptr;
  }
  for (const posix::LogIn& l : logins)
    if (DateTime(l.login_ms).compare(0, at.size(), at) == 0) return &l;
  why = "no log-in at " + at + " (as in 2027-01-04 or 2027-01-04 08:01): the record holds " + held +
        " (timeline --list)";
  return nullptr;
}

const posix::Start* LatestOf(const std::vector<posix::Start>& starts, const std::string& name) {
  // Starts come oldest first, so the search runs backwards. Records with neither an outcome nor a
  // first line are passed over.
  for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    if (it->setup == name && (!it->outcome.empty() || it->first_line)) return &*it;
  return nullptr;
}

std::vector<std::string> LogInWarnings(const std::vector<posix::Start>& session) {
  std::vector<std::string> out;
  std::vector<double> opened;
  for (const posix::Start& s : session)
    if (s.opened) opened.push_back(*s.opened);
  std::sort(opened.begin(), opened.end());
  std::size_t best = 0, best_from = 0;
  // A window slides over the sorted moments, and to never moves back. Were kHerdSeconds 2, the
  // moments 1.0, 2.5 and 9.0 would give a best of 2, from 1.0. The 1e-9 keeps a start exactly on
  // the edge inside despite floating-point error.
  for (std::size_t from = 0, to = 0; from < opened.size(); ++from) {
    while (to < opened.size() && opened[to] - opened[from] <= kHerdSeconds + 1e-9) ++to;
    // Strictly greater, so among equally full windows the earliest is the one reported.
    if (to - from > best) best = to - from, best_from = from;
  }
  if (best >= kHerdStarts)
    out.push_back(std::to_string(best) + " opened within " + Secs(kHerdSeconds) + ", " + Secs(opened[best_from]) +
                  " after log-in: a herd that starts all at once (--when turn starts them in turn)");
  for (const posix::Start& s : session) {
    if (!s.opened || !s.turn_freed) continue;
    const double held = *s.turn_freed - *s.opened;
    // A turn freed by the cap is reported however short it was; others only from kHeldQueueSeconds
    // on.
    if (held < kHeldQueueSeconds && s.turn_freed_by != "cap") continue;
    out.push_back(Shown(s.setup) + " held the start-up queue for " + Secs(held) +
                  (s.turn_freed_by == "cap" ? " (to its cap: no window, and never settled)"
                                            : " (until " + std::string(s.turn_freed_by == "window" ? "its first window" : s.turn_freed_by) + ")"));
  }
  return out;
}

}  // namespace setup
