#include "platform/posix/start_settling.h"

#include <algorithm>

namespace posix {

void StartSettling::Sample(std::int64_t now, std::int64_t cpu_ms, std::int64_t io_bytes) {
  // A family's figures can fall (a member reaped by a stranger takes its
  // cost along): a fall is no use, never a negative one.
  const std::int64_t cpu = std::max<std::int64_t>(0, cpu_ms), io = std::max<std::int64_t>(0, io_bytes);
  // A second look at the same moment (the whole family, after a look at
  // the members known read as settled) stands in for the first.
  if (!points_.empty() && points_.back().at == now) points_.pop_back();
  points_.push_back({now, cpu, io});
  next_ = now + kStartSampleMs;
  while (points_.size() > 1 && points_[1].at <= now - kStartSettledWindowMs) points_.pop_front();
  const Point& oldest = points_.front();
  settled_ = now - oldest.at >= kStartSettledWindowMs && cpu - std::min(cpu, oldest.cpu) <= kStartSettledCpuMs &&
             io - std::min(io, oldest.io) <= kStartSettledIoBytes;
}

const char* TurnFreedBy(bool window, bool ended, bool settled, bool capped) {
  if (window) return "window";
  if (ended) return "ended";
  if (settled) return "settled";
  if (capped) return "cap";
  return nullptr;
}

}  // namespace posix
