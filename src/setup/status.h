// How every step of vornhale-setup answers, the one convention of
// src/setup/: done, or the exit code and the reason in words. Checks of
// input, file operations and the steps of a change all return it; only the
// verb prints it.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace setup {

constexpr int kFailed = 1;   // the system refused something
constexpr int kRefused = 2;  // bad input, or no such set-up: nothing changed

struct Status {
  int code = 0;
  std::string text;
  // Done, but in doubt: a step that took effect (a rename made) whose
  // sync to disk failed afterwards. Said as a warning; never a failure,
  // since the change is in place and undoing it would be a second change.
  std::string doubt;
  bool ok() const { return code == 0; }
};

inline Status Done() { return {}; }
inline Status DoneInDoubt(const std::string& doubt) { return {0, "", doubt}; }
inline Status Failed(const std::string& text) { return {kFailed, text, ""}; }
inline Status Refused(const std::string& text) { return {kRefused, text, ""}; }
// "what path: <errno in words>", for a call that just failed.
inline Status FromErrno(const std::string& what, const std::string& path, int err = errno) {
  return Failed(what + " " + path + ": " + std::strerror(err));
}

}  // namespace setup
