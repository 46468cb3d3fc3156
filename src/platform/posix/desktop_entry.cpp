#include "platform/posix/desktop_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/child.h"
#include "platform/posix/fd.h"
#include "platform/posix/library.h"
#include "platform/posix/read_file.h"

namespace posix {

namespace {

constexpr int kOwnFailure = 125;  // the child's own "could not", with a reason
constexpr const char* kGroup = "Desktop Entry";

[[noreturn]] void Fail(int reason_fd, const std::string& reason) {
  ssize_t n = write(reason_fd, reason.data(), reason.size());
  (void)n;
  _exit(kOwnFailure);
}

void Say(int reason_fd, char byte) {
  ssize_t n = write(reason_fd, &byte, 1);
  (void)n;
}

// A string GLib gave, copied and handed back: the checks also run in a
// long-lived process, which must not lose memory.
std::string Taken(const Gio& g, char* s) { return TakeGlibString(s, g.free); }

// Whether GLib finds the program name on PATH (or as a path).
bool Found(const Gio& g, const std::string& name) { return !Taken(g, g.find_program_in_path(name.c_str())).empty(); }

// Why GLib would not take the entry as an application: its program (TryExec,
// else the first word of Exec) cannot be found.
std::string WhyNoApplication(const Gio& g, void* entry) {
  const std::string try_exec = Taken(g, g.key_file_get_string(entry, kGroup, "TryExec", nullptr));
  if (!try_exec.empty() && !Found(g, try_exec))
    return "the program \"" + try_exec + "\" that the desktop entry needs (TryExec) was not found";
  const std::string exec = Taken(g, g.key_file_get_string(entry, kGroup, "Exec", nullptr));
  if (exec.empty()) return "the desktop entry names no program to start (it has no Exec)";
  int argc = 0;
  char** argv = nullptr;
  GError* error = nullptr;
  if (!g.shell_parse_argv(exec.c_str(), &argc, &argv, &error)) {
    const std::string why = std::string("the desktop entry's Exec line cannot be read (") +
                            (error ? error->message : "?") + ")";
    if (error) g.error_free(error);
    return why;
  }
  const std::string program = argc > 0 ? argv[0] : "";
  g.strfreev(argv);
  if (!program.empty() && !Found(g, program))
    return "the program \"" + program + "\" that the desktop entry starts was not found";
  return "GLib does not take it for an application it can start";
}

// Everything the starter checks before it starts anything, on the entry
// GLib has read: "" when it will start, else the reason in words. kind is
// set to the entry's Type.
std::string Refusal(const Gio& g, void* entry, const std::vector<std::string>& files, std::string& kind) {
  char* type = g.key_file_get_string(entry, kGroup, "Type", nullptr);
  if (!type) return "it is not a valid desktop entry (it has no Type)";
  kind = Taken(g, type);
  if (g.key_file_get_boolean(entry, kGroup, "Hidden", nullptr)) return "the desktop entry is hidden (Hidden=true)";
  if (kind == "Link") {
    const std::string url = Taken(g, g.key_file_get_string(entry, kGroup, "URL", nullptr));
    if (url.empty()) return "the link entry has no URL";
    // The opener would read it as one of its options.
    if (url[0] == '-') return "the link entry's URL \"" + url + "\" is not a URL";
    if (FindOnPath("xdg-open").empty()) return kNoOpener;
    return {};
  }
  if (kind != "Application") return "a desktop entry of type " + kind + " cannot be started";
  // One run starts the application once: GLib would start it once for
  // each file its Exec line has no room for.
  const std::string exec = Taken(g, g.key_file_get_string(entry, kGroup, "Exec", nullptr));
  if (!exec.empty()) {
    std::string refusal = TooManyFiles(exec, files.size());
    if (!refusal.empty()) return refusal;
  }
  // As GLib takes the entry it has read (by file name it reads it again).
  void* app = g.desktop_app_info_new_from_keyfile(entry);
  if (!app) return WhyNoApplication(g, entry);
  g.object_unref(app);
  // Started through the session bus only: without one, nothing starts.
  if (exec.empty() && g.key_file_get_boolean(entry, kGroup, "DBusActivatable", nullptr)) {
    void* bus = g.bus_get_sync(kGBusTypeSession, nullptr, nullptr);
    if (!bus)
      return "the desktop entry starts its application over the session bus only (DBusActivatable, no Exec), and "
             "there is no session bus";
    g.object_unref(bus);
  }
  return {};
}

// Runs in the child: a process of the target's own, so GLib's threads,
// state and spawning never touch ours.
[[noreturn]] void Start(const std::string& path, const std::vector<std::string>& files, int reason_fd) {
  std::string why;
  const Gio* gio = LoadGio(&why);
  if (!gio) Fail(reason_fd, "desktop entries cannot be started: " + why);
  const Gio& g = *gio;
  void* entry = g.key_file_new();
  GError* error = nullptr;
  if (!g.key_file_load_from_file(entry, path.c_str(), 0, &error))
    Fail(reason_fd, std::string("it is not a valid desktop entry (") + (error ? error->message : "?") + ")");
  std::string kind;
  const std::string refusal = Refusal(g, entry, files, kind);
  if (!refusal.empty()) Fail(reason_fd, refusal);

  if (kind == "Link") {
    char* url = g.key_file_get_string(entry, kGroup, "URL", nullptr);
    std::string opener = FindOnPath("xdg-open");
    Say(reason_fd, kOpenerByte);
    char* argv[] = {const_cast<char*>("xdg-open"), url, nullptr};
    execv(opener.c_str(), argv);
    Fail(reason_fd, std::string("the desktop's opener could not be started: ") + std::strerror(errno));
  }

  // Read by name, as the desktop reads it: an entry with DBusActivatable=true
  // named for its application is started through the session bus.
  void* app = g.desktop_app_info_new_from_filename(path.c_str());
  if (!app) Fail(reason_fd, WhyNoApplication(g, entry));
  GList* list = nullptr;
  for (const std::string& f : files) list = g.list_append(list, g.file_new_for_commandline_arg(f.c_str()));
  if (!g.app_info_launch(app, list, nullptr, &error)) Fail(reason_fd, error ? error->message : "the application did not start");
  // An application started through the session bus has started once the
  // request has left us.
  if (g.key_file_get_boolean(entry, kGroup, "DBusActivatable", nullptr))
    if (void* bus = g.bus_get_sync(kGBusTypeSession, nullptr, nullptr)) g.dbus_connection_flush_sync(bus, nullptr, nullptr);
  Say(reason_fd, kStartedByte);
  _exit(0);
}

}  // namespace

std::size_t FilesPerStart(const std::string& exec) {
  std::size_t one_each = 0;
  for (std::size_t i = 0; i + 1 < exec.size(); ++i) {
    if (exec[i] != '%') continue;
    const char code = exec[++i];  // "%%" is a literal '%', as GLib reads it
    if (code == 'F' || code == 'U') return kAllFiles;
    if (code == 'f' || code == 'u') ++one_each;
  }
  return one_each == 0 ? 1 : one_each;
}

std::string TooManyFiles(const std::string& exec, std::size_t files) {
  const std::size_t per_start = FilesPerStart(exec);
  if (per_start == kAllFiles || files <= per_start) return {};
  return "the desktop entry takes " + (per_start == 1 ? std::string("one file") : std::to_string(per_start) + " files") +
         " and Params names " + std::to_string(files) +
         "; it would start once for each (only %F or %U in its Exec line take them all)";
}

std::string WhyEntryWillNotStart(const std::string& path, const std::vector<std::string>& files) {
  // Read here, bounded and without blocking, and handed to GLib as data: a
  // FIFO or a huge file in an entry's place never hangs the judge.
  std::string text;
  if (!ReadFile(path, text, kMaxEntryBytes)) {
    if (errno == EINVAL) return "the desktop entry " + path + " is not a regular file";
    if (errno == EFBIG) return "the desktop entry " + path + " is larger than 1 MiB, so it is no desktop entry";
    return "the desktop entry " + path + " cannot be read: " + std::strerror(errno);
  }
  std::string why;
  const Gio* gio = LoadGio(&why);
  if (!gio) return "desktop entries cannot be started: " + why;
  const Gio& g = *gio;
  void* entry = g.key_file_new();
  GError* error = nullptr;
  std::string kind;
  if (!g.key_file_load_from_data(entry, text.data(), text.size(), 0, &error)) {
    why = std::string("it is not a valid desktop entry (") + (error ? error->message : "?") + ")";
    if (error) g.error_free(error);
  } else {
    why = Refusal(g, entry, files, kind);
  }
  g.key_file_free(entry);
  return why;
}

OpenResult StartDesktopEntry(const std::string& path, const std::vector<std::string>& files,
                             const std::string& directory) {
  OpenResult result;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  Fd reason_read(ends[0]), reason_write(ends[1]);
  // Read while the starter runs, so that a long reason never blocks it.
  fcntl(reason_read.fd, F_SETFL, O_NONBLOCK);
  ChildSetup setup;
  setup.directory = directory;
  setup.keep_fd = reason_write.fd;
  pid_t pid = StartChild(setup, [&](int setup_error) {
    if (setup_error) Fail(reason_write.fd, std::strerror(setup_error));
    Start(path, files, reason_write.fd);
  });
  const int fork_error = errno;
  reason_write.Reset();
  if (pid < 0) {
    result.error = fork_error;
    return result;
  }
  result.ok = true;
  result.helper = pid;
  result.pid = pid;
  result.reports_start = true;
  result.reason_fd = reason_read.Release();
  return result;
}

}  // namespace posix
