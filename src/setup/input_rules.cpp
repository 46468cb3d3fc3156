#include "setup/input_rules.h"

#include "LaunchSettings.h"

namespace setup {

std::string CheckName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name cannot be \".\" or \"..\"";
  if (name.find('/') != std::string::npos) return "the name cannot hold a slash";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return "the name cannot hold control characters (a newline, a tab)";
  if (name.size() > 200) return "the name is longer than 200 bytes";
  // The entry's Exec must double it, and GLib's sessions then look for the
  // doubled name on disk and refuse the entry.
  if (name.find('%') != std::string::npos) return "the name cannot hold a % sign";
  return {};
}

bool ParseSeconds(const std::string& text, std::int32_t& seconds) {
  if (text.empty() || text.size() > 7) return false;
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > launch::kMaxDelay) return false;
  seconds = v;
  return true;
}

}  // namespace setup
