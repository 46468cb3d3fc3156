// The X11 backend's table for the run-time choice (platform/linux/backend.h).
#include "platform/linux/backend.h"
#include "platform/x11/event_loop.h"
#include "platform/x11/state.h"

namespace lnx {

// The table is built on the first call, and every caller gets a reference to that same one, good
// until the program exits.
const Backend& X11Backend() {
  // Entries match by position, so their order must follow Backend's. The lambdas read S() when
  // called: the display is null before Initialize and again after Shutdown.
  static const Backend b = {
      "x11",
      x11::Initialize,
      x11::Shutdown,
      [] { return x11::PumpConnection(); },
      [] { XFlush(x11::S().dpy); },
      x11::WithdrawForms,
      [] { return x11::S().dpy; },
      [] { return x11::S().display_name; },
      x11::SetApplicationTitle,
      x11::CentringArea,
      x11::PixelsPerInch,
      x11::ColorDepth,
      x11::CreatePopupWindow,
      x11::DestroyWindow,
      x11::SetWindowBounds,
      x11::ShowWindow,
      x11::SetCursorArea,
      x11::Invalidate,
      x11::ClaimPlace,
      x11::CreateFont,
      x11::TextExtent,
      x11::CreateImage,
      x11::FillRect,
      x11::DrawImage,
      x11::DrawText,
      x11::ErrorBox,
  };
  return b;
}

}  // namespace lnx
