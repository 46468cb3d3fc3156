#include "platform/posix/desktop_entry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
using AppInfoFromKeyFile = void* (*)(void*);
using AppInfoLaunch = int (*)(void*, GList*, void*, GError**);
using FileForArg = void* (*)(const char*);
using ListAppend = GList* (*)(GList*, void*);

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
  char* type = get_string(entry, kGroup, "Type", nullptr);
  if (!type) Fail(reason_fd, "it is not a valid desktop entry (it has no Type)");
  if (get_boolean(entry, kGroup, "Hidden", nullptr)) Fail(reason_fd, "the desktop entry is hidden (Hidden=true)");

  if (std::strcmp(type, "Link") == 0) {
    char* url = get_string(entry, kGroup, "URL", nullptr);
    if (!url || !*url) Fail(reason_fd, "the link entry has no URL");
    char* argv[] = {const_cast<char*>("xdg-open"), url, nullptr};
    execvp(argv[0], argv);
    Fail(reason_fd, kNoOpener);
  }
  if (std::strcmp(type, "Application") != 0)
    Fail(reason_fd, std::string("a desktop entry of type ") + type + " cannot be started");

  auto from_key_file = Symbol<AppInfoFromKeyFile>(gio, "g_desktop_app_info_new_from_keyfile", reason_fd);
  auto launch = Symbol<AppInfoLaunch>(gio, "g_app_info_launch", reason_fd);
  auto file_for_arg = Symbol<FileForArg>(gio, "g_file_new_for_commandline_arg", reason_fd);
  auto append = Symbol<ListAppend>(gio, "g_list_append", reason_fd);
  void* app = from_key_file(entry);
  if (!app) Fail(reason_fd, "the desktop entry names no program that can be started (Exec or TryExec)");
  GList* list = nullptr;
  for (const std::string& f : files) list = append(list, file_for_arg(f.c_str()));
  if (!launch(app, list, nullptr, &error)) Fail(reason_fd, error ? error->message : "the application did not start");
  _exit(0);
}

}  // namespace

OpenResult StartDesktopEntry(const std::string& path, const std::vector<std::string>& files,
                             const std::string& directory) {
  OpenResult result;
  int reason[2];
  if (pipe2(reason, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  pid_t pid = fork();
  if (pid < 0) {
    result.error = errno;
    close(reason[0]);
    close(reason[1]);
    return result;
  }
  if (pid == 0) {
    // As any target starts: its own session, default signal handling, only
    // the standard streams (and, until it ends, the reason pipe).
    setsid();
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    close(reason[0]);
    if (reason[1] > 3) close_range(3, static_cast<unsigned>(reason[1]) - 1, 0);
    close_range(static_cast<unsigned>(reason[1]) + 1, ~0U, 0);
    if (!directory.empty() && chdir(directory.c_str()) != 0) Fail(reason[1], std::strerror(errno));
    Start(path, files, reason[1]);
  }
  close(reason[1]);
  result.ok = true;
  result.helper = pid;
  result.reason_fd = reason[0];
  return result;
}

}  // namespace posix
