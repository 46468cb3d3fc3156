/*
 * Parses integers from text, takes paths apart, words error messages and scales integers. The
 * functions share no state, and file and separator questions go to the platform layer. StrToIntDef
 * rests on TryStrToInt, which writes its result only on success.
 */
#include "forms/SysUtils.h"

#include <cmath>
#include <cstdint>

#include "platform/platform.h"

bool TryStrToInt(std::string_view s, std::int32_t& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  bool hex = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  bool signed_ = i > 0 && (s[i - 1] == '+' || s[i - 1] == '-');
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex && signed_) return false;
  if (i >= s.size()) return false;

  if (hex) {
    std::uint64_t v = 0;
    int significant = 0;
    for (; i < s.size(); ++i) {
      char c = s[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      // Leading zeros do not count, so "$0000000001" is 1, while a ninth significant digit fails
      // before v can outgrow 32 bits.
      if (v != 0 || d != 0) ++significant;
      if (significant > 8) return false;
      v = v * 16 + static_cast<std::uint64_t>(d);
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
  }

  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked at each digit so v cannot overflow; 2147483648 passes here for the sake of
    // -2147483648, and without the minus it fails below.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) {
  std::int32_t v;
  return TryStrToInt(text, v) ? v : def;
}

bool FileExists(const std::string& FileName) { return plat::FileExists(FileName); }

std::string ExtractFilePath(const std::string& path) {
  std::size_t i = plat::LastPathDelimiter(path);
  return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

EReadError ReadErrorAt(int line, const std::string& what) {
  return EReadError("line " + std::to_string(line) + ": " + what);
}

std::string ErrorBoxText(const std::string& message) {
  // Compared unsigned, so that a UTF-8 byte above 127 does not count as negative and lose its full
  // stop.
  if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
  return message + ".";
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  // For -7 * 1 / 2, q is -3 and r is -1; twice 1 reaches 2, so q becomes -4.
  std::int64_t q = p / c, r = p % c;
  // Round half away from zero.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -c : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(q);
}
