// Settings files: the system's profile reader, after a look at whether the
// file can be read at all. GetPrivateProfileStringA answers the default for
// a file it cannot open, which would hide a locked or forbidden file behind
// the defaults and launch the wrong target.
#include <stdexcept>
#include <string>

#include "platform/win32/state.h"

namespace {

struct Profile {
  std::string path;
  bool checked = false;
  DWORD error = ERROR_SUCCESS;  // why the file cannot be read, once checked
};

std::string Reason(DWORD error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : "error " + std::to_string(error);
  if (text) LocalFree(text);
  // The system's text ends with a full stop and a line end; the error box
  // adds its own full stop.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}

// Only a file that is not there, or a folder in its place, means the
// defaults (as on Linux); any other failure to open it is reported.
DWORD CheckReadable(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_SUCCESS;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return ERROR_SUCCESS;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
  return error;
}

}  // namespace

namespace plat {

ProfileId OpenProfile(const std::string& path) { return reinterpret_cast<ProfileId>(new Profile{path}); }

std::string ReadProfileString(ProfileId profile, const std::string& section, const std::string& key,
                              const std::string& def) {
  Profile& p = *reinterpret_cast<Profile*>(profile);
  if (!p.checked) {
    p.error = CheckReadable(p.path);
    p.checked = true;
  }
  if (p.error != ERROR_SUCCESS)
    throw std::runtime_error("Cannot read the settings file \"" + p.path + "\": " + Reason(p.error));
  char buf[2048];
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf, sizeof buf, p.path.c_str());
  return std::string(buf, n);
}

void CloseProfile(ProfileId profile) { delete reinterpret_cast<Profile*>(profile); }

}  // namespace plat
