// Where a set-up lives: its folder (the link to the program and the
// settings file) under the data folder, and its autostart entry.
#pragma once

#include <string>

namespace setup {

// The folder holding every set-up; "" when HOME is unknown.
std::string SetupsDir();
// The folder of autostart entries; "" when HOME is unknown.
std::string AutostartDir();

// One set-up's parts, for a name that CheckName accepted.
std::string SetupDir(const std::string& name);
std::string EntryPath(const std::string& name);
// Inside the set-up's folder: the names of the files it makes there.
constexpr char kLinkName[] = "vornhale";

}  // namespace setup
