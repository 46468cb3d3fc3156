#include "platform/posix/glib_watch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace posix {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The few GLib calls used, declared as GLib declares them.
using MainLoopNew = void* (*)(void*, int);
using MainLoopRun = void (*)(void*);
using NameAppeared = void (*)(void* connection, const char* name, const char* owner, void* data);
using NameVanished = void (*)(void* connection, const char* name, void* data);
using BusWatchName = unsigned (*)(int, const char*, int, NameAppeared, NameVanished, void*, void (*)(void*));
using ReadyCallback = void (*)(void* source, void* result, void* data);
using ConnectionCall = void (*)(void*, const char*, const char*, const char*, const char*, void*, const void*, int,
                                int, void*, ReadyCallback, void*);
using ConnectionCallFinish = void* (*)(void*, void*, void**);
using SignalCallback = void (*)(void*, const char*, const char*, const char*, const char*, void*, void*);
using SignalSubscribe = unsigned (*)(void*, const char*, const char*, const char*, const char*, const char*, int,
                                     SignalCallback, void*, void (*)(void*));
using VariantNew = void* (*)(const char*, ...);
using VariantChild = void* (*)(void*, std::size_t);
using VariantGetVariant = void* (*)(void*);
using VariantGetBoolean = int (*)(void*);
using VariantUnref = void (*)(void*);
using MonitorDefault = void* (*)();
using MonitorAvailable = int (*)(void*);
using SignalConnect = unsigned long (*)(void*, const char*, void (*)(), void*, void (*)(void*, void*), int);

constexpr int kSessionBus = 2;  // G_BUS_TYPE_SESSION

struct Glib {
  void* lib = nullptr;
  BusWatchName bus_watch_name;
  ConnectionCall call;
  ConnectionCallFinish call_finish;
  SignalSubscribe signal_subscribe;
  VariantNew variant_new;
  VariantChild variant_child;
  VariantGetVariant variant_get_variant;
  VariantGetBoolean variant_get_boolean;
  VariantUnref variant_unref;
  MonitorDefault monitor_default;
  MonitorAvailable monitor_available;
  SignalConnect signal_connect;
  MainLoopNew main_loop_new;
  MainLoopRun main_loop_run;
};

Glib g;
int report_fd = -1;
unsigned char held = 0;
unsigned char reported = 0xff;
bool subscribed = false;

template <class F>
void Bind(F& f, const char* name) {
  f = reinterpret_cast<F>(dlsym(g.lib, name));
  if (!f) _exit(3);
}

void Report() {
  if (held == reported) return;
  reported = held;
  // The launcher gone: nothing is left to watch for.
  if (write(report_fd, &held, 1) != 1 && errno != EINTR) _exit(0);
}

void Set(unsigned char bit, bool on) {
  held = static_cast<unsigned char>(on ? held | bit : held & ~bit);
  Report();
}

void HostAnswer(void* connection, void* result, void*) {
  void* reply = g.call_finish(connection, result, nullptr);
  if (!reply) return;  // no such property: no host registered
  void* boxed = g.variant_child(reply, 0);
  void* value = g.variant_get_variant(boxed);
  Set(kBusTray, g.variant_get_boolean(value) != 0);
  g.variant_unref(value);
  g.variant_unref(boxed);
  g.variant_unref(reply);
}

void AskHost(void* connection) {
  g.call(connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
         g.variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), nullptr, 0, -1, nullptr,
         reinterpret_cast<ReadyCallback>(&HostAnswer), nullptr);
}

void HostSignal(void* connection, const char*, const char*, const char*, const char*, void*, void*) {
  AskHost(connection);
}

void Appeared(void* connection, const char*, const char*, void*) {
  if (!subscribed) {
    subscribed = true;
    for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      g.signal_subscribe(connection, nullptr, kWatcherName, member, kWatcherPath, nullptr, 0, &HostSignal, nullptr,
                         nullptr);
  }
  AskHost(connection);
}

void Vanished(void*, const char*, void*) { Set(kBusTray, false); }

void NetworkChanged(void*, int available, void*) { Set(kNetworkUp, available != 0); }

// GLib would start a bus of its own (dbus-launch) where the session has
// none: a watcher only looks at the one that is there.
bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

[[noreturn]] void RunGlibWatcher(bool bus_tray, bool network, int fd) {
  report_fd = fd;
  g.lib = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!g.lib) _exit(2);
  Bind(g.main_loop_new, "g_main_loop_new");
  Bind(g.main_loop_run, "g_main_loop_run");
  held = 0;
  if (network) {
    Bind(g.monitor_default, "g_network_monitor_get_default");
    Bind(g.monitor_available, "g_network_monitor_get_network_available");
    Bind(g.signal_connect, "g_signal_connect_data");
    void* monitor = g.monitor_default();
    g.signal_connect(monitor, "network-changed", reinterpret_cast<void (*)()>(&NetworkChanged), nullptr, nullptr, 0);
    if (g.monitor_available(monitor)) held |= kNetworkUp;
  }
  if (bus_tray && SessionBusKnown()) {
    Bind(g.bus_watch_name, "g_bus_watch_name");
    Bind(g.call, "g_dbus_connection_call");
    Bind(g.call_finish, "g_dbus_connection_call_finish");
    Bind(g.signal_subscribe, "g_dbus_connection_signal_subscribe");
    Bind(g.variant_new, "g_variant_new");
    Bind(g.variant_child, "g_variant_get_child_value");
    Bind(g.variant_get_variant, "g_variant_get_variant");
    Bind(g.variant_get_boolean, "g_variant_get_boolean");
    Bind(g.variant_unref, "g_variant_unref");
    g.bus_watch_name(kSessionBus, kWatcherName, 0, &Appeared, &Vanished, nullptr, nullptr);
  }
  Report();
  g.main_loop_run(g.main_loop_new(nullptr, 0));
  _exit(0);
}

bool StartGlibWatch(bool bus_tray, bool network, GlibWatch& w) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // Ends with us, whatever ends us; holds none of our descriptors (the
    // display's, the signal pipe's) and takes our close signals as anyone's.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGALRM}) signal(sig, SIG_DFL);
    alarm(0);
    if (dup2(fds[1], 3) != 3) _exit(2);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != 0) dup2(null, 0);
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    if (null > 3) close(null);
    RunGlibWatcher(bus_tray, network, 3);
  }
  close(fds[1]);
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  w.pid = pid;
  w.fd = fds[0];
  return true;
}

bool ReadGlibWatch(GlibWatch& w, unsigned char& held_now) {
  if (w.fd < 0) return false;
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = read(w.fd, buf, sizeof buf);
    if (n > 0) {
      held_now = buf[n - 1];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    close(w.fd);
    w.fd = -1;
    return false;
  }
}

void StopGlibWatch(GlibWatch& w) {
  if (w.fd >= 0) close(w.fd);
  w.fd = -1;
  if (w.pid > 0) {
    kill(w.pid, SIGKILL);
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  w.pid = -1;
}

}  // namespace posix
