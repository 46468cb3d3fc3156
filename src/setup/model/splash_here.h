// Whether the program would show its splash in this session, found as the
// program finds it (posix/display_choice.h): check's prediction.
#pragma once

#include <string>

namespace setup {

struct SplashHere {
  std::string none;        // "" when a display the program draws on can be opened here; else why not
  bool wayland = false;    // the one it draws on is a Wayland compositor
  bool toplevels = false;  // which lists its windows to other programs (wlr foreign-toplevel)
};

// As the program chooses. A display that accepts the connection and never
// answers ends the process after a bound, as it ends the program.
SplashHere LookForSplash();

}  // namespace setup
