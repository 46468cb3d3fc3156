#include "setup/xdg_dirs.h"

#include <cstdlib>

namespace setup {
namespace {

// The variable when it is an absolute path, else the default under the
// home folder.
std::string BaseDir(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  if (v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/" + fallback;
}

// The variable's absolute folders, in order, else those of fallback.
std::vector<std::string> BaseDirs(const char* variable, const char* fallback) {
  std::vector<std::string> dirs;
  const char* v = std::getenv(variable);
  const std::string list = v && *v ? v : fallback;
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

std::string DataHome() { return BaseDir("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return BaseDir("XDG_CONFIG_HOME", ".config"); }

std::vector<std::string> DataDirs() { return BaseDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }
std::vector<std::string> ConfigDirs() { return BaseDirs("XDG_CONFIG_DIRS", "/etc/xdg"); }

}  // namespace setup
