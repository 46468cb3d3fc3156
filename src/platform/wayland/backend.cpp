// The Wayland backend's table for the run-time choice (platform/linux/backend.h).
#include "platform/linux/backend.h"
#include "platform/wayland/state.h"

namespace lnx {

const Backend& WaylandBackend() {
  static const Backend b = {
      "wayland",
      wl::Initialize,
      wl::Shutdown,
      wl::PumpConnection,
      wl::Flush,
      wl::WithdrawForms,
      // Nothing of X: a compositor that starts Xwayland on demand must not
      // start it for us.
      [] { return static_cast<_XDisplay*>(nullptr); },
      [] { return std::string(); },
      wl::SetApplicationTitle,
      wl::OutputArea,
      wl::PixelsPerInch,
      wl::ColorDepth,
      wl::CreatePopupWindow,
      wl::DestroyWindow,
      wl::SetWindowBounds,
      wl::ShowWindow,
      wl::SetCursorArea,
      wl::Invalidate,
      wl::ClaimPlace,
      wl::CreateFont,
      wl::TextExtent,
      wl::CreateImage,
      wl::FillRect,
      wl::DrawImage,
      wl::DrawText,
      wl::ErrorBox,
  };
  return b;
}

}  // namespace lnx
