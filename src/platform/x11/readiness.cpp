// The readiness watch on X11: the one judge (platform/readiness/) on the
// program's own display, made on the first wait and kept in State.
#include "platform/x11/readiness.h"

#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace x11 {

void ReadinessEvent(const XEvent& ev) {
  if (S().judge) S().judge->XEvent(ev);
}

void ReadinessWaitOn(std::vector<pollfd>& fds, std::int64_t& wake) {
  if (S().judge) S().judge->WaitOn(fds, wake);
}

void ReadinessPolled(const pollfd* fds, std::size_t n) {
  if (S().judge) S().judge->Polled(fds, n);
}

bool ReadinessService(std::int64_t now, plat::Held& held) {
  return S().judge && S().judge->Service(now, held);
}

void FreeReadiness() { S().judge.reset(); }

}  // namespace x11

namespace plat {

Held WatchReadiness(const std::vector<Condition>& conditions) {
  x11::State& x = x11::S();
  if (!x.judge) x.judge = std::make_unique<readiness::Judge>(x.dpy, true);
  return x.judge->Watch(conditions, x11::NowMs());
}

void StopReadiness() { x11::FreeReadiness(); }

}  // namespace plat
