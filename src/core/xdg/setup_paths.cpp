#include "core/xdg/setup_paths.h"

#include "core/xdg/base_dirs.h"

namespace setup {

Paths Paths::FromEnvironment() {
  Paths p;
  p.home = xdg::Env("HOME");
  p.data_home = xdg::DataHome();
  p.config_home = xdg::ConfigHome();
  p.state_home = xdg::StateHome();
  p.config_dirs = xdg::ConfigDirs();
  p.data_dirs = xdg::DataDirs();
  return p;
}

Paths Paths::UnderHome(const std::string& home, const std::vector<std::string>& config_dirs) {
  Paths p;
  p.home = home;
  p.data_home = home + "/.local/share";
  p.config_home = home + "/.config";
  p.state_home = home + "/.local/state";
  p.config_dirs = config_dirs;
  p.data_dirs = {home + "/no-system-data"};
  return p;
}

std::string Paths::Setups() const { return xdg::SetupsFolder(data_home); }

std::string Paths::Records() const { return xdg::RecordFolder(state_home); }

}  // namespace setup
