// Which log-in session a run belongs to, and when that session began: what
// the record of starts groups runs by and counts their times from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace posix {

struct LoginSession {
  std::string id;             // "" when none can be told
  std::optional<std::int64_t> login_ms;  // wall-clock ms since the epoch
  // A graphical log-in: a display (DISPLAY) or a Wayland socket
  // (WAYLAND_DISPLAY) is named, and the session is known. A run from
  // outside one (a terminal with neither) is recorded, but is no log-in.
  bool graphical = false;
};

// Whether the environment names a display or a Wayland socket.
bool NamesADisplay();

// Found in this order:
// 1. the session XDG_SESSION_ID names, else the user's graphical session
//    as logind keeps it (DISPLAY= in /run/systemd/users/UID), with its start
//    (REALTIME= in /run/systemd/sessions/ID);
// 2. without logind: the local X display's session, begun when its server
//    made its socket (/tmp/.X11-unix/XN for DISPLAY :N), so that every
//    process on it agrees (started detached, as vornhale-setup run and
//    some runners start the program, or from a terminal); its id is then
//    "x11-N-START" (START in seconds since the epoch);
// 3. without a local display either: the Unix session the program runs in
//    (its parent's, when it leads one of its own), begun when its leader
//    started (from /proc); its id is then "unix-LEADER-START".
// An id XDG_SESSION_ID names is kept in every case.
// root stands for "/" (tests give a folder with run/systemd, proc and tmp).
LoginSession FindLoginSession(const std::string& root = "");

// This process's log-in session, found once when first asked.
const LoginSession& ThisLoginSession();

// ms since the epoch as local ISO 8601 time with milliseconds and the
// offset: "2026-12-15T08:01:02.123+01:00".
std::string IsoTime(std::int64_t epoch_ms);
// Back again; false when text is not such a time.
bool ParseIsoTime(const std::string& text, std::int64_t& epoch_ms);

// This boot's id (/proc/sys/kernel/random/boot_id); "" when not known.
std::string BootId();

// The wall clock, in ms since the epoch.
std::int64_t WallClockMs();

}  // namespace posix
