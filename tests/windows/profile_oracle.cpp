// The Windows profile API as the oracle for our own reader: for each file
// named on the list (one Windows path a line, UTF-8), prints the three
// settings as GetPrivateProfileStringW returns them with a buffer of 2048,
// in hex UTF-8, tab-separated, one file a line; "-" for the default.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::string Hex(const wchar_t* w, int len) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string u(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, &u[0], n, nullptr, nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : u) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream list(argv[1]);
  std::string line, out;
  const wchar_t* keys[] = {L"Delay", L"ApplicationEXE", L"Params"};
  const wchar_t kDefault[] = L"\x01";
  while (std::getline(list, line)) {
    std::wstring path = Wide(line);
    for (int k = 0; k < 3; ++k) {
      wchar_t buf[2048];
      DWORD n = GetPrivateProfileStringW(L"Timer", keys[k], kDefault, buf, 2048, path.c_str());
      out += (k ? "\t" : "") + (n == 1 && buf[0] == kDefault[0] ? std::string("-") : Hex(buf, static_cast<int>(n)));
    }
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
