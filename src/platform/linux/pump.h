// The one event pump of the Linux build: the message loop, the modal error
// box and the wait for the opener's verdict all run through it, on either
// backend. One poll() over the display connection, a timer descriptor on
// the monotonic clock, the close-signal pipe, one more descriptor to watch
// and, in the message loop, the readiness judge's descriptors; no idle
// wake-ups. The backend gives only its connection's side (Connection).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace lnx {

std::int64_t NowMs();

// What a pump does with a close request (a termination signal).
enum class OnClose {
  Deliver,  // hand it to the sink as CloseRequest(0)
  Stop,     // end the pump and leave it pending for the loop that delivers it
  Hold,     // leave it pending and go on
};

// The display connection, as the pump serves it.
struct Connection {
  int fd = -1;
  // Handles what has come in already (and is due to be drawn); true when it
  // handled something, so that the pump looks at its rules again first.
  std::function<bool()> dispatch;
  // Right before the wait: sends what is queued; false when events came in
  // meanwhile (the pump then dispatches them instead of waiting).
  std::function<bool()> prepare;
  // After the wait, with what poll() said of fd.
  std::function<void(short revents)> done;
};

struct Pump {
  std::int64_t deadline = -1;  // monotonic ms; -1: none
  int watch_fd = -1;           // wakes the pump when readable; -1: none
  int recheck_ms = -1;         // looks at stop this often even without input; -1: never
  bool ticks = false;          // whether due timers are delivered to the sink
  OnClose close = OnClose::Hold;
  // Looked at before every wait; the pump ends when it answers true.
  std::function<bool()> stop;
};

enum class PumpEnd { Stopped, Deadline, Close };

// Dispatches the connection's events (and ticks, close requests, as the
// rules say) until stop answers true, the deadline passes or a close
// request stops it.
PumpEnd RunPump(const Pump& rules, const Connection& connection);

// The sink while the message loop runs; null otherwise.
plat::EventSink* Sink();
// Until the first tick nothing can have been launched: a close request
// ends the run at once, and every wait on the display is bounded.
bool Starting();

// From here the run only ends: a close request ends it at once, and a
// display that stalls cannot hold it for more than a moment.
void BeginEnding();
// Lets go of the pump's own descriptor, for Shutdown.
void FreeWaitTimer();

}  // namespace lnx
