// Whether a log-in session will start an autostart entry, judged once for
// check, run and list, by the rules the session's runners apply: the
// switches that turn it off (Hidden, the desktops' enabled keys), then
// whether it is for this desktop (OnlyShowIn, NotShowIn against
// $XDG_CURRENT_DESKTOP), its TryExec, and its AutostartCondition.
#pragma once

#include <string>
#include <vector>

#include "setup/model/entry_file.h"

namespace setup {

struct SessionVerdict {
  std::vector<std::string> off;  // what switches it off, each as key=value
  std::string not_here;          // on, but this session would not start it: why
  bool Starts() const { return off.empty() && not_here.empty(); }
};

// The entry as a session in $XDG_CURRENT_DESKTOP would take it; a file an
// AutostartCondition names is looked for in config_home.
SessionVerdict JudgeAutostart(const EntryFile& entry, const std::string& config_home);

// Several entries that start the same thing: it starts when any does; else
// what switched them off, or why none is for this session.
SessionVerdict JudgeAutostart(const std::vector<SessionVerdict>& each);

// The verdict in the words check and run say after "not started: " or
// "it will fail: "; "" when it starts.
std::string VerdictWords(const SessionVerdict& v);

}  // namespace setup
