// The resources compiled into the executable: a table the build generates
// (data only) and plat::Resource() searches.
#pragma once

#include <cstddef>

namespace posix {

struct ResourceEntry {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

extern const ResourceEntry kResources[];
extern const std::size_t kResourceCount;

}  // namespace posix
