// Paths on Linux, beside the platform's LastPathDelimiter.
#pragma once

#include <string>

namespace posix {

// The current directory, however long; "" when it cannot be told (it was
// deleted, or a folder above it cannot be read).
std::string CurrentDirectory();

}  // namespace posix
