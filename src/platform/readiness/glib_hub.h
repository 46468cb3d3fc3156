// The judge's side of the GLib watcher process (posix/glib_watch.h): what
// the watches want watched there (the tray on the session bus, the network
// monitor, names on the bus), one process for all of them, started when
// the first is wanted and started afresh when one it lacks is wanted.
#pragma once

#include <poll.h>

#include <map>
#include <vector>

#include "platform/posix/glib_watch.h"

namespace readiness {

class GlibHub {
 public:
  GlibHub() = default;
  GlibHub(const GlibHub&) = delete;
  GlibHub& operator=(const GlibHub&) = delete;
  ~GlibHub() { Stop(); }

  // From now on item is wanted (a watcher that lacks it is replaced at the
  // next Apply); Unwant lets it go without replacing anything.
  void Want(const posix::GlibItem& item);
  void Unwant(const posix::GlibItem& item);
  // Starts the watcher the wanted items need, once per round of the judge.
  void Apply();

  // What the watcher last said of item, and whether it has said anything.
  bool Held(const posix::GlibItem& item) const;
  bool Answered(const posix::GlibItem& item) const;
  // The session bus is there but did not answer as a D-Bus bus.
  bool BusBroken() const { return bus_broken_; }

  void WaitOn(std::vector<pollfd>& fds) const;
  // Reads what the watcher wrote; true when anything changed.
  bool Service();
  void Stop();

 private:
  struct State {
    bool wanted = false, held = false, answered = false;
  };
  std::map<posix::GlibItem, State> items_;
  std::vector<posix::GlibItem> running_;  // what the watcher watches, by its index
  posix::GlibWatch watch_;
  bool failed_ = false;  // no process could be made: the items stay unmet
  bool bus_broken_ = false;
};

}  // namespace readiness
