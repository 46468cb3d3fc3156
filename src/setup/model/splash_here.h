// Whether the program would show its splash in this session, found as the
// program finds it (posix/display_choice.h): check's prediction.
#pragma once

#include <string>

#include "platform/posix/display_choice.h"

namespace setup {

// "" when a display the program draws on can be opened here; else why not,
// in the program's own words. A display that accepts the connection and
// never answers ends the process after a bound, as it ends the program.
std::string NoSplashHere();
// The same, with the display the splash is drawn on when there is one
// (the first usable, as the program tries them); the observer watches the
// target's windows there.
std::string NoSplashHere(posix::DisplayKind& drawn_on);

}  // namespace setup
