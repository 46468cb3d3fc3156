#include "platform/readiness/glib_hub.h"

#include <algorithm>

namespace readiness {

void GlibHub::Want(const posix::GlibItem& item) { items_[item].wanted = true; }

void GlibHub::Unwant(const posix::GlibItem& item) {
  auto it = items_.find(item);
  if (it != items_.end()) it->second.wanted = false;
}

void GlibHub::Apply() {
  bool lacking = false;
  for (const auto& [item, state] : items_)
    if (state.wanted && std::find(running_.begin(), running_.end(), item) == running_.end()) lacking = true;
  if (!lacking || failed_) return;
  // One watcher at a time: the new one watches all that is wanted. What the
  // old one said stands until the new one says otherwise.
  posix::StopGlibWatch(watch_);
  running_.clear();
  bool bus_tray = false, network = false;
  for (const auto& [item, state] : items_) {
    if (!state.wanted) continue;
    running_.push_back(item);
    bus_tray = bus_tray || item.kind == posix::GlibItem::kBusTray;
    network = network || item.kind == posix::GlibItem::kNetwork;
  }
  failed_ = !posix::StartGlibWatch(bus_tray, network, watch_);
}

bool GlibHub::Held(const posix::GlibItem& item) const {
  auto it = items_.find(item);
  return it != items_.end() && it->second.held;
}

bool GlibHub::Answered(const posix::GlibItem& item) const {
  auto it = items_.find(item);
  return failed_ || (it != items_.end() && it->second.answered);
}

void GlibHub::WaitOn(std::vector<pollfd>& fds) const {
  if (watch_.fd >= 0) fds.push_back({watch_.fd, POLLIN, 0});
}

bool GlibHub::Service() {
  if (watch_.fd < 0) return false;
  unsigned char held = 0xFF;  // no report is all ones
  const bool alive = posix::ReadGlibWatch(watch_, held);
  if (held == 0xFF) return !alive;
  
  bool changed = false;
  for (const posix::GlibItem& item : running_) {
    State& s = items_[item];
    const bool now = item.kind == posix::GlibItem::kBusTray  ? (held & posix::kBusTray) != 0
                     : item.kind == posix::GlibItem::kNetwork ? (held & posix::kNetworkUp) != 0
                                                              : false;
    changed = changed || s.held != now || !s.answered;
    s.held = now;
    s.answered = true;
  }
  return changed;
}

void GlibHub::Stop() {
  posix::StopGlibWatch(watch_);
  running_.clear();
  items_.clear();
  failed_ = false;
}

}  // namespace readiness
