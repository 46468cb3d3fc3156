#include "setup/program.h"

#include <unistd.h>

#include "platform/platform.h"

namespace setup {

std::string FindProgram(std::string& why) {
  // A link to the installed program gets package updates.
  const std::string self = plat::ModuleFileName();
  const std::string program = self.substr(0, self.rfind('/') + 1) + "vornhale";
  if (self.empty() || access(program.c_str(), X_OK) != 0) {
    why = "cannot find the vornhale program beside this command (" + program + ")";
    return {};
  }
  return program;
}

}  // namespace setup
