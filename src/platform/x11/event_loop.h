// Waiting for input, shared by the message loop and the modal error box.
#pragma once

#include <cstdint>

namespace x11 {

std::int64_t NowMs();
// Blocks until X input, a termination signal, or deadline (monotonic ms; -1:
// none). True when a termination signal is pending.
bool WaitForInput(std::int64_t deadline);
// Takes the pending termination signal, if any.
bool TakeClosePending();

}  // namespace x11
