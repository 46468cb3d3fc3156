#include "setup/target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/open_target.h"

namespace setup {
namespace {

std::string CurrentDirectory() {
  char* cwd = getcwd(nullptr, 0);
  std::string s = cwd ? cwd : "";
  std::free(cwd);
  return s;
}

}  // namespace

std::string ResolveTarget(const std::string& target) {
  if (target.empty()) return {};
  if (posix::LooksLikeUrl(target)) return target;
  if (target.find('/') == std::string::npos) {
    // On PATH, as the shell finds it; a relative folder there means nothing
    // at log-in.
    std::string found = posix::FindOnPath(target);
    if (!found.empty() && found[0] == '/') return found;
  }
  struct stat st;
  std::string absolute = target[0] == '/' ? target : CurrentDirectory() + "/" + target;
  return stat(absolute.c_str(), &st) == 0 ? absolute : std::string();
}

}  // namespace setup
