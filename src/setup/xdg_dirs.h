// The XDG base folders, as the desktop's own tools find them.
#pragma once

#include <string>
#include <vector>

namespace setup {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; "" when
// neither can be known (no absolute HOME).
std::string DataHome();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; "" likewise.
std::string ConfigHome();

// $XDG_DATA_DIRS (its absolute entries), else /usr/local/share and
// /usr/share: where installed applications' desktop entries are.
std::vector<std::string> DataDirs();
// $XDG_CONFIG_DIRS (its absolute entries), else /etc/xdg: where the
// system's autostart entries are.
std::vector<std::string> ConfigDirs();

}  // namespace setup
