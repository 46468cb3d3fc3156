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

}  // namespace

std::string DataHome() { return BaseDir("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return BaseDir("XDG_CONFIG_HOME", ".config"); }

}  // namespace setup
