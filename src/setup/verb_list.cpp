// list: each set-up's name, delay, target and parameters.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "LaunchSettings.h"
#include "forms/IniFiles.h"
#include "setup/report.h"
#include "setup/setup_paths.h"
#include "setup/verbs.h"

namespace setup {

int List(const Args& /*a*/) {
  const std::string setups = SetupsDir();
  if (setups.empty()) return Say(kFailed, "HOME is not set");
  std::vector<std::string> names;
  if (DIR* d = opendir(setups.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      struct stat st;
      if (n != "." && n != ".." && stat((setups + "/" + n + "/" + launch::kFileName).c_str(), &st) == 0)
        names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string dir = SetupDir(n);
    struct stat st;
    try {
      // What the program will use, defaults and all.
      TIniFile settings(dir + "/" + launch::kFileName);
      const std::int32_t delay = launch::ReadDelay(settings);
      const std::string target = launch::ReadTarget(settings, dir + "/");
      const std::string params = launch::ReadParams(settings);
      std::printf("%s\t%d s\t%s\t%s%s\n", n.c_str(), delay, target.c_str(), params.c_str(),
                  lstat(EntryPath(n).c_str(), &st) == 0 ? "" : "\t(no autostart entry)");
    } catch (const std::exception& e) {
      std::printf("%s\t(%s)\n", n.c_str(), e.what());
    }
  }
  return 0;
}

}  // namespace setup
