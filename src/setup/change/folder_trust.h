// Whether the folders vornhale-setup writes in can be trusted: a folder
// another user can change lets that user swap a set-up's link and run code
// as this user at log-in.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/xdg/setup_paths.h"
#include "setup/status.h"

namespace setup {

// Done when HOME is an absolute path; else why not, in words.
Status HomeProblem(const Paths& p);

// Done when every existing folder from path up to home (itself included; up
// to / itself excluded when path is outside home) is owned by user or root
// and writable by nobody else, links followed and their folders checked
// too. A folder above path that others may write is still fine when it is
// sticky (as /tmp is): no one can rename what is not theirs in it. Else
// why not, naming the folder.
Status CheckFolderChain(const std::string& path, const std::string& home, uid_t user);

// HomeProblem when a folder cannot be known, then CheckFolderChain for the
// set-ups and the autostart folders for the user running this command:
// Done when they can be used.
Status FoldersReady(const Paths& p);

}  // namespace setup
