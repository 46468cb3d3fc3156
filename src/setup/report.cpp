#include "setup/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace setup {

int Say(int code, const std::string& line) {
  std::fprintf(stderr, "vornhale-setup: %s\n", Printable(line).c_str());
  return code;
}

// An ok status prints nothing and gives 0.
int Say(const Status& s) { return s.ok() ? 0 : Say(s.code, s.text); }

std::string Printable(const std::string& s, bool backslashes) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    char hex[8];
    if (c == '\\') {
      out += backslashes ? "\\\\" : "\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
      std::snprintf(hex, sizeof hex, "\\u%04x", next);
      out += hex;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace setup
