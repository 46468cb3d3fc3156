#include "setup/model/input_rules.h"

#include <cstring>

#include "base/utf8.h"
#include "core/settings/LaunchSettings.h"
#include "setup/model/unicode.h"

namespace setup {
namespace {

using text::NextCodePoint;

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
