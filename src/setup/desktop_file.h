// The main group of a desktop entry, read as the entry rules define it, for
// what vornhale-setup decides about an entry before anything runs.
#pragma once

#include <map>
#include <string>

namespace setup {

struct DesktopFile {
  // The keys of the [Desktop Entry] group as written (still escaped);
  // localised keys keep their [locale] suffix.
  std::map<std::string, std::string> keys;
  // The whole file as read, every group and byte kept.
  std::string text;

  // The raw value, or "" when the key is absent.
  std::string Raw(const std::string& key) const;
  bool Has(const std::string& key) const { return keys.count(key) != 0; }
  // A string value with its escapes (\s \n \t \r \\) undone.
  std::string String(const std::string& key) const;
  // A boolean as GLib reads it: "true" or "1" (not "True").
  bool Bool(const std::string& key) const { return Raw(key) == "true" || Raw(key) == "1"; }
};

// Reads path; false with why set when it cannot be read or has no
// [Desktop Entry] group first.
bool ReadDesktopFile(const std::string& path, DesktopFile& out, std::string& why);

}  // namespace setup
