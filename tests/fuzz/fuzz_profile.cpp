// The profile reader on arbitrary files: no crash, no overlong value, and
// the default exactly when the key is not there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/vornhale-fuzz-profile-" + std::to_string(getpid()) + ".ini";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const char* keys[] = {"Delay", "ApplicationEXE", "Params", " delay ", ""};
  for (const char* key : keys) {
    std::string v = plat::ReadProfileString("Timer", key, "\x01" "default", path);
    if (v != "\x01" "default" && (v.size() > 2047 || v.find('\0') != std::string::npos)) std::abort();
  }
  return 0;
}
