/*
 * Searches the text of the mount table for one mount point. FindMount cuts it into lines and
 * Fields cuts each at its spaces; only then does MountField decode the escapes, so a space inside
 * a path cannot split a field.
 */
#include "platform/readiness/mountinfo.h"

#include <vector>

namespace readiness {
namespace {

bool Octal(char c) { return c >= '0' && c <= '7'; }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

}  // namespace

std::string MountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && Octal(field[i + 1]) && Octal(field[i + 2]) &&
        Octal(field[i + 3])) {
      // For \040 this is 0 | 4 << 3 | 0 = 32, a space.
      out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool FindMount(const std::string& table, const std::string& path, MountEntry& found) {
  bool any = false;
  for (std::size_t at = 0; at < table.size();) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    // id parent major:minor root point options [optional...] - type source super-options
    const std::vector<std::string> f = Fields(table.substr(at, end - at));
    at = end + 1;
    if (f.size() < 7 || MountField(f[4]) != path) continue;
    // The number of optional fields varies, so the type and source are found from the lone dash,
    // searched for from index 6 on.
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // A later match overwrites an earlier one; with no match found stays untouched.
    found.point = path;
    found.type = dash + 1 < f.size() ? MountField(f[dash + 1]) : "";
    found.source = dash + 2 < f.size() ? MountField(f[dash + 2]) : "";
    any = true;
  }
  return any;
}

}  // namespace readiness
