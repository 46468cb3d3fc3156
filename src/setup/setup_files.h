// The texts vornhale-setup writes: a set-up's Vornhale.ini and its XDG
// autostart entry, and the checks on what goes into them.
#pragma once

#include <string>
#include <vector>

namespace setup {

// Empty when name can name a set-up (a folder of its own, a part of an
// entry's file name); else why not.
std::string CheckName(const std::string& name);

// Whole seconds the program waits without its interval wrapping; false for
// anything else.
bool ParseSeconds(const std::string& text, unsigned long& seconds);

// One value of a settings file, kept exactly as it is read back (the
// reader drops blanks around a value and one pair of enclosing quotes).
std::string IniValue(const std::string& value);

// The settings file: Delay, ApplicationEXE, and Params quoted by the
// Windows command-line rules so that the target receives exactly args.
std::string SettingsText(unsigned long seconds, const std::string& target, const std::vector<std::string>& args);

// One argument of a desktop entry's Exec key: quoted by the entry rules,
// '%' doubled, then escaped as any string value.
std::string ExecArgument(const std::string& arg);

// The autostart entry that starts program (the set-up's link).
std::string AutostartText(const std::string& name, const std::string& program);

}  // namespace setup
