// The backend of a run with no display it can use (a console log-in, a
// Wayland compositor without Xwayland, a DISPLAY that names no server):
// the run still does its job through the same pump (timers, the close
// signals, the readiness watch), with no connection and no window. Every
// call does nothing, as on a handle of 0: a window is never made, so
// nothing is drawn, shown or boxed.
#include <string>

#include "platform/linux/backend.h"

namespace lnx {

const Backend& NoDisplayBackend() {
  static const Backend b = {
      "none",
      [](std::string&) { return true; },
      [] {},
      [] { return Connection{}; },
      [] {},
      [] {},
      []() -> _XDisplay* { return nullptr; },
      [] { return std::string(); },
      [](const std::string&) {},
      [] { return plat::Rect{}; },
      [] { return 96; },
      [] { return 24; },
      [](int, int, const std::string&) -> plat::WindowId { return 0; },
      [](plat::WindowId) {},
      [](plat::WindowId, int, int, int, int) {},
      [](plat::WindowId, plat::ShowState) {},
      [](plat::WindowId, plat::Rect, plat::Cursor) {},
      [](plat::WindowId, plat::Rect) {},
      [](plat::WindowId) { return 0; },
      [](const std::string&, int, bool) -> plat::FontId { return 0; },
      [](plat::FontId, std::string_view, int& width, int& height) { width = height = 0; },
      [](int, int, const plat::ImageRows&, const std::uint8_t*, int) -> plat::ImageId { return 0; },
      [](plat::WindowId, plat::Rect, plat::Color) {},
      [](plat::WindowId, plat::ImageId, int, int, plat::Rect) {},
      [](plat::WindowId, plat::FontId, plat::Color, int, int, std::string_view) {},
      [](const std::string&, const std::string&) {},
  };
  return b;
}

}  // namespace lnx
