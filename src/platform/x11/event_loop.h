// Waiting for input, shared by the message loop and the modal error box.
#pragma once

#include <cstdint>

namespace x11 {

std::int64_t NowMs();
// Blocks until X input, a termination signal, input on extra_fd (when not
// -1), or deadline (monotonic ms; -1: none). True when a termination
// signal is pending.
bool WaitForInput(std::int64_t deadline, int extra_fd = -1);
// From here the run only ends: a close request ends it at once, and an X
// server that stalls cannot hold it for more than a moment.
void BeginEnding();

}  // namespace x11
