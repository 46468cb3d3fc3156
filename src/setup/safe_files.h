// File operations that leave no half-written file behind.
#pragma once

#include <string>

namespace setup {

// Every missing folder of path, each mode 0755; false (errno set) on the
// first failure.
bool MakeDirs(const std::string& path);

// text into path through a temporary file renamed over it, so a reader
// sees the old file or the whole new one; false (errno set) on failure.
bool WriteFile(const std::string& path, const std::string& text);

}  // namespace setup
