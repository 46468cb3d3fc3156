#include "setup/model/input_rules.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

#include "core/settings/LaunchSettings.h"

namespace setup {
namespace {

// The next code point of valid, shortest-form UTF-8 at s[i] (i advanced);
// -1 for anything else.
long NextCodePoint(const std::string& s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int len;
  long cp;
  if (c < 0x80) {
    ++i;
    return c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07;
  } else {
    return -1;
  }
  if (i + len > s.size()) return -1;
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and beyond Unicode are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  i += len;
  return cp;
}

// A letter or digit of any script, by the C library's Unicode tables.
bool IsLetterOrDigit(long cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return utf8 && iswalnum_l(static_cast<wint_t>(cp), utf8);
}

// Empty when every character of s is a letter, a digit or one of extra.
std::string OnlyAllowed(const std::string& s, const char* extra) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const long cp = NextCodePoint(s, i);
    if (cp < 0) return "is not valid UTF-8";
    if (IsLetterOrDigit(cp) || (cp < 0x80 && cp != 0 && std::strchr(extra, static_cast<int>(cp)))) continue;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return "holds a control character";
    return "holds \"" + s.substr(at, i - at) + "\"";
  }
  return {};
}

}  // namespace

std::string NameRule() {
  return "a name may hold letters, digits, spaces and - _ . only (not first: - or .), up to " +
         std::to_string(kMaxNameBytes) + " bytes";
}

Status CheckName(const std::string& name) {
  if (name.empty()) return Refused("the name is empty: " + NameRule());
  if (std::string why = OnlyAllowed(name, " -_."); !why.empty()) return Refused("the name " + why + ": " + NameRule());
  if (name[0] == '-' || name[0] == '.')
    return Refused("the name starts with \"" + name.substr(0, 1) + "\": " + NameRule());
  if (name.size() > kMaxNameBytes)
    return Refused("the name is longer than " + std::to_string(kMaxNameBytes) + " bytes: " + NameRule());
  return Done();
}

bool OnePathPart(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string NoSetupNamed(const std::string& name) { return "there is no set-up named \"" + name + "\""; }

Status ParseSeconds(const std::string& text, std::int32_t& seconds, bool with_conditions) {
  const std::string range = "from " + std::to_string(launch::kMinDelay) + " to " + std::to_string(launch::kMaxDelay);
  bool digits = !text.empty();
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    const bool negative = text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos;
    return Refused("SECONDS must be a whole number " + range + ", not \"" + text + "\"" +
                   (negative ? " (the program cannot wait a negative time)" : ""));
  }
  const std::size_t first = text.find_first_not_of('0');
  const std::string value = first == std::string::npos ? "0" : text.substr(first);
  if (value == "0" && with_conditions) {
    seconds = 0;
    return Done();
  }
  if (value == "0")
    return Refused("SECONDS must be " + range +
                   ": with 0 the program would wait for ever (with --when, 0 waits for the conditions alone)");
  if (value.size() > 7 || std::stol(value) > launch::kMaxDelay)
    return Refused("SECONDS must be " + range + ": beyond that the program's timer wraps round to a shorter wait");
  seconds = static_cast<std::int32_t>(std::stol(value));
  return Done();
}

Status CheckEntryPath(const std::string& path) {
  if (std::string why = OnlyAllowed(path, "/ -_.,+@"); !why.empty())
    return Refused(why + " (only letters, digits, spaces and / - _ . , + @ are read alike by every log-in runner)");
  return Done();
}

}  // namespace setup
