// What only GLib watches well, the session bus (a status-notifier watcher
// with a host registered, a name's owner) and the network monitor, watched
// from a child process of its own: GLib's threads and state never enter
// ours (a desktop entry is started from a fork of this process), and
// nothing of it is loaded unless a wait needs it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace posix {

// One thing the watcher watches.
struct GlibItem {
  enum Kind : unsigned char {
    kBusTray,  // a status-notifier watcher (under either name) with a host registered
    kNetwork,  // GLib's network monitor says the network is available
    kBusName,  // name has an owner on the session bus
  } kind = kNetwork;
  std::string name;  // kBusName only
  bool operator<(const GlibItem& o) const { return kind != o.kind ? kind < o.kind : name < o.name; }
  bool operator==(const GlibItem& o) const { return kind == o.kind && name == o.name; }
};
// The watcher's reports are single bytes, an item's index times two plus
// one while it holds: so many items at most.
constexpr std::size_t kMaxGlibItems = 127;
// The report (as index kMaxGlibItems, held) that the session bus is there
// but cannot be used: it did not answer as a D-Bus bus.
constexpr unsigned char kBusBrokenReport = kMaxGlibItems * 2 + 1;

struct GlibWatch {
  pid_t pid = -1;
  int fd = -1;  // readable when a report came; end of file when the watcher ended
};

// Starts a watcher for items (at most kMaxGlibItems); false when no
// process can be made (the items then stay unmet). Each item is reported
// once it is known, and again whenever it changes.
bool StartGlibWatch(const std::vector<GlibItem>& items, GlibWatch& w);
// The one way a watcher process starts: run(report) in a child that ends
// with us and holds only its end of the report pipe, which w then reads.
bool StartWatcherChild(const std::function<void(int report)>& run, GlibWatch& w);
// The reports waiting on w.fd, in order, added to got as (index, holds);
// false at the end of the watcher (its descriptor is then closed).
bool ReadGlibWatch(GlibWatch& w, std::vector<std::pair<std::size_t, bool>>& got);
void StopGlibWatch(GlibWatch& w);

// Whether the session has a bus to look at (DBUS_SESSION_BUS_ADDRESS, or
// the runtime folder's bus socket). GLib would start a bus of its own
// (dbus-launch) where there is none: a watcher only looks at the one that
// is there.
bool SessionBusKnown();

// The watcher's body, in the child: never returns.
[[noreturn]] void RunGlibWatcher(const std::vector<GlibItem>& items, int report_fd);

}  // namespace posix
