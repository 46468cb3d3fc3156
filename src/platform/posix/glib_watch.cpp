#include "platform/posix/glib_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/child.h"
#include "platform/posix/library.h"

namespace posix {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

const Gio* g = nullptr;  // bound once the watcher runs
int report_fd = -1;
unsigned char held = 0;
unsigned char reported = 0xff;
bool subscribed = false;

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
  void* reply = g->dbus_connection_call_finish(connection, result, nullptr);
  if (!reply) return;  // no such property: no host registered
  void* boxed = g->variant_get_child_value(reply, 0);
  void* value = g->variant_get_variant(boxed);
  Set(kBusTray, g->variant_get_boolean(value) != 0);
  g->variant_unref(value);
  g->variant_unref(boxed);
  g->variant_unref(reply);
}

void AskHost(void* connection) {
  g->dbus_connection_call(connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
         g->variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), nullptr, 0, -1, nullptr,
         reinterpret_cast<GAsyncReadyCallback>(&HostAnswer), nullptr);
}

void HostSignal(void* connection, const char*, const char*, const char*, const char*, void*, void*) {
  AskHost(connection);
}

void Appeared(void* connection, const char*, const char*, void*) {
  if (!subscribed) {
    subscribed = true;
    for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      g->dbus_connection_signal_subscribe(connection, nullptr, kWatcherName, member, kWatcherPath, nullptr, 0, &HostSignal, nullptr,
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
  g = LoadGio();
  if (!g) _exit(2);
  held = 0;
  if (network) {
    void* monitor = g->network_monitor_get_default();
    g->signal_connect_data(monitor, "network-changed", reinterpret_cast<void (*)()>(&NetworkChanged), nullptr, nullptr,
                           0);
    if (g->network_monitor_get_network_available(monitor)) held |= kNetworkUp;
  }
  if (bus_tray && SessionBusKnown())
    g->bus_watch_name(kGBusTypeSession, kWatcherName, 0, &Appeared, &Vanished, nullptr, nullptr);
  Report();
  g->main_loop_run(g->main_loop_new(nullptr, 0));
  _exit(0);
}

bool StartGlibWatch(bool bus_tray, bool network, GlibWatch& w) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // Ends with us, whatever ends us; holds none of our descriptors (the
  // display's, the signal pipe's) and takes our close signals as anyone's.
  ChildSetup setup;
  setup.new_session = false;
  setup.ends_with_us = true;
  setup.stdio[0] = ChildSetup::kDevNull;
  setup.keep_fd = fds[1];
  const pid_t pid = StartChild(setup, [&](int setup_error) {
    if (setup_error) _exit(2);
    RunGlibWatcher(bus_tray, network, fds[1]);
  });
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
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
