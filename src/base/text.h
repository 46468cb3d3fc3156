// Small text helpers that every layer may use: they know no OS and no
// program. Names compare by ASCII case only, as file names and settings
// keys do here.
#pragma once

#include <string>
#include <string_view>

namespace text {

constexpr char kBlanks[] = " \t\v\f\r\n";

// s without the characters of blanks at either end.
inline std::string_view Trim(std::string_view s, std::string_view blanks = kBlanks) {
  const std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

inline bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// s as one word for the POSIX shell, whatever it holds: in single quotes,
// each ' written as '\''. Also how a value is shown so that blanks, quotes
// and emptiness can be seen.
inline std::string ShellQuoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

inline bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && SameNoCase(s.substr(s.size() - tail.size()), tail);
}

}  // namespace text
