// How vornhale-setup speaks: exit codes and its one line on stderr.
#pragma once

#include <string>

namespace setup {

constexpr int kFailed = 1;   // the system refused something
constexpr int kRefused = 2;  // bad input, or no such set-up: nothing changed

// "vornhale-setup: line" on stderr; returns code.
int Say(int code, const std::string& line);

// "what path: <the current errno in words>".
std::string Errno(const std::string& what, const std::string& path);

}  // namespace setup
