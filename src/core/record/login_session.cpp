#include "core/record/login_session.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>

#include "platform/posix/read_file.h"

namespace posix {
namespace {

// A small file's text; "" when it cannot be read (or is not small).
std::string Small(const std::string& path) {
  std::string text;
  return ReadFile(path, text, 65536) ? text : std::string();
}

// The value of KEY= in a logind state file, "" when absent.
std::string Key(const std::string& text, const std::string& key) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, key.size() + 1, key + "=") == 0) return text.substr(start + key.size() + 1, end - start - key.size() - 1);
    start = end + 1;
  }
  return "";
}

// A session id as logind makes them: short, letters and digits.
bool SafeId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
      return false;
  return true;
}

bool Number(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0' && value >= 0;
}

// The fields of /proc/PID/stat after the command's closing parenthesis:
// [0] is the state, [1] the parent, [3] the session, [19] the start.
bool StatFields(const std::string& root, long pid, std::string fields[20]) {
  const std::string text = Small(root + "/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::size_t at = close + 1;
  for (int i = 0; i < 20; ++i) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t end = text.find(' ', at);
    if (at >= text.size()) return false;
    fields[i] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end;
  }
  return true;
}

// When process pid started, in ms since the epoch; -1 when unknown.
std::int64_t StartMs(const std::string& root, long pid) {
  std::string f[20];
  long long ticks = 0, boot = 0;
  if (!StatFields(root, pid, f) || !Number(f[19], ticks)) return -1;
  const std::string stat = Small(root + "/proc/stat");
  const std::size_t at = stat.find("\nbtime ");
  if (at == std::string::npos) return -1;
  const std::string btime = stat.substr(at + 7, stat.find('\n', at + 7) - at - 7);
  if (!Number(btime, boot)) return -1;
  const long hz = sysconf(_SC_CLK_TCK);
  return boot * 1000 + ticks * 1000 / (hz > 0 ? hz : 100);
}

long SessionOf(const std::string& root, long pid) {
  std::string f[20];
  long long sid = 0;
  return StatFields(root, pid, f) && Number(f[3], sid) ? static_cast<long>(sid) : -1;
}

long ParentOf(const std::string& root, long pid) {
  std::string f[20];
  long long parent = 0;
  return StatFields(root, pid, f) && Number(f[1], parent) ? static_cast<long>(parent) : -1;
}

// The oldest ancestor of pid still in pid's session. Inside a container
// whose session leader lives outside it, the session reads as 0 and its
// leader cannot be seen: this is the earliest process of it that can.
long OldestInSession(const std::string& root, long pid) {
  const long session = SessionOf(root, pid);
  // Bounded: a /proc that loops (it cannot, but a test folder can) ends.
  for (int hops = 0; hops < 4096; ++hops) {
    const long parent = ParentOf(root, pid);
    if (parent <= 0 || parent == pid || SessionOf(root, parent) != session) break;
    pid = parent;
  }
  return pid;
}

}  // namespace

std::int64_t WallClockMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

LoginSession FindLoginSession(const std::string& root) {
  LoginSession s;
  const char* env = std::getenv("XDG_SESSION_ID");
  if (env && SafeId(env)) s.id = env;
  const std::string systemd = root + "/run/systemd";
  if (s.id.empty()) {
    const std::string display = Key(Small(systemd + "/users/" + std::to_string(getuid())), "DISPLAY");
    if (SafeId(display)) s.id = display;
  }
  if (!s.id.empty()) {
    long long usec = 0;
    if (Number(Key(Small(systemd + "/sessions/" + s.id), "REALTIME"), usec) && usec > 0) {
      s.login_ms = usec / 1000;
      return s;
    }
  }
  // No logind: the local X display's session, as old as its server; every
  // process on it agrees, started detached or from a terminal.
  const char* display = std::getenv("DISPLAY");
  long long number = -1;
  std::string name = display && display[0] == ':' ? display + 1 : "";
  name = name.substr(0, name.find('.'));
  struct stat st;
  if (Number(name, number) && stat((root + "/tmp/.X11-unix/X" + name).c_str(), &st) == 0) {
    s.login_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (s.id.empty()) s.id = "x11-" + name + "-" + std::to_string(*s.login_ms / 1000);
    return s;
  }
  // Without one: the Unix session, whose leader began it.
  long from = getpid();
  long leader = SessionOf(root, from);
  if (leader == from && SessionOf(root, getppid()) >= 0) {
    // Started detached: the session it was started from.
    from = getppid();
    leader = SessionOf(root, from);
  }
  std::int64_t start = leader > 0 ? StartMs(root, leader) : -1;
  if (start < 0) {
    // The leader is out of sight (another pid namespace, where the session
    // reads as 0): the oldest process of the session in this one stands
    // for it.
    leader = OldestInSession(root, from);
    start = StartMs(root, leader);
  }
  if (start < 0) return s;
  s.login_ms = start;
  if (s.id.empty()) s.id = "unix-" + std::to_string(leader) + "-" + std::to_string(start / 1000);
  return s;
}

std::string BootId() {
  std::string id = Small("/proc/sys/kernel/random/boot_id");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

bool NamesADisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

const LoginSession& ThisLoginSession() {
  static const LoginSession s = [] {
    LoginSession found = FindLoginSession();
    found.graphical = NamesADisplay() && !found.id.empty();
    return found;
  }();
  return s;
}

std::string IsoTime(std::int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm local;
  if (!localtime_r(&seconds, &local)) return "";
  char date[40];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  char out[96];
  std::snprintf(out, sizeof out, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(ms % 1000), offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return out;
}

bool ParseIsoTime(const std::string& text, std::int64_t& epoch_ms) {
  struct tm t {};
  int ms = 0, oh = 0, om = 0;
  char sign = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &t.tm_sec, &ms, &sign, &oh, &om, &used) != 10 ||
      static_cast<std::size_t>(used) != text.size() || (sign != '+' && sign != '-'))
    return false;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const time_t utc = timegm(&t);
  const long offset = (oh * 60 + om) * 60 * (sign == '-' ? -1 : 1);
  epoch_ms = (static_cast<std::int64_t>(utc) - offset) * 1000 + ms;
  return true;
}

}  // namespace posix
