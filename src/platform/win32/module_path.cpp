// The running executable's full path, whether a file is there, and where a
// path's folder part ends.
#include <string>

#include "platform/win32/state.h"

namespace plat {

// vornhale-setup is Linux's: no folder here is a set-up.
std::string SetupName() { return {}; }

std::string ModuleFileName() {
  // A deep folder must not give a silently cut path: grow until it fits.
  std::string buf(261, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return buf.substr(0, n);
    if (buf.size() >= 32768) return {};  // longer than any Windows path
    buf.resize(buf.size() * 2);
  }
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::size_t LastPathDelimiter(std::string_view path) {
  // Forward, so that a trail byte of a double-byte character is never taken
  // for a separator.
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == ':') last = i;
  }
  return last;
}

}  // namespace plat
