// How a step of vornhale-setup answers: done, or the exit code and the
// reason in words. Steps return it; only the verb prints it.
#pragma once

#include <string>

namespace setup {

constexpr int kFailed = 1;   // the system refused something
constexpr int kRefused = 2;  // bad input, or no such set-up: nothing changed

struct Status {
  int code = 0;
  std::string text;
  bool ok() const { return code == 0; }
};

inline Status Done() { return {}; }
inline Status Failed(const std::string& text) { return {kFailed, text}; }
inline Status Refused(const std::string& text) { return {kRefused, text}; }

}  // namespace setup
