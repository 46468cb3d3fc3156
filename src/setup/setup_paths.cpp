#include "setup/setup_paths.h"

#include "setup/xdg_dirs.h"

namespace setup {

std::string SetupsDir() {
  std::string base = DataHome();
  return base.empty() ? base : base + "/vornhale";
}

std::string AutostartDir() {
  std::string base = ConfigHome();
  return base.empty() ? base : base + "/autostart";
}

std::string SetupDir(const std::string& name) { return SetupsDir() + "/" + name; }
std::string EntryPath(const std::string& name) { return AutostartDir() + "/vornhale-" + name + ".desktop"; }

}  // namespace setup
