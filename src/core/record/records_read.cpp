#include "core/record/records_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/posix/read_file.h"
#include "core/record/login_session.h"
#include "core/record/record_store.h"

namespace posix {
namespace {

using Json = nlohmann::ordered_json;  // waited keeps the order conditions held in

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

std::optional<double> Time(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::string Text(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <class T>
void Keep(std::optional<T>& into, const std::optional<T>& value) {
  if (value) into = value;
}

void Merge(Start& s, const Json& j, const std::string& line) {
  s.lines.push_back(line);
  const std::string kind = Text(j, "kind");
  if (s.setup.empty()) s.setup = Text(j, "setup");
  if (s.session.empty()) s.session = Text(j, "session");
  if (s.login.empty()) {
    s.login = Text(j, "login");
    if (!ParseIsoTime(s.login, s.login_ms)) s.login_ms = -1;
  }
  if (auto it = j.find("pid"); it != j.end() && it->is_number_integer() && !s.pid) s.pid = it->get<long>();
  Keep(s.window, Time(j, "window"));
  if (kind == "launch") {
    s.started = Time(j, "started");
    s.shown = Time(j, "shown");
    s.delay_over = Time(j, "delay_over");
    s.opened = Time(j, "opened");
    s.outcome = Text(j, "outcome");
    s.reason = Text(j, "reason");
    if (auto it = j.find("launcher"); it != j.end() && it->is_number_integer()) s.launcher = it->get<long>();
    s.waited.clear();
    if (auto it = j.find("waited"); it != j.end() && it->is_object())
      for (auto w = it->begin(); w != it->end(); ++w)
        s.waited.emplace_back(w.key(), w->is_number() ? std::optional<double>(w->get<double>()) : std::nullopt);
  } else if (kind == "target") {
    s.observed = true;
    Keep(s.ended, Time(j, "ended"));
    Keep(s.watched_until, Time(j, "watched_until"));
    if (auto it = j.find("cpu_ms"); it != j.end() && it->is_number()) s.cpu_ms = it->get<std::int64_t>();
    if (auto it = j.find("io_kb"); it != j.end() && it->is_number()) s.io_kb = it->get<std::int64_t>();
    s.impact = Text(j, "impact");
  }
}

// A line, or, when a write cut short by a full disk ran into it, the whole
// line that follows the cut.
// Never more than a line of ours can hold (kMaxLine), nor nested deeper
// than ours are (an object in an object): a line of garbage, a megabyte of
// nested arrays, is skipped before it costs a parse tree.
constexpr int kMaxDepth = 2;

bool Bounded(const std::string& text, Json& j) {
  if (text.size() >= posix::kMaxLine) return false;
  bool too_deep = false;
  const Json::parser_callback_t depth = [&too_deep](int d, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) && d >= kMaxDepth)
      too_deep = true;
    return !too_deep;
  };
  j = Json::parse(text, depth, false);
  return !too_deep && !j.is_discarded() && j.is_object();
}

bool Parse(const std::string& line, Json& j) {
  if (Bounded(line, j)) return true;
  const std::size_t next = line.rfind("{\"run\":");
  if (next == std::string::npos || next == 0) return false;
  return Bounded(line.substr(next), j);
}

}  // namespace

std::int64_t Start::StartedMs() const {
  if (login_ms < 0) return -1;
  const std::optional<double> at = started ? started : opened ? opened : window;
  return at ? login_ms + static_cast<std::int64_t>(*at * 1000 + 0.5) : -1;
}

bool Start::Ready(double* at) const {
  std::optional<double> when = window;
  if (!when && ended) when = ended;
  if (!when && watched_until) when = watched_until;
  if (!when && observed) when = opened;
  if (!when && opened && !pid) when = opened;  // nothing was started to watch
  if (when && at) *at = *when;
  return when.has_value();
}

std::size_t StartsReader::Take(const std::string& text) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return at;  // being written, or cut
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    Json j;
    if (!Parse(line, j)) continue;
    const std::string run = Text(j, "run");
    if (run.empty()) continue;
    auto [it, added] = by_run_.emplace(run, starts_.size());
    if (added) {
      starts_.emplace_back();
      starts_.back().run = run;
    }
    Merge(starts_[it->second], j, line);
  }
}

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
  starts_.clear();
  by_run_.clear();
  read_ = false;
  if (!why.empty()) return why;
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
                        std::int64_t login_ms) {
  AfterVerdict v;
  const Start* last = nullptr;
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
  const char* how = last->window && at == *last->window ? "its first window"
                    : last->ended && at == *last->ended ? "it ended"
                    : last->observed                     ? "no window in its first minute"
                                                         : "opened";
  v.detail = opened + ", ready " + seconds(at) + " after log-in (" + how + ")";
  return v;
}

bool SameSession(const Start& a, const Start& b) { return a.session == b.session && a.login == b.login; }

std::vector<Start> LastSession(const std::vector<Start>& starts) {
  std::vector<Start> out;
  if (starts.empty()) return out;
  // The session of the start written last, a start placed by its first
  // line (an older session's observer may write after a new log-in), not
  // the latest log-in time: a clock put right after a log-in can make an
  // earlier log-in look later.
  const Start* last = &starts.back();
  for (auto it = starts.rbegin(); it != starts.rend(); ++it)
    if (!it->outcome.empty()) {
      last = &*it;
      break;
    }
  for (const Start& s : starts)
    if (SameSession(s, *last)) out.push_back(s);
  return out;
}

}  // namespace posix
