// How vornhale-setup speaks: exit codes and its one line on stderr.
#pragma once

#include <string>

namespace setup {

constexpr int kFailed = 1;   // the system refused something
constexpr int kRefused = 2;  // bad input, or no such set-up: nothing changed

// "vornhale-setup: line" on stderr; returns code.
int Say(int code, const std::string& line);

// s with control characters (tab, line break, ESC, the C1 set) and
// backslashes written as escapes (\t, \n, \x1b, \\), so that printing it
// cannot move the cursor, split a line or speak to the terminal.
std::string Printable(const std::string& s);

// "what path: <the current errno in words>".
std::string Errno(const std::string& what, const std::string& path);

}  // namespace setup
