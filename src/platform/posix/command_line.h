// Splitting one parameter string into arguments by the Windows command-line
// rules, so that the same Params value means the same arguments everywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace posix {

// Blanks separate arguments; double quotes group; 2n backslashes before a
// quote give n backslashes and the quote groups, 2n+1 give n and a literal
// quote; inside quotes, "" is a literal quote. Nothing else is special.
std::vector<std::string> SplitCommandLine(std::string_view params);

// The inverse: one string that SplitCommandLine splits into exactly args.
std::string QuoteCommandLine(const std::vector<std::string>& args);

}  // namespace posix
