// Opening a target the way the desktop's shell would, without a shell.
#pragma once

#include <string>

namespace posix {

struct OpenResult {
  bool ok = false;
  int error = 0;  // errno value when !ok
};

// An executable file runs directly with params split into arguments; a
// .bat/.cmd file that is not executable runs with /bin/sh; anything else
// (document, folder, URL) goes to xdg-open. The child starts in our current
// directory (or directory, when not empty), in a new session, with default
// signal dispositions, an empty signal mask and no descriptor above 2.
OpenResult OpenTarget(const std::string& file, const std::string& params,
                      const std::string& directory);

}  // namespace posix
