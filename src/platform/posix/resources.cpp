// Resources by name, from the table the build generates.
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/resource_table.h"

namespace plat {

std::string_view Resource(const char* name) {
  for (std::size_t i = 0; i < posix::kResourceCount; ++i) {
    const posix::ResourceEntry& e = posix::kResources[i];
    if (std::strcmp(e.name, name) == 0) return {reinterpret_cast<const char*>(e.data), e.size};
  }
  return {};
}

}  // namespace plat
