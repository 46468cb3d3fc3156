#include "LaunchSettings.h"

namespace launch {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

std::uint32_t IntervalMs(std::int32_t delay) {
  // Seconds to milliseconds in 32-bit arithmetic that wraps, read unsigned.
  return static_cast<std::uint32_t>(delay) * 1000u;
}

std::int32_t ReadDelay(const TIniFile& ini) { return ini.ReadInteger(kSection, kDelayKey, kDefaultDelay); }

std::string ReadTarget(const TIniFile& ini, const std::string& folder) {
  return ini.ReadString(kSection, kTargetKey, folder + kDefaultTargetName);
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

}  // namespace launch
