// The target a set-up starts, as the program will find it at log-in.
#pragma once

#include <string>

namespace setup {

// An absolute path (a bare name is looked for on PATH, a relative one is
// taken from the current folder), or a URL; "" when it does not exist.
std::string ResolveTarget(const std::string& target);

}  // namespace setup
