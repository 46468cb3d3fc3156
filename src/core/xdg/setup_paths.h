// Where vornhale-setup reads and writes: the home and XDG folders, found
// once from the environment by main (by the rules of core/xdg/base_dirs.h)
// and passed to every verb, so that a verb can run against any folder (the
// tests' private ones): set-ups, autostart entries and the record alike.
#pragma once

#include <string>
#include <vector>

namespace setup {

struct Paths {
  std::string home;         // $HOME as given ("" when unset)
  std::string data_home;    // "" when it cannot be known
  std::string config_home;  // likewise
  std::string state_home;   // likewise: the record of starts is kept there
  std::vector<std::string> config_dirs;  // the system's autostart entries live in their autostart/
  std::vector<std::string> data_dirs;    // installed applications' entries in their applications/

  // From HOME and the XDG variables as the desktop's own tools read them:
  // a variable counts only when it is an absolute path.
  static Paths FromEnvironment();
  // The same folders under home, for the tests.
  static Paths UnderHome(const std::string& home, const std::vector<std::string>& config_dirs);

  // The folder holding every set-up; "" when unknown.
  std::string Setups() const;
  // The folder of the record of starts; "" when unknown.
  std::string Records() const;
  // The user's autostart entries; "" when unknown.
  std::string Autostart() const { return config_home.empty() ? config_home : config_home + "/autostart"; }
  // A set-up's own files are named in setup_files.h, and nowhere else.
};

}  // namespace setup
