// The integer conversion: no overflow, and a decimal result prints back as
// its text does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::int32_t v = 0;
  if (!TryStrToInt(text, v)) return 0;
  std::size_t i = text.find_first_not_of(' ');
  std::string t = text.substr(i);
  bool hex = t.find_first_of("$xX") != std::string::npos;
  if (!hex) {
    // Strip the sign and leading zeros, then compare digits.
    bool negative = t[0] == '-';
    std::size_t d = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    while (d + 1 < t.size() && t[d] == '0') ++d;
    std::string digits = t.substr(d);
    std::string expected = (negative && digits != "0" ? "-" : "") + digits;
    if (std::to_string(v) != expected) std::abort();
  }
  return 0;
}
