// The observer of an opened target: a small detached process that notes
// when the user can first see the target, its first window (X events, no
// polling; on Wayland the compositor's list of toplevels) or its first tray icon (an XEmbed one is a window; a
// status-notifier item is reported by posix/tray_items), and what its first
// minute cost (one look at /proc at its end), then writes that to the
// record of starts and ends. The launcher does not wait for it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "core/record/run_record.h"

namespace lnx {

// How long a target is watched from its open.
constexpr std::int64_t kObserveMs = 60000;

// Where the target's first window is looked for.
struct ObservedDesktop {
  // The X display whose windows are watched; "" for none (on Wayland:
  // connecting would start Xwayland on demand).
  std::string x_display;
  // The Wayland compositor's list of toplevels is watched too, where it
  // keeps one (wayland/toplevels.h).
  bool wayland = false;
  // The target as asked to open it: a desktop entry's id and
  // StartupWMClass are app ids its window may carry.
  std::string file;
};

// Starts the observer of target (a session leader, as every target starts)
// opened at opened_ms (monotonic) on desktop; false when no process could
// be made.
bool StartObserver(const ObservedDesktop& desktop, pid_t target, std::int64_t opened_ms, const posix::RunIdentity& id);

}  // namespace lnx
