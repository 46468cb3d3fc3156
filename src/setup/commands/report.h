// How vornhale-setup speaks: exit codes and its one line on stderr.
#pragma once

#include <string>

#include "setup/status.h"

namespace setup {

// "vornhale-setup: line" on stderr, every control character escaped;
// returns code.
int Say(int code, const std::string& line);
// A step's answer said the same way: its text, and its code returned.
int Say(const Status& s);

// s with control characters (tab, line break, ESC, the C1 set) and
// backslashes written as escapes (\t, \n, \x1b, \\), so that printing it
// cannot move the cursor, split a line or speak to the terminal. Without
// backslashes, a backslash stays one (for values already quoted).
std::string Printable(const std::string& s, bool backslashes = true);

// "what path: <the current errno in words>".
std::string Errno(const std::string& what, const std::string& path);

}  // namespace setup
