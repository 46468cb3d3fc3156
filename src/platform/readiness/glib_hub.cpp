#include "platform/readiness/glib_hub.h"

#include <algorithm>
#include <utility>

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
  for (const auto& [item, state] : items_)
    if (state.wanted) running_.push_back(item);
  failed_ = !posix::StartGlibWatch(running_, watch_);
  if (failed_) running_.clear();
}

bool GlibHub::Held(const posix::GlibItem& item) const {
  auto it = items_.find(item);
  return it != items_.end() && it->second.held;
}

bool GlibHub::Answered(const posix::GlibItem& item) const {
  auto it = items_.find(item);
  // A watcher that could not be made, or that ended, says nothing more.
  return failed_ || (it != items_.end() && it->second.answered);
}

void GlibHub::WaitOn(std::vector<pollfd>& fds) const {
  if (watch_.fd >= 0) fds.push_back({watch_.fd, POLLIN, 0});
}

bool GlibHub::Service() {
  if (watch_.fd < 0) return false;
  std::vector<std::pair<std::size_t, bool>> got;
  const bool alive = posix::ReadGlibWatch(watch_, got);
  bool changed = false;
  for (const auto& [index, held] : got) {
    if (index == posix::kMaxGlibItems) {
      changed = changed || !bus_broken_;
      bus_broken_ = true;
      continue;
    }
    if (index >= running_.size()) continue;
    State& s = items_[running_[index]];
    changed = changed || s.held != held || !s.answered;
    s.held = held;
    s.answered = true;
  }
  if (!alive) {
    // It ended (GLib missing, or killed): what it said last stands.
    posix::StopGlibWatch(watch_);
    failed_ = true;
    changed = true;
  }
  return changed;
}

void GlibHub::Stop() {
  posix::StopGlibWatch(watch_);
  running_.clear();
  items_.clear();
  failed_ = bus_broken_ = false;
}

}  // namespace readiness
