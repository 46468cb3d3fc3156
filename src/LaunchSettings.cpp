#include "LaunchSettings.h"

#include "base/text.h"

namespace launch {
namespace {

// What the reader drops around a value: the blanks, not a line break.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) { return std::string(text::Trim(s)); }

bool SameName(const std::string& a, const char* b) { return text::SameNoCase(a, b); }

}  // namespace

// The cast comes before the product because signed overflow is undefined. A delay of 4294968 gives
// 4294968000 - 4294967296 = 704 ms.
std::uint32_t IntervalMs(std::int32_t delay) {
  // Seconds to milliseconds in 32-bit arithmetic that wraps, read unsigned.
  return static_cast<std::uint32_t>(delay) * 1000u;
}

std::int32_t ReadDelay(const TIniFile& ini) { return ini.ReadInteger(kSection, kDelayKey, kDefaultDelay); }

std::string ReadTarget(const TIniFile& ini, const std::string& folder, bool* named) {
  const std::string default_target = folder + kDefaultTargetName;
  std::string target = ini.ReadString(kSection, kTargetKey, default_target);
  // Only a value equal to the default leaves it open: ask again with a
  // default no stored value can be (the reader answers from what it read).
  const std::string absent(1, '\n');
  if (named) *named = target != default_target || ini.ReadString(kSection, kTargetKey, absent) != absent;
  return target;
}

std::string ReadParams(const TIniFile& ini) { return ini.ReadString(kSection, kParamsKey, kDefaultParams); }

// A value that is itself in double quotes is wrapped in single ones, and the reader takes off just
// that outer pair. A lone quote character is no pair and is written bare.
std::string IniValue(const std::string& value) {
  if (value.empty()) return value;
  const char first = value.front(), last = value.back();
  const bool pair = value.size() >= 2 && (first == '"' || first == '\'') && first == last;
  if (pair || IsBlank(first) || IsBlank(last)) {
    // Enclosed in a pair the reader drops: what is inside stays as it is.
    const char quote = first == '"' ? '\'' : '"';
    return quote + value + quote;
  }
  return value;
}

std::string SettingsText(std::int32_t delay, const std::string& target, const std::string& params) {
  return std::string("; Written by vornhale-setup.\n[") + kSection + "]\n" + kDelayKey + "=" +
         std::to_string(delay) + "\n" + kTargetKey + "=" + IniValue(target) + "\n" + kParamsKey + "=" +
         IniValue(params) + "\n";
}

std::string WithDelay(const std::string& text, std::int32_t delay) {
  const std::string line = std::string(kDelayKey) + "=" + std::to_string(delay);
  std::string out;
  bool in_section = false, done = false;
  std::size_t section_end = std::string::npos;  // after the section's header line
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string raw = text.substr(at, end - at), trimmed = Trim(raw.substr(0, raw.find('\n')));
    at = end;
    if (!trimmed.empty() && trimmed[0] == '[') {
      const std::size_t close = trimmed.find(']');
      in_section = !done && SameName(Trim(trimmed.substr(1, close == std::string::npos ? close : close - 1)), kSection);
      out += raw;
      if (in_section && section_end == std::string::npos) {
        if (out.back() != '\n') out += '\n';
        section_end = out.size();
      }
      continue;
    }
    const std::size_t eq = trimmed.find('=');
    if (in_section && !done && eq != std::string::npos && SameName(Trim(trimmed.substr(0, eq)), kDelayKey)) {
      out += line + (raw.back() == '\n' ? "\n" : "");
      done = true;
      continue;
    }
    out += raw;
  }
  if (done) return out;
  if (section_end != std::string::npos) return out.insert(section_end, line + "\n");
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + "[" + kSection + "]\n" + line + "\n";
}

std::string RealWait(std::int32_t delay) {
  const std::uint32_t ms = IntervalMs(delay);
  // Zero is not the only such delay: 536870912 * 1000 is 125 times 2^32 and wraps to 0 as well.
  if (ms == 0) return "never";
  if (delay >= kMinDelay && delay <= kMaxDelay) return std::to_string(delay) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace launch
