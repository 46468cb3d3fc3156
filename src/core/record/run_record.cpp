/*
 * Collects what happens in one launch and writes it to the record of starts. The Note functions
 * put moments and reasons into the one static run, Identity works out once whose run it is, and
 * SinceLogin turns monotonic moments into seconds after log-in. FirstLine, NoteHeld and LaunchLine
 * build their lines from that state, while TargetLine builds its own from a report passed in;
 * AppendRecord stores them. PrepareLastWords keeps a launch line ready in static buffers, which
 * WriteLastWords completes when a signal ends the run. The flag run.written is shared by both ways
 * of writing the launch line, so that one run gets one.
 */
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
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "core/record/login_session.h"
#include "core/record/record_line.h"
#include "platform/posix/process_family.h"
#include "core/record/record_store.h"
#include "core/xdg/base_dirs.h"

namespace posix {
namespace {

// Texts from elsewhere (a reason, a folder) are cut to this many bytes, so
// that a line stays within kMaxLine.
constexpr std::size_t kTextLimit = 1024;

// What this process knows of its own launch. An empty moment was not reached; a negative delay_s
// or ceiling_s means that no such figure was given, and FirstLine then leaves it out.
struct Run {
  std::optional<std::int64_t> started, shown, delay_over, opened;  // monotonic ms
  std::vector<std::pair<std::string, std::int64_t>> held;
  pid_t pid = 0;
  Outcome outcome = Outcome::Pending;
  std::string reason, close_how;
  std::optional<bool> wish;
  std::string no_splash;  // why no splash was shown; "" when one was
  std::string undrawn;    // why its shown window has not been drawn yet
  bool identified = false;
  RunIdentity id;
  // Of a type that a signal handler may read and set, as both WriteLastWords and the normal path
  // use it.
  volatile sig_atomic_t written = 0;
  std::optional<std::int64_t> handed, verdict;  // a document: handed to the opener, its verdict
  // The plan, for the first line.
  double delay_s = -1;
  std::vector<std::string> conditions;
  std::int64_t ceiling_s = -1;
  bool first_written = false;
};

Run run;

// What a signal handler writes: the line without its outcome, and the file.
char last_words[kMaxLine];
// 0 means that there is nothing for the handler to write.
volatile sig_atomic_t last_words_size = 0;
char last_words_path[4096];

// Steps back over UTF-8 continuation bytes so that no character is split. If a three-byte
// character begins at byte 1023, s[1024] is its second byte, the cut moves to 1023 and the
// character is dropped whole. With the dots the result can be 1027 bytes long.
std::string Cut(const std::string& s) {
  if (s.size() <= kTextLimit) return s;
  std::size_t at = kTextLimit;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;  // a character's start
  return s.substr(0, at) + "...";
}

// Eight bytes become sixteen hex digits, the high half of each byte first: 0x3f gives "3f".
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

// Without a log-in time there is no figure at all: SinceLogin would count from the epoch instead.
std::optional<double> Seconds(const RunIdentity& id, std::optional<std::int64_t> moment) {
  if (!moment || !id.login_ms) return std::nullopt;
  return SinceLogin(id, *moment);
}

const char* OutcomeWord(Outcome o) {
  switch (o) {
    case Outcome::Opened: return "opened";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Failed: return "failed";
    case Outcome::Ceiling: return "ceiling";
    case Outcome::Pending: break;
  }
  return "";
}

// What ties a line to its run, for every kind of line.
RecordLine Head(const RunIdentity& id, const char* kind) {
  RecordLine l;
  l.run = id.run;
  l.kind = kind;
  l.setup = id.setup;
  if (!id.session.empty()) l.session = id.session;
  if (id.login_ms) l.login = IsoTime(*id.login_ms);
  return l;
}

// The launch's line but for the outcome and its reason.
RecordLine Fields() {
  const RunIdentity& id = Identity();
  RecordLine l = Head(id, kLaunchLine);
  l.started = Seconds(id, run.started);
  if (run.no_splash.empty() && !run.undrawn.empty()) {
    // Shown but never drawn: no user saw a splash.
    l.no_splash = run.undrawn;
  } else {
    l.shown = Seconds(id, run.shown);
    if (!run.no_splash.empty()) l.no_splash = run.no_splash;
  }
  l.delay_over = Seconds(id, run.delay_over);
  for (const auto& [condition, at] : run.held) l.waited.emplace_back(condition, Seconds(id, at));
  l.opened = Seconds(id, run.opened);
  l.verdict = Seconds(id, run.verdict);
  if (run.pid > 0) l.pid = run.pid;
  l.launcher = getpid();
  l.graphical = id.graphical;
  return l;
}

}  // namespace

// What was seen, and the turn, go into a line of whatever kind; the figures of the end go only
// into the target line, as the watch is still running when the others are written.
std::string TargetLine(const RunIdentity& id, const char* kind, const TargetReport& r) {
  RecordLine l = Head(id, kind);
  if (r.pid > 0) l.pid = r.pid;
  l.window = Seconds(id, r.window);
  const std::string seen_as = SeenAs(r);
  if (!seen_as.empty()) {
    l.seen_as = seen_as;
    l.seen = Seconds(id, seen_as == kTrayIconLine ? r.tray_icon : r.window);
  }
  if (r.tray_icon) {
    l.tray_icon = Seconds(id, r.tray_icon);
    l.tray_kind = r.tray_kind;
  }
  if (!r.turn_freed_by.empty()) {
    l.turn_freed = Seconds(id, r.turn_freed);
    l.turn_freed_by = r.turn_freed_by;
  }
  if (l.kind == kTargetLine) {
    l.ended = Seconds(id, r.ended);
    l.watched_until = Seconds(id, r.watched_until);
    l.cpu_ms = r.cpu_ms;
    // Adding half a kilobyte rounds to the nearest: 1500 bytes give 2012 / 1024 = 1, and 1536 give
    // 2048 / 1024 = 2.
    if (r.io_bytes) l.io_kb = (*r.io_bytes + 512) / 1024;
    // No processor figure, no impact; a missing io figure merely counts as 0.
    if (r.cpu_ms) l.impact = Impact(*r.cpu_ms, r.io_bytes.value_or(0));
  }
  return ToJson(l);
}

// The earlier of the two wins, and the window when both came at the same millisecond.
const char* SeenAs(const TargetReport& r) {
  if (r.window && (!r.tray_icon || *r.window <= *r.tray_icon)) return r.window_kind;
  return r.tray_icon ? kTrayIconLine : "";
}

// Later calls leave the first moment as it is.
void NoteStarted() {
  if (!run.started) run.started = MonotonicMs();
}

void NoteShown() {
  if (!run.shown) run.shown = MonotonicMs();
}

// An empty no_splash stands for a splash that was shown, so an empty reason is replaced by a text.
// The first reason stays.
void NoteNoSplash(const std::string& why) {
  if (run.no_splash.empty()) run.no_splash = Cut(why.empty() ? std::string("no display") : why);
}

void NoteUndrawn(const std::string& why) {
  if (run.undrawn.empty()) {
    run.undrawn = Cut(why);
    // Fields writes this reason in place of the shown time, so the prepared line has to be built
    // again; NoteDrawn does the same the other way round.
    PrepareLastWords();
  }
}

void NoteDrawn() {
  if (run.undrawn.empty()) return;
  run.undrawn.clear();
  PrepareLastWords();
}

void NoteDelayOver() {
  if (!run.delay_over) run.delay_over = MonotonicMs();
  PrepareLastWords();
}

// A condition counts once, with the moment it first held. Its own line is written only between the
// first line and the launch line, since the launch line lists all the conditions anyway.
void NoteHeld(const std::string& condition) {
  for (const auto& h : run.held)
    if (h.first == condition) return;
  run.held.emplace_back(condition, MonotonicMs());
  PrepareLastWords();
  // Seen while it waits: list and check tell what is still missing.
  if (run.first_written && !run.written) {
    const RunIdentity& id = Identity();
    RecordLine l = Head(id, kHeldLine);
    // Cut as NotePlan cuts it, so that the condition has the same spelling here as in the first
    // line's wait_for.
    l.waited.emplace_back(Cut(condition), Seconds(id, run.held.back().second));
    AppendRecord(id.folder, ToJson(l));
  }
}

void NoteHanded() {
  if (!run.handed) run.handed = MonotonicMs();
}

// Only the first call counts. For a document handed over at 8000 with the verdict at 8300, opened
// is 8000 and verdict 8300; without NoteHanded, opened is 8300 and verdict stays empty.
void NoteOpened(pid_t pid) {
  if (run.opened) return;
  const std::int64_t now = MonotonicMs();
  run.opened = run.handed ? *run.handed : now;
  if (run.handed) run.verdict = now;
  run.pid = pid;
}

// The plan must be noted before the first line is written, or that line goes out without it. For a
// run without a splash this call writes it, provided NoteNoSplash came earlier.
void NotePlan(double delay_s, const std::vector<std::string>& conditions, std::int64_t ceiling_s) {
  run.delay_s = delay_s;
  run.conditions.clear();
  for (const std::string& c : conditions) run.conditions.push_back(Cut(c));
  run.ceiling_s = ceiling_s;
  // A run without a splash is in the record from here: no window is shown.
  if (!run.no_splash.empty()) WriteFirstLine();
}

std::string FirstLine() {
  const RunIdentity& id = Identity();
  RecordLine l = Head(id, kShownLine);
  l.started = Seconds(id, run.started);
  l.shown = Seconds(id, run.shown);
  if (!run.no_splash.empty()) l.no_splash = run.no_splash;
  // Rounded to whole milliseconds: 2.0004 becomes 2.0.
  if (run.delay_s >= 0) l.delay = std::round(run.delay_s * 1000) / 1000;
  l.wait_for = run.conditions;
  const std::optional<std::int64_t> from = run.shown ? run.shown : run.started;
  // The ceiling counts from the window's showing, or from the start when there was none: shown 5 s
  // after log-in with a ceiling of 60 s gives 65.
  if (run.ceiling_s >= 0 && from) l.ceiling = Seconds(id, *from + run.ceiling_s * 1000);
  l.launcher = getpid();
  l.graphical = id.graphical;
  if (const std::string boot = posix::BootId(); !boot.empty()) l.boot = boot;
  std::string line = ToJson(l);
  if (line.size() + 1 > kMaxLine) {
    // AppendRecord refuses a longer line, so the list of conditions is given up to keep the rest.
    l.wait_for = std::vector<std::string>();
    line = ToJson(l);
  }
  return line;
}

// Writes at most once, and only after a splash was shown or a reason for none was noted. The flag
// is set before the append, so a failed write is not tried again. "" also means that there was
// nothing to do.
std::string WriteFirstLine() {
  if (run.first_written || run.written || (!run.shown && run.no_splash.empty()) || !RecordWanted()) return "";
  run.first_written = true;
  return AppendRecord(Identity().folder, FirstLine());
}

// The first outcome stays, except that a failure replaces it and is then final: opened then
// cancelled stays opened, opened then failed becomes failed.
void NoteOutcome(Outcome outcome, const std::string& reason) {
  if (run.outcome != Outcome::Pending && outcome != Outcome::Failed) return;
  if (run.outcome == Outcome::Failed) return;
  run.outcome = outcome;
  run.reason = Cut(reason);
}

void NoteCloseHow(const std::string& how) {
  if (run.close_how.empty()) run.close_how = how;
}

// Worked out at the first call and kept for the life of the process. Every line must carry the
// same run id, as the reader merges lines by it.
const RunIdentity& Identity() {
  if (run.identified) return run.id;
  run.identified = true;
  RunIdentity& id = run.id;
  id.run = NewRunId();
  id.setup = Cut(SetupName(plat::ModuleFileName(), xdg::DataHome()));
  const LoginSession& s = ThisLoginSession();
  id.session = s.id;
  id.login_ms = s.login_ms;
  id.graphical = s.graphical;
  id.folder = RecordFolder();
  return id;
}

// With a wall clock 900000 ms ahead of the monotonic one and login_ms 1000000, the moment 112345
// is wall time 1012345, which gives 12345 / 1000 = 12.345. Without login_ms the result counts from
// the epoch, which Seconds prevents by asking first.
double SinceLogin(const RunIdentity& id, std::int64_t monotonic_ms) {
  // Taken once, so that one moment always gives the same figure.
  static const std::int64_t wall_minus_monotonic = WallClockMs() - MonotonicMs();
  const std::int64_t wall = wall_minus_monotonic + monotonic_ms;
  return std::round(static_cast<double>(wall - id.login_ms.value_or(0))) / 1000.0;
}

namespace {
// "/opt/a/run" gives "/opt/a"; a path directly under the root, or without a slash, gives "/".
std::string FolderOf(const std::string& module_path) {
  const std::size_t slash = module_path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : module_path.substr(0, slash);
}
}  // namespace

std::string SetupOf(const std::string& module_path, const std::string& data_home) {
  return xdg::SetupOfFolder(FolderOf(module_path), data_home);
}

// Falls back to the folder, so that a line names something even for a program outside any set-up;
// SetupOf returns "" there.
std::string SetupName(const std::string& module_path, const std::string& data_home) {
  const std::string setup = SetupOf(module_path, data_home);
  return setup.empty() ? FolderOf(module_path) : setup;
}

std::string ThisSetup() { return SetupOf(plat::ModuleFileName(), xdg::DataHome()); }

// A run still pending is settled here, in local copies: opened if NoteOpened was called, else
// cancelled with the way it was closed as the reason. The state itself stays pending.
std::string LaunchLine() {
  RecordLine l = Fields();
  Outcome outcome = run.outcome;
  std::string reason = run.reason;
  if (outcome == Outcome::Pending) {
    outcome = run.opened ? Outcome::Opened : Outcome::Cancelled;
    if (outcome == Outcome::Cancelled) reason = run.close_how.empty() ? "it ended without opening" : Cut(run.close_how);
  }
  l.outcome = OutcomeWord(outcome);
  if (outcome != Outcome::Opened) l.reason = reason;
  std::string line = ToJson(l);
  if (line.size() + 1 > kMaxLine) {
    l.reason = Cut(reason.substr(0, 200));
    line = ToJson(l);
  }
  return line;
}

void SetRecordWish(std::optional<bool> keep) {
  run.wish = keep;
  PrepareLastWords();  // made, or taken back, for what the settings said
}

// An explicit wish decides either way. Without one, only a program lying in a set-up's folder is
// recorded.
bool RecordWanted() {
  if (run.wish) return *run.wish;
  const std::string program = plat::ModuleFileName();
  const std::size_t slash = program.rfind('/');
  return slash != std::string::npos && !xdg::SetupOfFolder(program.substr(0, slash), xdg::DataHome()).empty();
}

std::string WriteRunRecord() {
  if (run.written || !RecordWanted()) return "";
  // Set before the line is built, so that a signal arriving meanwhile does not write a second
  // launch line.
  run.written = 1;
  const std::string line = LaunchLine();
  return AppendRecord(Identity().folder, line);
}

// To be called again after a change to what Fields puts in, or the handler would write the older
// state.
void PrepareLastWords() {
  if (!RecordWanted()) {
    last_words_size = 0;
    return;
  }
  if ((!run.shown && run.no_splash.empty()) || run.written) return;
  const RunIdentity& id = Identity();
  // sizeof kRecordFile already counts the ending NUL, and the 1 is for the slash.
  if (id.folder.empty() || id.folder.size() + sizeof kRecordFile + 1 > sizeof last_words_path) return;
  // The folder is made ready now because the handler only opens the file and cannot make folders.
  if (!PrepareRecordFolder(id.folder).empty()) return;
  const LineParts parts = SplitAtOutcome(Fields());
  const std::size_t size = parts.head.size() + 1 + parts.middle.size() + 1 + parts.tail.size();
  // Room for the longest outcome and reason a handler adds.
  if (parts.head.empty() || size + 256 > sizeof last_words) return;
  last_words_size = 0;  // not read while it changes
  // Kept as head NUL middle NUL tail: the handler copies them around the outcome and the reason.
  std::memcpy(last_words, (parts.head + '\0' + parts.middle + '\0' + parts.tail).data(), size);
  const std::string path = id.folder + "/" + kRecordFile;
  std::memcpy(last_words_path, path.c_str(), path.size() + 1);
  // Set after both buffers are filled: a signal that comes earlier finds 0 and writes nothing.
  last_words_size = static_cast<sig_atomic_t>(size);
}

// Runs inside a signal handler, so it keeps to stack memory, byte copies and plain system calls,
// with no allocation and no JSON. The flag is set first, so a second signal adds no further line.
void WriteLastWords(const char* outcome, const char* reason) {
  if (run.written || last_words_size <= 0) return;
  run.written = 1;
  char line[kMaxLine];
  std::size_t n = 0;
  const char* head = last_words;
  const char* middle = head + std::strlen(head) + 1;
  const char* tail = middle + std::strlen(middle) + 1;
  for (const char* part : {head, outcome, middle, reason, tail, "\n"}) {
    const std::size_t len = std::strlen(part);
    // Given up before the file is opened, so that no partial line gets into the record.
    if (n + len > sizeof line) return;
    std::memcpy(line + n, part, len);
    n += len;
  }
  const int fd =
      open(last_words_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat st;
  // The file is opened by its path long after the folder was checked, so its kind and owner are
  // looked at again before anything is written.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
    ssize_t w = write(fd, line, n);
    (void)w;
  }
  close(fd);
}

}  // namespace posix
