/*
 * Parses a desktop entry line by line into a map of the main group's raw keys, and decodes a value
 * only when it is asked for. ReadDesktopFile fills the map and keeps the full text; String then
 * undoes the escapes in what Raw returns. A file that cannot be opened leaves the struct as it
 * was.
 */
#include "setup/desktop_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace setup {

std::string DesktopFile::Raw(const std::string& key) const {
  auto it = keys.find(key);
  return it == keys.end() ? std::string() : it->second;
}

std::string DesktopFile::String(const std::string& key) const {
  const std::string raw = Raw(key);
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept; the size test also keeps
    // ++i below inside raw.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out.push_back(raw[i]);
      continue;
    }
    switch (raw[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(raw[i]);
    }
  }
  return out;
}

bool ReadDesktopFile(const std::string& path, DesktopFile& out, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream whole;
  whole << file.rdbuf();
  out.text = whole.str();
  out.keys.clear();
  std::istringstream in(out.text);
  std::string line;
  enum { kBefore, kMain, kAfter } where = kBefore;
  while (std::getline(in, line)) {
    // The file is opened in binary, so a CRLF line still ends in \r, which would make the header
    // comparison fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (where == kBefore && line == "[Desktop Entry]") {
        where = kMain;
        continue;
      }
      // Another group came first: where stays kBefore, which the check after the loop turns into
      // the failure.
      if (where == kBefore) break;
      where = kAfter;
      continue;
    }
    if (where != kMain) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Blanks around the '=' are allowed and not part of key or value.
    std::size_t key_end = line.find_last_not_of(" \t", eq == 0 ? 0 : eq - 1);
    std::size_t value_start = line.find_first_not_of(" \t", eq + 1);
    std::string key = key_end == std::string::npos ? "" : line.substr(0, key_end + 1);
    std::string value = value_start == std::string::npos ? "" : line.substr(value_start);
    // A repeated key makes an invalid entry; the first is kept.
    out.keys.emplace(key, value);
  }
  if (where == kBefore) {
    why = "it is not a desktop entry (no [Desktop Entry] group first)";
    return false;
  }
  return true;
}

}  // namespace setup
