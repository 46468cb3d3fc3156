// What vornhale-setup accepts from its command line: set-up names and
// delays.
#pragma once

#include <cstdint>
#include <string>

namespace setup {

// Empty when name can name a set-up (a folder of its own, a part of an
// entry's file name); else why not.
std::string CheckName(const std::string& name);

// Whole seconds the program waits without its interval wrapping; false for
// anything else.
bool ParseSeconds(const std::string& text, std::int32_t& seconds);

}  // namespace setup
