/*
 * Lists the displays the environment names and words the failure when none could be used; both
 * steps read the environment afresh.
 */
#include "platform/posix/display_choice.h"

#include <cstdlib>

namespace posix {
namespace {

// A variable that is set and not empty.
const char* Named(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v ? v : nullptr;
}

}  // namespace

std::vector<DisplayKind> NamedDisplays() {
  std::vector<DisplayKind> out;
  if (Named("WAYLAND_DISPLAY")) out.push_back(DisplayKind::kWayland);
  if (Named("DISPLAY")) out.push_back(DisplayKind::kX11);
  return out;
}

std::string NoSplashReason(const std::vector<DisplayKind>& tried) {
  if (tried.empty()) return "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)";
  std::string out;
  // Each kind in tried needs its variable still set, since Named gives null otherwise and a null
  // cannot be appended to a string.
  for (DisplayKind k : tried) {
    if (!out.empty()) out += ", ";
    out += k == DisplayKind::kWayland ? std::string("Wayland display \"") + Named("WAYLAND_DISPLAY") + "\""
                                      : std::string("display \"") + Named("DISPLAY") + "\"";
  }
  // With both tried: Wayland display "wayland-0", display ":0" cannot be opened.
  return out + " cannot be opened";
}

}  // namespace posix
