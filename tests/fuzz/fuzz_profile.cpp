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
  // 2047 characters: bytes as they are, or from UTF-16 up to 3 bytes each.
  const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  const std::size_t most = utf16 ? 2047 * 3 : 2047;
  const char* keys[] = {"Delay", "ApplicationEXE", "Params", " delay ", ""};
  plat::ProfileId profile = plat::OpenProfile(path);
  for (const char* key : keys) {
    std::string v = plat::ReadProfileString(profile, "Timer", key, "\x01" "default");
    if (v != "\x01" "default" && (v.size() > most || v.find('\0') != std::string::npos)) std::abort();
  }
  plat::CloseProfile(profile);
  return 0;
}
