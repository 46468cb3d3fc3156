/*
 * Turns a step's outcome into one stderr line and the exit code a command returns.
 */
#include "setup/commands/report.h"

#include "base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace setup {

int Say(int code, const std::string& line) {
  // Escaped here, so callers pass raw text; escaping it beforehand would double its backslashes.
  std::fprintf(stderr, "vornhale-setup: %s\n", Printable(line).c_str());
  return code;
}

int Say(const Status& s) { return s.ok() ? 0 : Say(s.code, s.text); }

std::string Printable(const std::string& s, bool backslashes) { return text::Printable(s, backslashes); }

// Call it right after the failure, before another call can overwrite errno.
std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace setup
