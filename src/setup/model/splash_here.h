// Whether the program would show its splash in this session, found as the
// program finds it (posix/display_choice.h): check's prediction.
#pragma once

#include <string>

namespace setup {

// "" when a display the program draws on can be opened here; else why not,
// in the program's own words. A display that accepts the connection and
// never answers ends the process after a bound, as it ends the program.
std::string NoSplashHere();
// Whether an X display can be opened here (DISPLAY), where the observer
// sees a target's windows and XEmbed icons; bounded as above.
bool XDisplayHere();

}  // namespace setup
