// Starting a child process the way every target starts.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace posix {

// Forks a child set up as every target starts: in a session of its own (so
// its process group is its pid and can be ended whole), with default
// handling for every signal (the C library's own real-time ones too), an
// empty signal mask, no descriptor above 2 but keep_fd, in directory (ours
// when empty). body then runs in the child with 0, or with the errno of the
// set-up step that failed; it ends the child (exec or _exit). Returns the
// child's pid, or -1 with errno set.
pid_t StartChild(const std::string& directory, int keep_fd, const std::function<void(int setup_error)>& body);

}  // namespace posix
