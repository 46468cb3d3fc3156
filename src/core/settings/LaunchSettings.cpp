#include "core/settings/LaunchSettings.h"

#include "base/text.h"
#include <algorithm>
#include <cctype>

#include "forms/SysUtils.h"

namespace launch {
namespace {

// What the reader drops around a value: the blanks, not a line break.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) { return std::string(text::Trim(s)); }

bool SameName(const std::string& a, const char* b) { return text::SameNoCase(a, b); }

}  // namespace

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
  const std::string value = std::to_string(delay);
  return WithValue(text, kDelayKey, &value);
}

std::string WithValue(const std::string& text, const char* key, const std::string* value) {
  const std::string line = value ? std::string(key) + "=" + IniValue(*value) : std::string();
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
    if (in_section && !done && eq != std::string::npos && SameName(Trim(trimmed.substr(0, eq)), key)) {
      if (value) {
        out += line + (raw.back() == '\n' ? "\n" : "");
        done = true;
      }
      continue;
    }
    out += raw;
  }
  if (done || !value) return out;
  if (section_end != std::string::npos) return out.insert(section_end, line + "\n");
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + "[" + kSection + "]\n" + line + "\n";
}

std::string RealWait(std::int32_t delay) {
  const std::uint32_t ms = IntervalMs(delay);
  if (ms == 0) return "never";
  if (delay >= kMinDelay && delay <= kMaxDelay) return std::to_string(delay) + " s";
  return std::to_string(ms) + " ms";
}

std::int64_t DefaultMaxDelay(std::int32_t delay) {
  // Whole seconds of the delay's real wait, rounded up, so that the ceiling
  // never comes before the tick.
  return (static_cast<std::int64_t>(IntervalMs(delay)) + 999) / 1000 + kMaxDelayMargin;
}

Readiness ReadReadiness(const TIniFile& ini, std::int32_t delay, std::vector<std::string>& complaints) {
  Readiness r;
  std::vector<RejectedWord> rejected;
  std::string words = ini.ReadString(kSection, kWaitForKey, "");
  if (words.size() >= kMaxValueChars) {
    // Cut by the reader: its last word is not what was written.
    const std::size_t cut = words.find_last_of(" \t,");
    complaints.push_back(std::string(kWaitForKey) + ": longer than a settings value holds (" +
                         std::to_string(kMaxValueChars) + " characters): its last word, cut short, is left out");
    words.resize(cut == std::string::npos ? 0 : cut);
  }
  r.conditions = ParseConditions(words, &rejected);
  for (const RejectedWord& word : rejected) complaints.push_back(std::string(kWaitForKey) + ": " + RejectedText(word));
  if (r.conditions.empty()) return r;
  r.max_delay = DefaultMaxDelay(delay);
  const std::string absent(1, '\n');
  const std::string raw = ini.ReadString(kSection, kMaxDelayKey, absent);
  if (raw == absent) return r;
  std::int32_t value = 0;
  std::string why;
  if (!TryStrToInt(raw, value)) why = "\"" + raw + "\" is not a whole number of seconds";
  else if (static_cast<std::int64_t>(value) * 1000 < static_cast<std::int64_t>(IntervalMs(delay)))
    why = std::to_string(value) + " is below the delay";
  else if (value > kMaxDelay) why = std::to_string(value) + " is above " + std::to_string(kMaxDelay);
  if (why.empty()) {
    r.max_delay = value;
  } else {
    complaints.push_back(std::string(kMaxDelayKey) + ": " + why + "; " + std::to_string(r.max_delay) +
                         " s is used");
  }
  return r;
}

std::string TargetLabel(const std::string& target) {
  std::string name = target;
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (text::EndsWithNoCase(name, ".desktop") && name.size() > 8) name.resize(name.size() - 8);
  return text::Printable(name.empty() ? target : name, false);
}

std::uint32_t TimerMs(std::int32_t delay, const Readiness& r) {
  const std::uint32_t ms = IntervalMs(delay);
  return ms == 0 && !r.conditions.empty() ? 1 : ms;
}

std::uint32_t CeilingAfterTickMs(const Readiness& r, std::int32_t delay) {
  const std::int64_t left = r.max_delay * 1000 - static_cast<std::int64_t>(TimerMs(delay, r));
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, UINT32_MAX));
}

}  // namespace launch
