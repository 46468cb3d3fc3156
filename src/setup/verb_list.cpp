// list: a header, then each set-up's name, the wait the program will really
// make, its target, its parameters and its state.
#include <cstdio>

#include "LaunchSettings.h"
#include "setup/folder_trust.h"
#include "setup/report.h"
#include "setup/setup_paths.h"
#include "setup/setup_state.h"
#include "setup/verbs.h"

namespace setup {

int List(const Args& /*a*/) {
  if (SetupsDir().empty() || AutostartDir().empty()) return Say(kFailed, HomeProblem());
  std::printf("NAME\tWAIT\tTARGET\tPARAMETERS\tSTATE\n");
  for (const std::string& name : AllSetupNames()) {
    const SetupState s = Inspect(name);
    const std::string wait = s.settings ? launch::RealWait(s.delay) : "-";
    std::printf("%s\t%s\t%s\t%s\t%s\n", name.c_str(), wait.c_str(), s.settings ? s.target.c_str() : "-",
                s.params.c_str(), StateWords(s).c_str());
  }
  return 0;
}

}  // namespace setup
