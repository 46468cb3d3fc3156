// Whether what a set-up opens runs already, for run: its program among the
// user's processes, or a start of the set-up itself still on screen.
#pragma once

#include <string>

#include "setup/model/setup_state.h"

namespace setup {

// Why starting s now would make a second copy ("its target runs already
// (process 812, /usr/bin/xterm)"); "" when nothing of it runs.
std::string AlreadyRunning(const Paths& p, const SetupState& s);

}  // namespace setup
