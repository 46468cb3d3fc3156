// The status-notifier items registered on the session bus, and the process
// behind each: how a tray app's icon is seen where the tray is a
// status-notifier host (KDE, waybar, GNOME's AppIndicator extension, ...).
// Watched, as everything of GLib, from a child process of its own
// (glib_watch.h says why); the observer of a target reads what it reports.
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/posix/glib_watch.h"

namespace posix {

// Starts the watcher; false when no process can be made. It reports the
// items registered already and each one registered later with a watcher
// (under either name), as the process id of the item's bus connection
// (org.freedesktop.DBus.GetConnectionUnixProcessID), each connection once.
// Without a session bus it ends at once.
bool StartTrayItemWatch(GlibWatch& w);
// The processes reported since the last call, added to pids; false at the
// watcher's end (its descriptor is then closed).
bool ReadTrayItemWatch(GlibWatch& w, std::vector<pid_t>& pids);

// The watcher's body, in the child: never returns.
[[noreturn]] void RunTrayItemWatcher(int report_fd);

}  // namespace posix
