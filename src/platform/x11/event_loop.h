// The one event pump of the X11 backend: the message loop, the modal error
// box and the wait for the opener's verdict all pull X events through it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>

namespace x11 {

std::int64_t NowMs();

// What a pump does with a close request (a termination signal).
enum class OnClose {
  Deliver,  // hand it to the sink as CloseRequest(0)
  Stop,     // end the pump and leave it pending for the loop that delivers it
  Hold,     // leave it pending and go on
};

struct Pump {
  std::int64_t deadline = -1;  // monotonic ms; -1: none
  int watch_fd = -1;           // wakes the pump when readable; -1: none
  int recheck_ms = -1;         // looks at stop this often even without input; -1: never
  bool ticks = false;          // whether due timers are delivered to the sink
  OnClose close = OnClose::Hold;
  // Looked at before every wait; the pump ends when it answers true.
  std::function<bool()> stop;
  // Sees every X event first; true when it took it. The rest go to our forms.
  std::function<bool(const XEvent&)> filter;
};

enum class PumpEnd { Stopped, Deadline, Close };

// Dispatches X events (and ticks, close requests, as the rules say) until
// stop answers true, the deadline passes or a close request stops it.
PumpEnd RunPump(const Pump& rules);

// From here the run only ends: a close request ends it at once, and an X
// server that stalls cannot hold it for more than a moment.
void BeginEnding();

}  // namespace x11
