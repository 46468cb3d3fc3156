// The parameter splitter: never crashes, and arguments quoted by the
// Windows rules split back into exactly themselves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"

namespace {

std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
      out.push_back('"');
    } else {
      out.append(backslashes, '\\');
      out.push_back(arg[i]);
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = posix::SplitCommandLine(text);
  std::string joined;
  for (const std::string& a : args) joined += (joined.empty() ? "" : " ") + Quote(a);
  if (posix::SplitCommandLine(joined) != args) std::abort();
  return 0;
}
