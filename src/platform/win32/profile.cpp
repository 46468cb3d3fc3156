// Settings files: the system's profile reader, after a look at whether the
// file can be read at all. GetPrivateProfileStringA answers the default for
// a file it cannot open, which would hide a locked or forbidden file behind
// the defaults and launch the wrong target.
//
// The profile functions take no path of MAX_PATH characters or more (a
// program in a deep folder): such a file is read by the reader Linux uses
// (core/settings/profile.h, the same rules, compared with these functions
// in tests/windows), opened by its "\\?\" long form.
#include <memory>
#include <stdexcept>
#include <string>

#include "core/settings/profile.h"
#include "platform/win32/state.h"

namespace {

struct Profile {
  std::string path;
  bool checked = false;
  DWORD error = ERROR_SUCCESS;  // why the file cannot be read, once checked
  std::unique_ptr<ini::ProfileFile> long_path;  // a path too long for the profile functions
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

// The path's long form: "\\?\" and the full path, in UTF-16, which every
// file call takes whatever its length.
std::wstring LongForm(const std::string& path) {
  const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  if (wide.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return L"\\\\?\\" + wide;
}

std::runtime_error CannotRead(const std::string& path, DWORD error);

class LongPathBytes : public ini::ProfileBytes {
 public:
  LongPathBytes(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~LongPathBytes() override { CloseHandle(h_); }
  std::size_t Read(unsigned char* buf, std::size_t n) override {
    DWORD got = 0;
    if (!ReadFile(h_, buf, static_cast<DWORD>(n), &got, nullptr)) throw CannotRead(path_, GetLastError());
    return got;
  }

 private:
  HANDLE h_;
  std::string path_;
};

std::unique_ptr<ini::ProfileBytes> OpenLongPath(const std::string& path) {
  const std::wstring wide = LongForm(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return nullptr;
    throw CannotRead(path, error);
  }
  return std::make_unique<LongPathBytes>(h, path);
}

// UTF-8 (the shared reader's text of a UTF-16 file) in the ANSI code page,
// as GetPrivateProfileStringA gives it.
std::string Ansi(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return utf8;
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
  const int m = WideCharToMultiByte(CP_ACP, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
  std::string out(m > 0 ? m : 0, '\0');
  if (m > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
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

std::runtime_error CannotRead(const std::string& path, DWORD error) {
  return std::runtime_error("Cannot read the settings file \"" + path + "\": " + Reason(error));
}

}  // namespace

namespace plat {

ProfileId OpenProfile(const std::string& path) { return reinterpret_cast<ProfileId>(new Profile{path}); }

std::string ReadProfileString(ProfileId profile, const std::string& section, const std::string& key,
                              const std::string& def) {
  Profile& p = *reinterpret_cast<Profile*>(profile);
  if (!p.checked) {
    p.checked = true;
    if (p.path.size() >= MAX_PATH) p.long_path = std::make_unique<ini::ProfileFile>(p.path, OpenLongPath);
    else p.error = CheckReadable(p.path);
  }
  if (p.long_path) {
    const std::string value = p.long_path->Get(section, key, def);
    return p.long_path->utf16() && value != def ? Ansi(value) : value;
  }
  if (p.error != ERROR_SUCCESS) throw CannotRead(p.path, p.error);
  char buf[2048];
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf, sizeof buf, p.path.c_str());
  return std::string(buf, n);
}

void CloseProfile(ProfileId profile) { delete reinterpret_cast<Profile*>(profile); }

}  // namespace plat
