// The vornhale program a set-up links to.
#pragma once

#include <string>

namespace setup {

// The vornhale installed beside this command; "" with why set when there
// is none.
std::string FindProgram(std::string& why);

}  // namespace setup
