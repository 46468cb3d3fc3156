// What only GLib watches well, the tray of the session bus (a
// status-notifier watcher with a host registered) and the network monitor,
// watched from a child process of its own: GLib's threads and state never
// enter ours (a desktop entry is started from a fork of this process), and
// nothing of it is loaded unless a wait needs it.
#pragma once

#include <sys/types.h>

namespace posix {

// Bits the watcher writes, one byte for each change: what holds now.
constexpr unsigned char kBusTray = 1, kNetworkUp = 2;

struct GlibWatch {
  pid_t pid = -1;
  int fd = -1;  // readable when a report came; end of file when the watcher ended
};

// Starts a watcher for the bus tray and/or the network; false when no
// process can be made (the conditions then stay unmet).
bool StartGlibWatch(bool bus_tray, bool network, GlibWatch& w);
// The last report waiting on w.fd, if any, into held; false at the end of
// the watcher (its descriptor is then closed).
bool ReadGlibWatch(GlibWatch& w, unsigned char& held);
void StopGlibWatch(GlibWatch& w);

// The watcher's body, in the child: never returns.
[[noreturn]] void RunGlibWatcher(bool bus_tray, bool network, int report_fd);

}  // namespace posix
