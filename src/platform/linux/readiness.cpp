// The readiness watch: the one judge on the backend's X display (or on
// none), made on the first wait and kept here until the watch stops.
#include "platform/linux/readiness.h"

#include <memory>

#include "platform/linux/backend.h"
#include "platform/linux/pump.h"
#include "platform/readiness/judge.h"

namespace lnx {
namespace {

std::unique_ptr<readiness::Judge>& TheJudge() {
  static std::unique_ptr<readiness::Judge> judge;
  return judge;
}

}  // namespace

void ReadinessXEvent(const _XEvent& ev) {
  if (TheJudge()) TheJudge()->XEvent(ev);
}

void ReadinessWaitOn(std::vector<pollfd>& fds, std::int64_t& wake) {
  if (TheJudge()) TheJudge()->WaitOn(fds, wake);
}

void ReadinessPolled(const pollfd* fds, std::size_t n) {
  if (TheJudge()) TheJudge()->Polled(fds, n);
}

bool ReadinessService(std::int64_t now, plat::Held& held) { return TheJudge() && TheJudge()->Service(now, held); }

void FreeReadiness() { TheJudge().reset(); }

}  // namespace lnx

namespace plat {

Held WatchReadiness(const std::vector<Condition>& conditions) {
  auto& judge = lnx::TheJudge();
  const lnx::Backend* b = lnx::Active();
  if (!judge) judge = std::make_unique<readiness::Judge>(b ? b->ReadinessDisplay() : nullptr, b == &lnx::WaylandBackend());
  return judge->Watch(conditions, lnx::NowMs());
}

void StopReadiness() { lnx::FreeReadiness(); }

}  // namespace plat
