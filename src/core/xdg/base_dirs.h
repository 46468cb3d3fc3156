// The user's folders by the XDG base-directory rules, and where Vornhale
// keeps its own in them: the one owner of both, for the program and for
// vornhale-setup (whose setup::Paths holds them for a verb).
#pragma once

#include <string>
#include <vector>

namespace xdg {

// The folder a variable names when it is an absolute path, else fallback
// under home (when home is absolute), else "": unknown.
std::string BaseDir(const std::string& value, const std::string& home, const char* fallback);
// A list variable's absolute folders, in order, else those of fallback.
std::vector<std::string> BaseDirs(const std::string& value, const char* fallback);

// From the environment, as the desktop's own tools read it.
std::string Env(const char* name);
std::string DataHome();     // $XDG_DATA_HOME, else ~/.local/share
std::string ConfigHome();   // $XDG_CONFIG_HOME, else ~/.config
std::string StateHome();    // $XDG_STATE_HOME, else ~/.local/state
std::string RuntimeDir();   // $XDG_RUNTIME_DIR as given ("" when unset): no default
std::vector<std::string> ConfigDirs();  // $XDG_CONFIG_DIRS, else /etc/xdg
std::vector<std::string> DataDirs();    // $XDG_DATA_DIRS, else /usr/local/share:/usr/share

// Vornhale's own folders in them ("" where the base is unknown).
constexpr char kOwnFolder[] = "vornhale";
// Every set-up vornhale-setup makes: data_home/vornhale/NAME.
std::string SetupsFolder(const std::string& data_home);
// The record of starts: state_home/vornhale.
std::string RecordFolder(const std::string& state_home);
// The set-up a folder is, when it is one: NAME for setups/NAME, else "".
std::string SetupOfFolder(const std::string& folder, const std::string& data_home);

}  // namespace xdg
