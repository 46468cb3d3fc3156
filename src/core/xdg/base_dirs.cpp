#include "core/xdg/base_dirs.h"

#include <cstdlib>

namespace xdg {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string BaseDir(const std::string& value, const std::string& home, const char* fallback) {
  if (!value.empty() && value[0] == '/') return value;
  if (home.empty() || home[0] != '/') return {};
  return home + "/" + fallback;
}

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

std::string DataHome() { return BaseDir(Env("XDG_DATA_HOME"), Env("HOME"), ".local/share"); }
std::string ConfigHome() { return BaseDir(Env("XDG_CONFIG_HOME"), Env("HOME"), ".config"); }
std::string StateHome() { return BaseDir(Env("XDG_STATE_HOME"), Env("HOME"), ".local/state"); }
std::string RuntimeDir() { return Env("XDG_RUNTIME_DIR"); }
std::vector<std::string> ConfigDirs() { return BaseDirs(Env("XDG_CONFIG_DIRS"), "/etc/xdg"); }
std::vector<std::string> DataDirs() { return BaseDirs(Env("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"); }

std::string SetupsFolder(const std::string& data_home) {
  return data_home.empty() ? data_home : data_home + "/" + kOwnFolder;
}

std::string RecordFolder(const std::string& state_home) {
  return state_home.empty() ? state_home : state_home + "/" + kOwnFolder;
}

std::string SetupOfFolder(const std::string& folder, const std::string& data_home) {
  const std::string setups = SetupsFolder(data_home);
  if (setups.empty() || folder.size() <= setups.size() + 1 || folder.compare(0, setups.size(), setups) != 0 ||
      folder[setups.size()] != '/')
    return "";
  const std::string name = folder.substr(setups.size() + 1);
  return name.find('/') == std::string::npos ? name : "";
}

}  // namespace xdg
