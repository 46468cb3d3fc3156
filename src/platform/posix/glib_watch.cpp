#include "platform/posix/glib_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/xdg/base_dirs.h"
#include "platform/posix/child.h"
#include "platform/posix/library.h"

namespace posix {
namespace {

// A panel's tray on the bus: a status-notifier watcher, under the name
// KDE gave it or the freedesktop.org one; either counts once a host (the
// panel's side that shows the icons) has registered with it.
constexpr const char* kWatcherNames[] = {"org.kde.StatusNotifierWatcher", "org.freedesktop.StatusNotifierWatcher"};
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

const Gio* g = nullptr;  // bound once the watcher runs
int report_fd = -1;

struct ItemState {
  bool known = false, held = false;
};
std::vector<ItemState> states;

void Report(std::size_t index, bool held) {
  ItemState& s = states[index];
  if (s.known && s.held == held) return;
  s.known = true;
  s.held = held;
  const unsigned char byte = static_cast<unsigned char>(index * 2 + (held ? 1 : 0));
  // The launcher gone: nothing is left to watch for.
  if (write(report_fd, &byte, 1) != 1) _exit(0);
}

// One watcher name and what it said.
struct TrayName {
  const char* name = nullptr;
  bool answered = false;  // its owner's end, or the host property's answer, came
  bool owned = false, host = false, subscribed = false;
};
TrayName tray_names[2];
std::size_t tray_index = 0;
bool tray_wanted = false;

void ReportTray() {
  bool held = false;
  for (const TrayName& t : tray_names) {
    if (!t.answered) return;  // not known until both have said
    held = held || (t.owned && t.host);
  }
  Report(tray_index, held);
}

void HostAnswer(void* connection, void* result, void* data) {
  TrayName& t = *static_cast<TrayName*>(data);
  GError* error = nullptr;
  // The reply is checked for its type by the call (a squatter answering
  // anything else is an error here, never a critical warning).
  void* reply = g->dbus_connection_call_finish(connection, result, &error);
  bool host = false;
  if (reply) {
    void* boxed = g->variant_get_child_value(reply, 0);
    void* value = g->variant_get_variant(boxed);
    host = g->variant_is_of_type(value, "b") && g->variant_get_boolean(value) != 0;
    g->variant_unref(value);
    g->variant_unref(boxed);
    g->variant_unref(reply);
  } else if (error) {
    g->error_free(error);  // no such property, or not a boolean: no host
  }
  if (!t.owned) return;  // gone while it was asked: its end said it already
  t.host = host;
  t.answered = true;
  ReportTray();
}

void AskHost(void* connection, TrayName& t) {
  g->dbus_connection_call(connection, t.name, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                          g->variant_new("(ss)", t.name, "IsStatusNotifierHostRegistered"), "(v)", 0, -1, nullptr,
                          &HostAnswer, &t);
}

void HostSignal(void* connection, const char*, const char*, const char*, const char*, void*, void* data) {
  TrayName& t = *static_cast<TrayName*>(data);
  if (t.owned) AskHost(connection, t);
}

void TrayAppeared(void* connection, const char*, const char*, void* data) {
  TrayName& t = *static_cast<TrayName*>(data);
  t.owned = true;
  if (!t.subscribed) {
    t.subscribed = true;
    for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      g->dbus_connection_signal_subscribe(connection, nullptr, t.name, member, kWatcherPath, nullptr, 0, &HostSignal,
                                          &t, nullptr);
  }
  AskHost(connection, t);
}

void TrayVanished(void*, const char*, void* data) {
  TrayName& t = *static_cast<TrayName*>(data);
  t.owned = t.host = false;
  t.answered = true;
  ReportTray();
}

// A name's owner: the index travels as the callbacks' data.
void NameAppeared(void*, const char*, const char*, void* data) {
  Report(reinterpret_cast<std::size_t>(data), true);
}
void NameVanished(void*, const char*, void* data) { Report(reinterpret_cast<std::size_t>(data), false); }

std::size_t network_index = 0;
void NetworkChanged(void*, int available, void*) { Report(network_index, available != 0); }

}  // namespace

bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const std::string runtime = xdg::RuntimeDir();
  struct stat st;
  return !runtime.empty() && stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

[[noreturn]] void RunGlibWatcher(const std::vector<GlibItem>& items, int fd) {
  report_fd = fd;
  states.assign(items.size(), ItemState{});
  g = LoadGio();
  if (!g) _exit(2);
  bool bus = SessionBusKnown();
  // A bus that is there but does not speak D-Bus (garbage where the bus's
  // answer should be) is said as such, not as names without an owner.
  bool bus_wanted = false;
  for (const GlibItem& item : items) bus_wanted = bus_wanted || item.kind != GlibItem::kNetwork;
  if (bus && bus_wanted && !g->bus_get_sync(kGBusTypeSession, nullptr, nullptr)) {
    const unsigned char broken = kBusBrokenReport;
    if (write(report_fd, &broken, 1) != 1) _exit(0);
    bus = false;
  }
  for (std::size_t i = 0; i < items.size() && i < kMaxGlibItems; ++i) {
    const GlibItem& item = items[i];
    switch (item.kind) {
      case GlibItem::kNetwork: {
        network_index = i;
        void* monitor = g->network_monitor_get_default();
        g->signal_connect_data(monitor, "network-changed", reinterpret_cast<void (*)()>(&NetworkChanged), nullptr,
                               nullptr, 0);
        Report(i, g->network_monitor_get_network_available(monitor) != 0);
        break;
      }
      case GlibItem::kBusTray:
        tray_index = i;
        tray_wanted = bus;
        if (!bus) Report(i, false);
        break;
      case GlibItem::kBusName:
        // The owner is said at once: it appears, or it is found missing.
        if (bus)
          g->bus_watch_name(kGBusTypeSession, item.name.c_str(), 0, &NameAppeared, &NameVanished,
                            reinterpret_cast<void*>(i), nullptr);
        else
          Report(i, false);
        break;
    }
  }
  if (tray_wanted) {
    for (std::size_t n = 0; n < 2; ++n) {
      tray_names[n].name = kWatcherNames[n];
      g->bus_watch_name(kGBusTypeSession, kWatcherNames[n], 0, &TrayAppeared, &TrayVanished, &tray_names[n],
                        nullptr);
    }
  }
  g->main_loop_run(g->main_loop_new(nullptr, 0));
  _exit(0);
}

bool StartWatcherChild(const std::function<void(int report)>& run, GlibWatch& w) {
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
    run(fds[1]);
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

bool StartGlibWatch(const std::vector<GlibItem>& items, GlibWatch& w) {
  if (items.size() > kMaxGlibItems) return false;
  return StartWatcherChild([&](int report) { RunGlibWatcher(items, report); }, w);
}

bool ReadGlibWatch(GlibWatch& w, std::vector<std::pair<std::size_t, bool>>& got) {
  if (w.fd < 0) return false;
  unsigned char buf[256];
  for (;;) {
    const ssize_t n = read(w.fd, buf, sizeof buf);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) got.emplace_back(buf[i] / 2, (buf[i] & 1) != 0);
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
    WaitChild(w.pid);
  }
  w.pid = -1;
}

}  // namespace posix
