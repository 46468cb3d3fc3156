// The one monotonic clock, in milliseconds: every deadline, wait and moment
// of the record is read from it, so that two readings always compare.
#pragma once

#include <cstdint>

namespace posix {

// Rounded up, so that a deadline counted from now is never met early.
std::int64_t MonotonicMs();

}  // namespace posix
