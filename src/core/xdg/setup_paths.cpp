#include "core/xdg/setup_paths.h"

#include <cstdlib>

namespace setup {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The variable when it is an absolute path, else the default under home.
std::string BaseDir(const std::string& value, const std::string& home, const char* fallback) {
  if (!value.empty() && value[0] == '/') return value;
  if (home.empty() || home[0] != '/') return {};
  return home + "/" + fallback;
}

// The list's absolute folders, in order, else those of fallback.
std::vector<std::string> BaseDirs(const std::string& value, const char* fallback) {
  std::vector<std::string> dirs;
  const std::string list = value.empty() ? fallback : value;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

}  // namespace

Paths Paths::FromEnvironment() {
  Paths p;
  p.home = Env("HOME");
  p.data_home = BaseDir(Env("XDG_DATA_HOME"), p.home, ".local/share");
  p.config_home = BaseDir(Env("XDG_CONFIG_HOME"), p.home, ".config");
  p.config_dirs = BaseDirs(Env("XDG_CONFIG_DIRS"), "/etc/xdg");
  p.data_dirs = BaseDirs(Env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
  return p;
}

Paths Paths::UnderHome(const std::string& home, const std::vector<std::string>& config_dirs) {
  Paths p;
  p.home = home;
  p.data_home = home + "/.local/share";
  p.config_home = home + "/.config";
  p.config_dirs = config_dirs;
  p.data_dirs = {home + "/no-system-data"};
  return p;
}

}  // namespace setup
