#include "core/settings/LaunchSettings.h"

#include "base/text.h"
#include <algorithm>
#include <cctype>

#include "core/settings/ini_lines.h"
#include "forms/SysUtils.h"

namespace launch {
namespace {

// What the reader drops around a value.
bool IsBlank(char c) { return ini::IsBlank(static_cast<unsigned char>(c)); }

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

std::optional<bool> ReadRecordWish(const TIniFile& ini) {
  const std::string absent(1, '\n');
  const std::string raw = ini.ReadString(kRecordSection, kRecordKey, absent);
  if (raw == absent) return std::nullopt;
  return StrToIntDef(raw, 0) != 0;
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
  // The lines as the reader parses them: the first section of the name is
  // the one it reads, and in it the first line of the key's name, bare or
  // not, is the one that counts.
  ini::Document d = ini::Decode(text);
  const std::u16string section = ini::LowerAscii(d.Units(kSection)), name = ini::LowerAscii(d.Units(key));
  std::size_t header = d.lines.size();  // the section's header line
  std::size_t at = 0;
  for (; at < d.lines.size(); ++at) {
    ini::LineParser parser;
    for (char16_t c : d.lines[at].text) parser.Add(c);
    const ini::LineParser::Line l = parser.End();
    if (l.kind == ini::LineParser::Kind::Section) {
      if (header != d.lines.size()) break;  // the section read is over
      if (!l.too_long && ini::LowerAscii(l.name) == section) header = at;
      continue;
    }
    if (header == d.lines.size() || l.kind != ini::LineParser::Kind::Key || l.too_long ||
        ini::LowerAscii(l.name) != name)
      continue;
    if (!value) {
      d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(at--));
      continue;
    }
    d.lines[at].text = d.Units(std::string(key) + "=" + IniValue(*value));
    return ini::Encode(d);
  }
  if (!value) return ini::Encode(d);
  const std::u16string end = d.NewLineEnd();
  const ini::Document::Line line{d.Units(std::string(key) + "=" + IniValue(*value)), end};
  if (header == d.lines.size()) {
    if (!d.lines.empty() && d.lines.back().end.empty()) d.lines.back().end = end;
    d.lines.push_back({d.Units(std::string("[") + kSection + "]"), end});
    header = d.lines.size() - 1;
  }
  if (d.lines[header].end.empty()) d.lines[header].end = end;
  d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(header + 1), line);
  return ini::Encode(d);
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
  for (plat::Condition& c : r.conditions) {
    if (c.kind != plat::ConditionKind::Turn) continue;
    const std::string at_once = ini.ReadString(kSection, kMaxStartingKey, absent);
    std::int32_t n = 0;
    if (at_once == absent) continue;
    if (TryStrToInt(at_once, n) && n >= 1 && n <= kMaxStartingLimit)
      c.at_once = static_cast<std::uint32_t>(n);
    else
      complaints.push_back(std::string(kMaxStartingKey) + ": \"" + at_once + "\" is not a whole number from 1 to " +
                           std::to_string(kMaxStartingLimit) + "; the CPUs the session may use are taken");
  }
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
