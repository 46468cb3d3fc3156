/*
 * Converts the system's monotonic time to whole milliseconds.
 */
#include "platform/posix/clock.h"

#include <time.h>

namespace posix {

std::int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 2 s and 1 ns gives 2001.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + (ts.tv_nsec + 999999) / 1000000;
}

}  // namespace posix
