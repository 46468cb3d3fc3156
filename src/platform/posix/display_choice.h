// Which display a run shows its splash on, chosen at run time from the
// environment as a session sets it: a Wayland compositor (WAYLAND_DISPLAY)
// first, then an X server (DISPLAY). With none it can use, the run goes on
// without a splash: the same wait, the same open, no window.
#pragma once

#include <string>
#include <vector>

namespace posix {

enum class DisplayKind { kWayland, kX11 };

// The displays the environment names, in the order they are tried; empty
// when it names none.
std::vector<DisplayKind> NamedDisplays();

// Why a run shows no splash, in a few words, for the diagnostic and the
// record: nothing named, or what was named and could not be used (tried:
// the displays that were tried and failed, as NamedDisplays gave them).
std::string NoSplashReason(const std::vector<DisplayKind>& tried);

}  // namespace posix
