#include "core/record/run_record.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "core/record/login_session.h"
#include "platform/posix/process_family.h"
#include "core/record/record_store.h"

namespace posix {
namespace {

using Json = nlohmann::ordered_json;

// Texts from elsewhere (a reason, a folder) are cut to this many bytes, so
// that a line stays within kMaxLine.
constexpr std::size_t kTextLimit = 1024;

struct Run {
  std::int64_t started = -1, shown = -1, delay_over = -1, opened = -1;  // monotonic ms
  std::vector<std::pair<std::string, std::int64_t>> held;
  pid_t pid = 0;
  Outcome outcome = Outcome::kNone;
  std::string reason, close_how;
  bool identified = false;
  RunIdentity id;
  volatile sig_atomic_t written = 0;
};

Run run;

// What a signal handler writes: the line without its outcome, and the file.
char last_words[kMaxLine];
volatile sig_atomic_t last_words_size = 0;
char last_words_path[4096];

std::string Cut(const std::string& s) {
  if (s.size() <= kTextLimit) return s;
  std::size_t at = kTextLimit;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;  // a character's start
  return s.substr(0, at) + "...";
}

std::string DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) + "/.local/share" : "";
}

std::string NewRunId() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet this early in a boot: the process and the clock are
    // unique enough on one machine.
    const std::uint64_t mix = static_cast<std::uint64_t>(getpid()) << 40 ^ static_cast<std::uint64_t>(MonotonicMs());
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static const char hex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  return id;
}

Json Seconds(const RunIdentity& id, std::int64_t moment) {
  return moment < 0 || id.login_ms < 0 ? Json(nullptr) : Json(SinceLogin(id, moment));
}

const char* OutcomeWord(Outcome o) {
  switch (o) {
    case Outcome::kOpened: return "opened";
    case Outcome::kCancelled: return "cancelled";
    case Outcome::kFailed: return "failed";
    case Outcome::kCeiling: return "ceiling";
    case Outcome::kNone: break;
  }
  return "";
}

// Every field but the outcome and its reason.
Json Fields() {
  const RunIdentity& id = Identity();
  Json j;
  j["run"] = id.run;
  j["kind"] = "launch";
  j["setup"] = id.setup;
  j["session"] = id.session.empty() ? Json(nullptr) : Json(id.session);
  j["login"] = id.login_ms < 0 ? Json(nullptr) : Json(IsoTime(id.login_ms));
  j["started"] = Seconds(id, run.started);
  j["shown"] = Seconds(id, run.shown);
  j["delay_over"] = Seconds(id, run.delay_over);
  Json waited = Json::object();
  for (const auto& [condition, at] : run.held) waited[condition] = Seconds(id, at);
  j["waited"] = waited;
  j["opened"] = Seconds(id, run.opened);
  j["pid"] = run.pid > 0 ? Json(run.pid) : Json(nullptr);
  j["launcher"] = getpid();
  // What the observer of the target adds in its own lines.
  j["window"] = nullptr;
  j["cpu_ms"] = nullptr;
  j["io_kb"] = nullptr;
  j["impact"] = nullptr;
  return j;
}

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string TargetLine(const RunIdentity& id, const char* kind, const TargetReport& r) {
  Json j;
  j["run"] = id.run;
  j["kind"] = kind;
  j["setup"] = id.setup;
  j["session"] = id.session.empty() ? Json(nullptr) : Json(id.session);
  j["login"] = id.login_ms < 0 ? Json(nullptr) : Json(IsoTime(id.login_ms));
  j["pid"] = r.pid > 0 ? Json(r.pid) : Json(nullptr);
  j["window"] = Seconds(id, r.window);
  if (!r.turn_freed_by.empty()) {
    j["turn_freed"] = Seconds(id, r.turn_freed);
    j["turn_freed_by"] = r.turn_freed_by;
  }
  if (std::string(kind) == "target") {
    j["ended"] = Seconds(id, r.ended);
    j["watched_until"] = Seconds(id, r.watched_until);
    j["cpu_ms"] = r.cpu_ms < 0 ? Json(nullptr) : Json(r.cpu_ms);
    j["io_kb"] = r.io_bytes < 0 ? Json(nullptr) : Json((r.io_bytes + 512) / 1024);
    j["impact"] = r.cpu_ms < 0 ? Json(nullptr) : Json(Impact(r.cpu_ms, r.io_bytes < 0 ? 0 : r.io_bytes));
  }
  return Dump(j);
}

std::int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void NoteStarted() {
  if (run.started < 0) run.started = MonotonicMs();
}

void NoteShown() {
  if (run.shown < 0) run.shown = MonotonicMs();
}

void NoteDelayOver() {
  if (run.delay_over < 0) run.delay_over = MonotonicMs();
  PrepareLastWords();
}

void NoteHeld(const std::string& condition) {
  for (const auto& h : run.held)
    if (h.first == condition) return;
  run.held.emplace_back(condition, MonotonicMs());
  PrepareLastWords();
}

void NoteOpened(pid_t pid) {
  if (run.opened >= 0) return;
  run.opened = MonotonicMs();
  run.pid = pid;
}

void NoteOutcome(Outcome outcome, const std::string& reason) {
  if (run.outcome != Outcome::kNone && outcome != Outcome::kFailed) return;
  if (run.outcome == Outcome::kFailed) return;
  run.outcome = outcome;
  run.reason = Cut(reason);
}

void NoteCloseHow(const std::string& how) {
  if (run.close_how.empty()) run.close_how = how;
}

const RunIdentity& Identity() {
  if (run.identified) return run.id;
  run.identified = true;
  RunIdentity& id = run.id;
  id.run = NewRunId();
  id.setup = Cut(SetupName(plat::ModuleFileName(), DataHome()));
  const LoginSession& s = ThisLoginSession();
  id.session = s.id;
  id.login_ms = s.login_ms;
  id.folder = RecordFolder();
  return id;
}

double SinceLogin(const RunIdentity& id, std::int64_t monotonic_ms) {
  // Taken once, so that one moment always gives the same figure.
  static const std::int64_t wall_minus_monotonic = WallClockMs() - MonotonicMs();
  const std::int64_t wall = wall_minus_monotonic + monotonic_ms;
  return std::round(static_cast<double>(wall - id.login_ms)) / 1000.0;
}

std::string SetupName(const std::string& module_path, const std::string& data_home) {
  const std::size_t slash = module_path.rfind('/');
  const std::string folder = slash == std::string::npos || slash == 0 ? "/" : module_path.substr(0, slash);
  const std::size_t parent = folder.rfind('/');
  if (!data_home.empty() && parent != std::string::npos && parent > 0 &&
      folder.compare(0, parent, data_home + "/vornhale") == 0 && parent == data_home.size() + 9)
    return folder.substr(parent + 1);
  return folder;
}

std::string LaunchLine() {
  Json j = Fields();
  Outcome outcome = run.outcome;
  std::string reason = run.reason;
  if (outcome == Outcome::kNone) {
    outcome = run.opened >= 0 ? Outcome::kOpened : Outcome::kCancelled;
    if (outcome == Outcome::kCancelled) reason = run.close_how.empty() ? "it ended without opening" : Cut(run.close_how);
  }
  j["outcome"] = OutcomeWord(outcome);
  j["reason"] = outcome == Outcome::kOpened ? Json(nullptr) : Json(reason);
  std::string line = Dump(j);
  if (line.size() + 1 > kMaxLine) {
    j["reason"] = Cut(reason.substr(0, 200));
    line = Dump(j);
  }
  return line;
}

std::string WriteRunRecord() {
  if (run.written) return "";
  run.written = 1;
  const std::string line = LaunchLine();
  return AppendRecord(Identity().folder, line);
}

void PrepareLastWords() {
  if (run.shown < 0 || run.written) return;
  const RunIdentity& id = Identity();
  if (id.folder.empty() || id.folder.size() + sizeof kRecordFile + 1 > sizeof last_words_path) return;
  if (!PrepareRecordFolder(id.folder).empty()) return;
  std::string line = Dump(Fields());
  line.back() = ',';  // the outcome follows
  // Room for the longest outcome and reason a handler adds.
  if (line.size() + 256 > sizeof last_words) return;
  last_words_size = 0;  // not read while it changes
  std::memcpy(last_words, line.data(), line.size());
  const std::string path = id.folder + "/" + kRecordFile;
  std::memcpy(last_words_path, path.c_str(), path.size() + 1);
  last_words_size = static_cast<sig_atomic_t>(line.size());
}

void WriteLastWords(const char* outcome, const char* reason) {
  if (run.written || last_words_size <= 0) return;
  run.written = 1;
  char line[kMaxLine];
  std::size_t n = static_cast<std::size_t>(last_words_size);
  std::memcpy(line, last_words, n);
  for (const char* part : {"\"outcome\":\"", outcome, "\",\"reason\":\"", reason, "\"}\n"}) {
    const std::size_t len = std::strlen(part);
    if (n + len > sizeof line) return;
    std::memcpy(line + n, part, len);
    n += len;
  }
  const int fd =
      open(last_words_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
    ssize_t w = write(fd, line, n);
    (void)w;
  }
  close(fd);
}

}  // namespace posix
