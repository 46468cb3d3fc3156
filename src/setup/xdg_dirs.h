// The XDG base folders, as the desktop's own tools find them.
#pragma once

#include <string>

namespace setup {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; "" when
// neither can be known (no absolute HOME).
std::string DataHome();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; "" likewise.
std::string ConfigHome();

}  // namespace setup
