// Resources by name, from the executable's own RCDATA.
#include "platform/win32/state.h"

namespace plat {

std::string_view Resource(const char* name) {
  HRSRC r = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!r) return {};
  HGLOBAL g = LoadResource(nullptr, r);
  const void* data = g ? LockResource(g) : nullptr;
  if (!data) return {};
  return {static_cast<const char*>(data), SizeofResource(nullptr, r)};
}

}  // namespace plat
