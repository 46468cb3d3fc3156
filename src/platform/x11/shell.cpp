// The shell's open request on Linux: the target is started without a shell
// in between; a target that cannot be opened is shown to the user.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/open_target.h"
#include "platform/x11/x11_state.h"

namespace plat {

std::intptr_t ShellExecute(WindowId /*owner*/, const char* verb, const char* file, const char* params,
                           const char* directory, int /*show*/) {
  std::string target = file ? file : "";
  posix::OpenResult r;
  if (verb && *verb && std::strcmp(verb, "open") != 0) r.error = EINVAL;
  else r = posix::OpenTarget(target, params ? params : "", directory ? directory : "");
  if (r.ok) return 42;
  std::string message = "Cannot open \"" + target + "\": " + std::strerror(r.error) + ".";
  std::fprintf(stderr, "%s\n", message.c_str());
  ErrorBox(x11::X().title, message);
  // The values the Windows shell gives for these failures.
  switch (r.error) {
    case ENOENT: return 2;   // SE_ERR_FNF
    case EACCES: return 5;   // SE_ERR_ACCESSDENIED
    case ENOEXEC: return 11; // ERROR_BAD_FORMAT
    default: return 31;      // SE_ERR_NOASSOC
  }
}

}  // namespace plat
