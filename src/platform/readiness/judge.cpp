/*
 * Runs a set of condition watches inside a caller's poll loop. After Watch, a round is WaitOn, the
 * caller's poll, Polled, then Service, with X events passed on as they come. WaitOn records how
 * many descriptors each watch added, and Service uses those counts to cut the results back into
 * one slice per watch.
 */
#include "platform/readiness/judge.h"

namespace readiness {

Judge::Judge(Display* dpy, bool wayland, bool launching) : desktop_(DesktopOf(dpy)), launching_(launching) {
  desktop_.wayland = wayland;
}

Judge::~Judge() { Stop(); }

plat::Held Judge::Watch(const std::vector<plat::Condition>& conditions, std::int64_t now) {
  Stop();
  for (const plat::Condition& c : conditions)
    watches_.push_back(NewWatch({c, desktop_, glib_, now, launching_}));
  // Called after the loop, so that one watcher process starts with all the wanted items instead of
  // being replaced for each.
  glib_.Apply();
  TellOthers(now);
  told_ = Held();
  return told_;
}

void Judge::Stop() {
  // The watches first: they let go of what they asked of the display.
  watches_.clear();
  glib_.Stop();
  fd_counts_.clear();
  polled_.clear();
  has_polled_ = false;
  told_.clear();
  if (desktop_.dpy) XFlush(desktop_.dpy);
}

void Judge::WaitOn(std::vector<pollfd>& fds, std::int64_t& wake) {
  if (watches_.empty()) return;
  const std::size_t first = fds.size();
  glib_.WaitOn(fds);  // not handed back: the hub reads what is there anyway
  hub_fds_ = fds.size() - first;
  fd_counts_.assign(watches_.size(), 0);
  for (std::size_t i = 0; i < watches_.size(); ++i) {
    const std::size_t before = fds.size();
    watches_[i]->WaitOn(fds, wake);
    fd_counts_[i] = fds.size() - before;
  }
}

void Judge::Polled(const pollfd* fds, std::size_t n) {
  if (watches_.empty()) return;
  // The hub's descriptor, if it gave one, comes first.
  const std::size_t skip = hub_fds_ <= n ? hub_fds_ : n;
  polled_.assign(fds + skip, fds + n);
  has_polled_ = true;
}

void Judge::XEvent(const ::XEvent& ev) {
  for (auto& w : watches_) w->XEvent(ev);
}

bool Judge::Service(std::int64_t now, plat::Held& held) {
  if (watches_.empty()) return false;
  glib_.Service();
  std::size_t at = 0;
  for (std::size_t i = 0; i < watches_.size(); ++i) {
    const std::size_t n = i < fd_counts_.size() ? fd_counts_[i] : 0;
    // With counts 1, 0 and 2, the slices start at 0, 1 and 1. Without a fresh wait a watch is
    // still serviced, with no descriptors, so that work due by time gets done.
    if (has_polled_ && at + n <= polled_.size()) watches_[i]->Service(polled_.data() + at, n, now);
    else watches_[i]->Service(nullptr, 0, now);
    at += n;
  }
  // What a wait saw is taken once.
  has_polled_ = false;
  glib_.Apply();
  TellOthers(now);
  held = Held();
  if (held == told_) return false;
  told_ = held;
  return true;
}

void Judge::TellOthers(std::int64_t now) {
  const plat::Held held = Held();
  std::size_t holding = 0;
  for (bool h : held) holding += h ? 1 : 0;
  // For holds of 1, 0, 1 the sum is 2: the middle watch hears true (2 - 0 == 2), the first false
  // (2 - 1 != 2). A lone condition hears true.
  for (std::size_t i = 0; i < watches_.size(); ++i) watches_[i]->OthersHold(holding - (held[i] ? 1 : 0) == held.size() - 1, now);
}

plat::Held Judge::Held() const {
  plat::Held held;
  for (const auto& w : watches_) held.push_back(w->Look().holds);
  return held;
}

Seen Judge::Look(std::size_t i) const { return i < watches_.size() ? watches_[i]->Look() : Seen{}; }

bool Judge::Answered() const {
  for (const auto& w : watches_)
    if (!w->Look().answered) return false;
  return true;
}

}  // namespace readiness
