#include "setup/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace setup {

int Say(int code, const std::string& line) {
  std::fprintf(stderr, "vornhale-setup: %s\n", line.c_str());
  return code;
}

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace setup
