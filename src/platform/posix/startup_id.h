// The startup-notification id a launcher or session gave us: ours to
// complete once our window is up, never to pass on to what we start.
#pragma once

#include <cstdint>
#include <string>

namespace posix {

// DESKTOP_STARTUP_ID, taken out of our environment so that nothing we start
// (a program, the desktop's opener, GLib for a desktop entry) inherits a
// stale id; "" when there is none, or it is longer than any launcher makes
// (4 KiB). Call before anything is started.
std::string TakeStartupId();

// The X server time of the event that caused the launch, from the id's
// "_TIME<n>" suffix; false when the id carries none.
bool StartupIdTime(const std::string& id, std::uint32_t& time);

// The message that ends the launch sequence of id, without its terminating
// NUL: `remove: ID="<id>"`, quoted and escaped as the protocol wants.
std::string StartupRemoveMessage(const std::string& id);

}  // namespace posix
