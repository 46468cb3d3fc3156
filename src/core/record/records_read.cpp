/*
 * Turns the stored lines back into one Start for each run and answers questions about them.
 * StartsReader::Update feeds the older file and then the current one to Take, which parses line by
 * line and hands each result to Merge; by_run_ finds the Start that a run's later lines belong to.
 * Device, inode and offset of the current file are kept, so the next Update can go on from where
 * the last whole line ended. The functions after the reader work on the finished list, whose order
 * is that of each run's first readable line.
 */
#include "core/record/records_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/posix/read_file.h"
#include "core/record/login_session.h"
#include "core/record/record_line.h"
#include "core/record/record_store.h"

namespace posix {
namespace {

// A record file whole; it is bounded by its rotation (a little more when
// writers raced past the bound), and by this.
constexpr std::size_t kReadLimit = 8 * kRotateAt;

// The file at path whole, when it is the user's; else "" and why not in refused.
std::string ReadAll(const std::string& path, std::string& refused) {
  std::string text;
  struct stat st {};
  ReadFile(path, text, kReadLimit, O_NOFOLLOW, &st);  // what was read counts, even past the bound
  if (st.st_mode == 0 || st.st_uid == geteuid()) return text;  // mode 0: nothing was opened
  refused = path + " belongs to another user";
  return "";
}

// An empty value leaves what an earlier line gave, so a line without that key cannot erase it.
template <class T>
void Keep(std::optional<T>& into, const std::optional<T>& value) {
  if (value) into = value;
}

// The fields that tie a line to its run keep their first non-empty value. The rest depends on the
// kind of line, and a later line may fill in or replace what an earlier one said.
void Merge(Start& s, const RecordLine& l, const std::string& line) {
  s.lines.push_back(line);
  if (s.setup.empty()) s.setup = l.setup;
  if (s.session.empty()) s.session = l.session.value_or("");
  if (s.login.empty()) {
    s.login = l.login.value_or("");
    std::int64_t ms = 0;
    // login and login_ms change together: a text that cannot be read as a time leaves login_ms
    // empty, and StartedMs then gives nothing.
    if (ParseIsoTime(s.login, ms)) s.login_ms = ms;
    else s.login_ms.reset();
  }
  if (l.pid && !s.pid) s.pid = *l.pid;
  if (l.graphical && !s.graphical) s.graphical = l.graphical;
  Keep(s.window, l.window);
  Keep(s.seen, l.seen);
  Keep(s.tray_icon, l.tray_icon);
  if (l.seen_as) s.seen_as = *l.seen_as;
  if (l.tray_kind) s.tray_kind = *l.tray_kind;
  if (l.turn_freed_by) {
    s.turn_freed_by = *l.turn_freed_by;
    Keep(s.turn_freed, l.turn_freed);
  }
  if (l.kind == kLaunchLine) {
    s.no_splash = l.no_splash.value_or("");
    // Assigned, not kept: the launch line has the last word even where it is null. A splash shown
    // but never drawn has a shown time in the first line and none here, and that time must go.
    s.started = l.started;
    s.shown = l.shown;
    s.delay_over = l.delay_over;
    s.opened = l.opened;
    s.outcome = l.outcome.value_or("");
    s.reason = l.reason.value_or("");
    if (l.launcher) s.launcher = *l.launcher;
    s.waited = l.waited;
    s.verdict = l.verdict;
  } else if (l.kind == kShownLine) {
    s.first_line = true;
    if (s.no_splash.empty()) s.no_splash = l.no_splash.value_or("");
    if (!s.started) s.started = l.started;
    if (!s.shown) s.shown = l.shown;
    s.delay = l.delay;
    s.ceiling = l.ceiling;
    if (l.launcher && !s.launcher) s.launcher = *l.launcher;
    s.boot = l.boot.value_or("");
    s.wait_for = l.wait_for.value_or(std::vector<std::string>());
  } else if (l.kind == kHeldLine && s.outcome.empty()) {
    // While it waits; its last line says them all.
    for (const auto& w : l.waited) {
      // The first moment noted for a condition stays; a repeated one is dropped.
      bool had = false;
      for (const auto& h : s.waited) had = had || h.first == w.first;
      if (!had) s.waited.push_back(w);
    }
  } else if (l.kind == kTargetLine) {
    s.observed = true;
    Keep(s.ended, l.ended);
    Keep(s.watched_until, l.watched_until);
    Keep(s.cpu_ms, l.cpu_ms);
    Keep(s.io_kb, l.io_kb);
    s.impact = l.impact.value_or("");
  }
}

}  // namespace

// The first of started, opened and window that is there counts. The added half makes the cast
// round instead of cut: with login_ms 1000000 and started 12.345, the sum is 1000000 + 12345 =
// 1012345.
std::optional<std::int64_t> Start::StartedMs() const {
  const std::optional<double> at = started ? started : opened ? opened : window;
  if (!login_ms || !at) return std::nullopt;
  return *login_ms + static_cast<std::int64_t>(*at * 1000 + 0.5);
}

// A line may carry a window moment and no seen_as; such a start still counts as seen by its
// window.
std::string Start::SeenAs() const {
  if (seen && !seen_as.empty()) return seen_as;
  return window ? kWindowLine : "";
}

bool Start::Ready(double* at) const {
  std::optional<double> when = seen ? seen : window;
  if (!when && ended) when = ended;
  if (!when && watched_until) when = watched_until;
  if (!when && observed) when = opened;
  if (!when && opened && !pid) when = opened;  // nothing was started to watch
  if (when && at) *at = *when;
  return when.has_value();
}

// Returns the offset just after the last newline. For "A\nB\nC" that is 4, so C is left for a
// later read. A line that does not parse is skipped but its bytes still count, or each Update
// would meet it again.
std::size_t StartsReader::Take(const std::string& text) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return at;  // being written, or cut
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    RecordLine l;
    if (!FromJson(line, l)) continue;
    // For a known run emplace changes nothing and returns the old entry; for a new one the stored
    // index is that of the element appended next. An index stays right when the vector grows,
    // where a pointer would not.
    auto [it, added] = by_run_.emplace(l.run, starts_.size());
    if (added) {
      starts_.emplace_back();
      starts_.back().run = l.run;
    }
    Merge(starts_[it->second], l, line);
  }
}

// Tries the short way first and falls through to reading both files when any check fails. After a
// refusal the list is empty and read_ is false, so the next call starts afresh.
std::string StartsReader::Update() {
  std::string why;
  struct stat st;
  if (stat(folder_.c_str(), &st) == 0 && st.st_uid != geteuid()) why = folder_ + " belongs to another user";
  const std::string current = folder_ + "/" + kRecordFile;
  if (why.empty() && read_) {
    // Only what was appended to the same file since; anything else (rotated,
    // replaced, cut shorter) is read again from the start.
    const int fd = open(current.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      std::string text;
      // A size below offset_ means that the file was cut, so the kept offset no longer marks the
      // end of a line in it.
      const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_dev == dev_ &&
                        st.st_ino == ino_ && static_cast<std::size_t>(st.st_size) >= offset_;
      const bool read = same && lseek(fd, static_cast<off_t>(offset_), SEEK_SET) >= 0 &&
                        (ReadRest(fd, text, kReadLimit) || errno == EFBIG);
      close(fd);
      if (read) {
        offset_ += Take(text);
        return "";
      }
    }
  }
  // Emptied before both files are read again, since Merge would otherwise append every line to its
  // start a second time.
  starts_.clear();
  by_run_.clear();
  read_ = false;
  if (!why.empty()) return why;
  // The older file goes first to keep the starts in the order they were written.
  Take(ReadAll(folder_ + "/" + kOlderRecordFile, why));
  struct stat opened {};
  std::string text;
  ReadFile(current, text, kReadLimit, O_NOFOLLOW, &opened);  // what was read counts, even past the bound
  if (opened.st_mode != 0 && opened.st_uid != geteuid()) why = current + " belongs to another user";
  if (!why.empty()) {
    starts_.clear();
    by_run_.clear();
    return why;
  }
  offset_ = Take(text);
  dev_ = opened.st_dev;
  ino_ = opened.st_ino;
  // With no current file there is nothing to go on from, so the next Update reads both files
  // again.
  read_ = opened.st_mode != 0;
  return "";
}

std::vector<Start> ReadStarts(const std::string& folder, std::string* refused) {
  StartsReader reader(folder);
  const std::string why = reader.Update();
  if (refused) *refused = why;
  return reader.starts();
}

AfterVerdict JudgeAfter(const std::vector<Start>& starts, const std::string& name, const std::string& session,
                        std::optional<std::int64_t> login_ms) {
  AfterVerdict v;
  const Start* last = nullptr;
  // No break: the last match in the list is the latest start. One without an outcome is still
  // waiting and is passed over, so an earlier finished start can still answer.
  for (const Start& s : starts)
    if (s.setup == name && s.session == session && s.login_ms == login_ms && !s.outcome.empty()) last = &s;
  if (!last) {
    v.detail = name + " has not opened in this log-in session";
    return v;
  }
  auto seconds = [](double t) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f s", t);
    return std::string(out);
  };
  if (last->outcome != "opened" && last->outcome != "ceiling") {
    v.detail = name + " " + (last->outcome == "failed" ? "failed" : "was cancelled") +
               (last->reason.empty() ? std::string() : " (" + last->reason + ")");
    return v;
  }
  const std::string opened = name + " opened " + (last->opened ? seconds(*last->opened) + " after log-in" : "");
  double at = 0;
  v.holds = last->Ready(&at);
  if (!v.holds) {
    v.detail = opened + ", its target not ready yet";
    return v;
  }
  const std::string seen_as = last->SeenAs();
  // The comparison with ended is exact on purpose: Ready copies that very value into at, so
  // equality shows which moment it chose.
  const char* how = seen_as == kTrayIconLine              ? "its tray icon"
                    : !seen_as.empty()                     ? "its first window"
                    : last->ended && at == *last->ended ? "it ended"
                    : last->observed                     ? "no window in its first minute"
                                                         : "opened";
  v.detail = opened + ", ready " + seconds(at) + " after log-in (" + how + ")";
  return v;
}

// Both must match, so an id used again at another log-in counts as another session.
bool SameSession(const Start& a, const Start& b) { return a.session == b.session && a.login == b.login; }

// The launcher's own word decides when it is there. Without it the session id does: "unix-7" or an
// empty id is no log-in, "3" is one.
bool Start::OfALogIn() const {
  if (graphical) return *graphical;
  return !session.empty() && session.compare(0, 5, "unix-") != 0;
}

std::vector<LogIn> LogIns(const std::vector<Start>& starts) {
  std::vector<LogIn> out;
  for (const Start& s : starts) {
    if (!s.OfALogIn()) continue;
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const LogIn& l) { return l.session == s.session && l.login == s.login; });
    if (it == out.end()) {
      out.push_back({s.session, s.login_ms, s.login, {}});
      // push_back may move the elements and make the old iterator invalid, so it is taken anew.
      it = out.end() - 1;
    }
    it->starts.push_back(s);
  }
  // The latest first; of two begun at the same moment, the one written last.
  std::reverse(out.begin(), out.end());
  // A log-in without a readable time counts as -1 and so sorts behind those with one.
  std::stable_sort(out.begin(), out.end(),
                   [](const LogIn& a, const LogIn& b) { return a.login_ms.value_or(-1) > b.login_ms.value_or(-1); });
  return out;
}

std::vector<Start> LastSession(const std::vector<Start>& starts) {
  std::vector<Start> out;
  if (starts.empty()) return out;
  // The session of the start written last, a start placed by its first
  // line (an older session's observer may write after a new log-in), not
  // the latest log-in time: a clock put right after a log-in can make an
  // earlier log-in look later.
  // Only a log-in's: a run from a terminal is none.
  const Start* last = nullptr;
  for (auto it = starts.rbegin(); it != starts.rend() && !last; ++it)
    if (it->OfALogIn() && (!it->outcome.empty() || it->first_line)) last = &*it;
  // Reached with last still null only when no log-in's start has a first line or an outcome; then
  // the last one known from other lines decides.
  for (auto it = starts.rbegin(); it != starts.rend() && !last; ++it)
    if (it->OfALogIn()) last = &*it;
  if (!last) return out;
  for (const Start& s : starts)
    if (SameSession(s, *last) && s.OfALogIn()) out.push_back(s);
  return out;
}

}  // namespace posix
