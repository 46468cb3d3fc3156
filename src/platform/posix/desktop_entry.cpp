#include "platform/posix/desktop_entry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/child.h"
#include "platform/posix/fd.h"

namespace posix {

namespace {

// The few GLib types and calls used, declared as GLib declares them.
struct GError {
  unsigned domain;
  int code;
  char* message;
};
struct GList {
  void* data;
  GList* next;
  GList* prev;
};
using KeyFileNew = void* (*)();
using KeyFileLoad = int (*)(void*, const char*, int, GError**);
using KeyFileGetString = char* (*)(void*, const char*, const char*, GError**);
using KeyFileGetBoolean = int (*)(void*, const char*, const char*, GError**);
using AppInfoFromFile = void* (*)(const char*);
using AppInfoLaunch = int (*)(void*, GList*, void*, GError**);
using FileForArg = void* (*)(const char*);
using ListAppend = GList* (*)(GList*, void*);
using ShellParseArgv = int (*)(const char*, int*, char***, GError**);
using FindProgramInPath = char* (*)(const char*);
using BusGetSync = void* (*)(int, void*, GError**);
using ConnectionFlushSync = int (*)(void*, void*, GError**);
constexpr int kSessionBus = 2;  // G_BUS_TYPE_SESSION

constexpr int kOwnFailure = 125;  // the child's own "could not", with a reason
constexpr const char* kGroup = "Desktop Entry";

[[noreturn]] void Fail(int reason_fd, const std::string& reason) {
  ssize_t n = write(reason_fd, reason.data(), reason.size());
  (void)n;
  _exit(kOwnFailure);
}

template <class F>
F Symbol(void* lib, const char* name, int reason_fd) {
  void* p = dlsym(lib, name);
  if (!p) Fail(reason_fd, std::string("GLib has no ") + name);
  return reinterpret_cast<F>(p);
}

void Say(int reason_fd, char byte) {
  ssize_t n = write(reason_fd, &byte, 1);
  (void)n;
}

// A string GLib gave, copied and handed back to GLib ("" for none): the
// checks also run in a long-lived process, which must not lose memory.
std::string Taken(void* gio, char* s) {
  std::string out = s ? s : "";
  if (s)
    if (auto g_free = reinterpret_cast<void (*)(void*)>(dlsym(gio, "g_free"))) g_free(s);
  return out;
}

// Whether GLib finds the program name on PATH (or as a path).
bool Found(void* gio, FindProgramInPath find, const std::string& name) { return !Taken(gio, find(name.c_str())).empty(); }

// Why GLib would not take the entry as an application: its program (TryExec,
// else the first word of Exec) cannot be found.
std::string WhyNoApplication(void* gio, void* entry, int reason_fd) {
  auto get_string = Symbol<KeyFileGetString>(gio, "g_key_file_get_string", reason_fd);
  auto parse = Symbol<ShellParseArgv>(gio, "g_shell_parse_argv", reason_fd);
  auto find = Symbol<FindProgramInPath>(gio, "g_find_program_in_path", reason_fd);
  auto strfreev = Symbol<void (*)(char**)>(gio, "g_strfreev", reason_fd);
  auto error_free = Symbol<void (*)(GError*)>(gio, "g_error_free", reason_fd);
  const std::string try_exec = Taken(gio, get_string(entry, kGroup, "TryExec", nullptr));
  if (!try_exec.empty() && !Found(gio, find, try_exec))
    return "the program \"" + try_exec + "\" that the desktop entry needs (TryExec) was not found";
  const std::string exec = Taken(gio, get_string(entry, kGroup, "Exec", nullptr));
  if (exec.empty()) return "the desktop entry names no program to start (it has no Exec)";
  int argc = 0;
  char** argv = nullptr;
  GError* error = nullptr;
  if (!parse(exec.c_str(), &argc, &argv, &error)) {
    const std::string why = std::string("the desktop entry's Exec line cannot be read (") +
                            (error ? error->message : "?") + ")";
    if (error) error_free(error);
    return why;
  }
  const std::string program = argc > 0 ? argv[0] : "";
  strfreev(argv);
  if (!program.empty() && !Found(gio, find, program))
    return "the program \"" + program + "\" that the desktop entry starts was not found";
  return "GLib does not take it for an application it can start";
}

// Everything the starter checks before it starts anything, on the entry
// GLib has read: "" when it will start, else the reason in words. kind is
// set to the entry's Type. Calls fail(reason) when GLib itself is missing.
template <class FailF>
std::string Refusal(void* gio, void* entry, const std::string& path, const std::vector<std::string>& files,
                    std::string& kind, FailF fail_symbol) {
  auto sym = [&](const char* name) {
    void* p = dlsym(gio, name);
    if (!p) fail_symbol(std::string("GLib has no ") + name);
    return p;
  };
  auto get_string = reinterpret_cast<KeyFileGetString>(sym("g_key_file_get_string"));
  auto get_boolean = reinterpret_cast<KeyFileGetBoolean>(sym("g_key_file_get_boolean"));
  auto unref = reinterpret_cast<void (*)(void*)>(sym("g_object_unref"));
  char* type = get_string(entry, kGroup, "Type", nullptr);
  if (!type) return "it is not a valid desktop entry (it has no Type)";
  kind = Taken(gio, type);
  if (get_boolean(entry, kGroup, "Hidden", nullptr)) return "the desktop entry is hidden (Hidden=true)";
  if (kind == "Link") {
    const std::string url = Taken(gio, get_string(entry, kGroup, "URL", nullptr));
    if (url.empty()) return "the link entry has no URL";
    // The opener would read it as one of its options.
    if (url[0] == '-') return "the link entry's URL \"" + url + "\" is not a URL";
    if (FindOnPath("xdg-open").empty()) return kNoOpener;
    return {};
  }
  if (kind != "Application") return "a desktop entry of type " + kind + " cannot be started";
  // One run starts the application once: GLib would start it once for
  // each file its Exec line has no room for.
  const std::string exec = Taken(gio, get_string(entry, kGroup, "Exec", nullptr));
  if (!exec.empty()) {
    std::string refusal = TooManyFiles(exec, files.size());
    if (!refusal.empty()) return refusal;
  }
  auto from_file = reinterpret_cast<AppInfoFromFile>(sym("g_desktop_app_info_new_from_filename"));
  void* app = from_file(path.c_str());
  if (!app) return WhyNoApplication(gio, entry, -1);
  unref(app);
  // Started through the session bus only: without one, nothing starts.
  if (exec.empty() && get_boolean(entry, kGroup, "DBusActivatable", nullptr)) {
    auto bus_get = reinterpret_cast<BusGetSync>(sym("g_bus_get_sync"));
    void* bus = bus_get(kSessionBus, nullptr, nullptr);
    if (!bus)
      return "the desktop entry starts its application over the session bus only (DBusActivatable, no Exec), and "
             "there is no session bus";
    unref(bus);
  }
  return {};
}

// Runs in the child: a process of the target's own, so GLib's threads,
// state and spawning never touch ours.
[[noreturn]] void Start(const std::string& path, const std::vector<std::string>& files, int reason_fd) {
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gio) Fail(reason_fd, "GLib's libgio-2.0, which starts desktop entries, is not installed");
  auto key_file_new = Symbol<KeyFileNew>(gio, "g_key_file_new", reason_fd);
  auto load = Symbol<KeyFileLoad>(gio, "g_key_file_load_from_file", reason_fd);
  auto get_string = Symbol<KeyFileGetString>(gio, "g_key_file_get_string", reason_fd);
  auto get_boolean = Symbol<KeyFileGetBoolean>(gio, "g_key_file_get_boolean", reason_fd);

  void* entry = key_file_new();
  GError* error = nullptr;
  if (!load(entry, path.c_str(), 0, &error))
    Fail(reason_fd, std::string("it is not a valid desktop entry (") + (error ? error->message : "?") + ")");
  std::string kind;
  const std::string refusal =
      Refusal(gio, entry, path, files, kind, [&](const std::string& why) { Fail(reason_fd, why); });
  if (!refusal.empty()) Fail(reason_fd, refusal);

  if (kind == "Link") {
    char* url = get_string(entry, kGroup, "URL", nullptr);
    std::string opener = FindOnPath("xdg-open");
    Say(reason_fd, kOpenerByte);
    char* argv[] = {const_cast<char*>("xdg-open"), url, nullptr};
    execv(opener.c_str(), argv);
    Fail(reason_fd, std::string("the desktop's opener could not be started: ") + std::strerror(errno));
  }

  // Read by name, as the desktop reads it: an entry with DBusActivatable=true
  // named for its application is started through the session bus.
  auto from_file = Symbol<AppInfoFromFile>(gio, "g_desktop_app_info_new_from_filename", reason_fd);
  auto launch = Symbol<AppInfoLaunch>(gio, "g_app_info_launch", reason_fd);
  auto file_for_arg = Symbol<FileForArg>(gio, "g_file_new_for_commandline_arg", reason_fd);
  auto append = Symbol<ListAppend>(gio, "g_list_append", reason_fd);
  void* app = from_file(path.c_str());
  if (!app) Fail(reason_fd, WhyNoApplication(gio, entry, reason_fd));
  GList* list = nullptr;
  for (const std::string& f : files) list = append(list, file_for_arg(f.c_str()));
  if (!launch(app, list, nullptr, &error)) Fail(reason_fd, error ? error->message : "the application did not start");
  // An application started through the session bus has started once the
  // request has left us.
  if (get_boolean(entry, kGroup, "DBusActivatable", nullptr)) {
    auto bus_get = Symbol<BusGetSync>(gio, "g_bus_get_sync", reason_fd);
    auto flush = Symbol<ConnectionFlushSync>(gio, "g_dbus_connection_flush_sync", reason_fd);
    if (void* bus = bus_get(kSessionBus, nullptr, nullptr)) flush(bus, nullptr, nullptr);
  }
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
  void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!gio) return "GLib's libgio-2.0, which starts desktop entries, is not installed";
  auto key_file_new = reinterpret_cast<KeyFileNew>(dlsym(gio, "g_key_file_new"));
  auto load = reinterpret_cast<KeyFileLoad>(dlsym(gio, "g_key_file_load_from_file"));
  auto key_file_free = reinterpret_cast<void (*)(void*)>(dlsym(gio, "g_key_file_free"));
  if (!key_file_new || !load || !key_file_free) return "GLib has no key-file reader";
  void* entry = key_file_new();
  GError* error = nullptr;
  std::string why, kind, missing;
  if (!load(entry, path.c_str(), 0, &error)) {
    why = std::string("it is not a valid desktop entry (") + (error ? error->message : "?") + ")";
    if (auto error_free = reinterpret_cast<void (*)(GError*)>(dlsym(gio, "g_error_free")); error && error_free)
      error_free(error);
  } else {
    why = Refusal(gio, entry, path, files, kind, [&](const std::string& w) { missing = w; });
    if (!missing.empty()) why = missing;
  }
  key_file_free(entry);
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
  pid_t pid = StartChild(directory, reason_write.fd, [&](int setup_error) {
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
