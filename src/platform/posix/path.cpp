// Paths on Linux.
#include "platform/posix/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform.h"

namespace posix {

std::string CurrentDirectory() {
  // getcwd does not say how long the answer is: grow until it fits.
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace posix

namespace plat {

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::size_t LastPathDelimiter(std::string_view path) { return path.rfind('/'); }

}  // namespace plat
