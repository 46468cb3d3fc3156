// The one lock that every command changing set-ups holds, so that two
// commands of one user never change files at once. It is a file only the
// user can open (mode 0600 from its making, in the private set-ups
// folder): no other user can hold it, and the wait for it is bounded.
#pragma once

#include <string>

#include "platform/posix/fd.h"
#include "setup/status.h"

namespace setup {

class ChangeLock {
 public:
  ChangeLock() = default;
  ~ChangeLock() { Release(); }
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  // Takes the lock file path for a change of what (a set-up's name),
  // waiting at most wait_ms while another command holds it; then fails
  // naming that command's process and what it changes. A held SIGINT or
  // SIGTERM ends the wait, and the command (nothing is changed yet).
  Status Take(const std::string& path, const std::string& what, int wait_ms);
  bool held() const { return fd_.ok(); }
  // Gives it up; the file goes with it.
  void Release();

 private:
  posix::Fd fd_;
  std::string path_;
};

}  // namespace setup
