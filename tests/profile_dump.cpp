// Our own profile reader over a list of files (one path a line): the three
// settings in hex, tab-separated, one file a line; "-" for the default. The
// same output as the Windows oracle's, for the differential test.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "forms/IniFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream list(argv[1]);
  std::string path, out;
  static const char digits[] = "0123456789abcdef";
  while (std::getline(list, path)) {
    TIniFile ini(path);
    const char* keys[] = {"Delay", "ApplicationEXE", "Params"};
    for (int k = 0; k < 3; ++k) {
      std::string v = ini.ReadString("Timer", keys[k], "\x01");
      if (k) out += "\t";
      if (v == "\x01") {
        out += "-";
        continue;
      }
      for (unsigned char c : v) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
      }
    }
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
