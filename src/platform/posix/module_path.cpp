// The running executable's full path on Linux.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

std::string ModuleFileName() {
  // readlink does not say when it truncated: grow until it fits.
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace plat
