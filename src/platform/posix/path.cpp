// Path separators on Linux.
#include "platform/platform.h"

namespace plat {

std::size_t LastPathDelimiter(std::string_view path) { return path.rfind('/'); }

}  // namespace plat
