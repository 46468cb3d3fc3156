// Starting a child process: the one way every part of the project starts
// one (a target, the desktop-entry starter, the GLib watcher, the commands
// vornhale-setup runs), so that every child starts clean.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace posix {

// What a child gets beyond what every child gets: default handling for every
// signal (the C library's own real-time ones too), an empty signal mask, and
// no descriptor of ours above 2 but keep_fd.
struct ChildSetup {
  static constexpr int kOurs = -1;     // a standard descriptor left as ours
  static constexpr int kDevNull = -2;  // one opened on /dev/null
  std::string directory;       // where it starts; ours when empty
  bool new_session = true;     // a session of its own, so its process group is its pid and can be ended whole
  bool ends_with_us = false;   // killed when this process ends (a watcher of ours, never a target)
  int stdio[3] = {kOurs, kOurs, kOurs};  // its 0, 1, 2: kOurs, kDevNull, or a descriptor of ours
  int keep_fd = -1;            // one more descriptor it keeps, at its number
};

// Forks a child set up so; body then runs in it with 0, or with the errno
// of the set-up step that failed, and ends it (exec or _exit). Only what is
// safe in the child of a forked process may run in body. Returns the
// child's pid, or -1 with errno set.
pid_t StartChild(const ChildSetup& setup, const std::function<void(int setup_error)>& body);

// Runs the program at path (never looked up) with argv in a child set up
// so: 0 with its pid once exec has succeeded, else the errno that kept it
// from starting (the child is then gone and reaped).
int StartProgram(const ChildSetup& setup, const std::string& path, const std::vector<std::string>& argv, pid_t& pid);

// Runs argv (argv[0] looked up on PATH) with no input and its errors
// dropped, and waits for it, at most timeout_ms (then its process group is
// ended). True with its output (at most limit bytes) when it ended with
// exit code 0.
bool ProgramOutput(const std::vector<std::string>& argv, std::string& output, std::size_t limit = 65536,
                   int timeout_ms = 10000);

// Waits for the child pid to end, however often a signal interrupts; its
// wait status, or -1.
int WaitChild(pid_t pid);

}  // namespace posix
