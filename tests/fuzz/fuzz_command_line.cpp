// The parameter splitter: never crashes, and arguments quoted by the
// Windows rules split back into exactly themselves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/command_line.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = posix::SplitCommandLine(text);
  if (posix::SplitCommandLine(posix::QuoteCommandLine(args)) != args) std::abort();
  return 0;
}
