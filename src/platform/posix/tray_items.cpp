#include "platform/posix/tray_items.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "platform/posix/child.h"
#include "platform/posix/library.h"

namespace posix {
namespace {

// Both names a status-notifier watcher goes by (glib_watch.cpp's tray).
constexpr const char* kWatcherNames[] = {"org.kde.StatusNotifierWatcher", "org.freedesktop.StatusNotifierWatcher"};
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

const Gio* g = nullptr;
int report_fd = -1;
std::set<std::string> asked;  // the bus names whose process was asked for

void PidAnswer(void* connection, void* result, void*) {
  GError* error = nullptr;
  void* reply = g->dbus_connection_call_finish(connection, result, &error);
  if (!reply) {
    if (error) g->error_free(error);  // gone already: nothing to see
    return;
  }
  void* value = g->variant_get_child_value(reply, 0);
  const unsigned pid = g->variant_get_uint32(value);
  g->variant_unref(value);
  g->variant_unref(reply);
  char line[24];
  const int n = std::snprintf(line, sizeof line, "%u\n", pid);
  // The observer gone: nothing is left to watch for.
  if (pid > 0 && write(report_fd, line, static_cast<std::size_t>(n)) != n) _exit(0);
}

// An item as a watcher names it: its bus name, with the object's path
// after it ("org.kde.StatusNotifierItem-1234-1", ":1.42/StatusNotifierItem").
// A bare path names no connection: the watcher made it from the sender,
// which it says in the fuller form too.
void Ask(void* connection, const char* item) {
  const std::string service = item ? item : "";
  const std::string name = service.substr(0, service.find('/'));
  if (name.empty() || !asked.insert(name).second) return;
  g->dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetConnectionUnixProcessID", g->variant_new("(s)", name.c_str()), "(u)", 0, -1, nullptr,
                          &PidAnswer, nullptr);
}

void Registered(void* connection, const char*, const char*, const char*, const char*, void* parameters, void*) {
  if (!g->variant_is_of_type(parameters, "(s)")) return;
  void* item = g->variant_get_child_value(parameters, 0);
  Ask(connection, g->variant_get_string(item, nullptr));
  g->variant_unref(item);
}

void ItemsAnswer(void* connection, void* result, void*) {
  GError* error = nullptr;
  void* reply = g->dbus_connection_call_finish(connection, result, &error);
  if (!reply) {
    if (error) g->error_free(error);
    return;
  }
  void* boxed = g->variant_get_child_value(reply, 0);
  void* items = g->variant_get_variant(boxed);
  if (g->variant_is_of_type(items, "as")) {
    for (std::size_t i = 0, n = g->variant_n_children(items); i < n; ++i) {
      void* item = g->variant_get_child_value(items, i);
      Ask(connection, g->variant_get_string(item, nullptr));
      g->variant_unref(item);
    }
  }
  g->variant_unref(items);
  g->variant_unref(boxed);
  g->variant_unref(reply);
}

void WatcherAppeared(void* connection, const char* name, const char*, void* data) {
  bool& subscribed = *static_cast<bool*>(data);
  // Subscribed before the items are asked for: one registered in between
  // comes as a signal (each connection is asked for once).
  if (!subscribed) {
    subscribed = true;
    g->dbus_connection_signal_subscribe(connection, nullptr, name, "StatusNotifierItemRegistered", kWatcherPath,
                                        nullptr, 0, &Registered, nullptr, nullptr);
  }
  g->dbus_connection_call(connection, name, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                          g->variant_new("(ss)", name, "RegisteredStatusNotifierItems"), "(v)", 0, -1, nullptr,
                          &ItemsAnswer, nullptr);
}

void WatcherVanished(void*, const char*, void*) {}

}  // namespace

[[noreturn]] void RunTrayItemWatcher(int fd) {
  report_fd = fd;
  g = LoadGio();
  if (!g || !SessionBusKnown()) _exit(0);
  // No bus to be had (none running, or DBUS_SESSION_BUS_ADDRESS=disabled:):
  // nothing will ever be registered.
  GError* error = nullptr;
  void* bus = g->bus_get_sync(kGBusTypeSession, nullptr, &error);
  if (!bus) {
    if (error) g->error_free(error);
    _exit(0);
  }
  static bool subscribed[2] = {false, false};
  for (std::size_t n = 0; n < 2; ++n)
    g->bus_watch_name(kGBusTypeSession, kWatcherNames[n], 0, &WatcherAppeared, &WatcherVanished, &subscribed[n],
                      nullptr);
  g->main_loop_run(g->main_loop_new(nullptr, 0));
  _exit(0);
}

bool StartTrayItemWatch(GlibWatch& w) {
  return StartWatcherChild([](int report) { RunTrayItemWatcher(report); }, w);
}

bool ReadTrayItemWatch(GlibWatch& w, std::vector<pid_t>& pids) {
  if (w.fd < 0) return false;
  // A line is one write of a few bytes, whole in the pipe; a read may end
  // inside one, and the next goes on with it.
  char buf[512];
  long pid = 0;
  for (;;) {
    const ssize_t n = read(w.fd, buf, sizeof buf);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] >= '0' && buf[i] <= '9') {
          if (pid < 100000000) pid = pid * 10 + (buf[i] - '0');
        } else {
          if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
          pid = 0;
        }
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    close(w.fd);
    w.fd = -1;
    return false;
  }
}

}  // namespace posix
