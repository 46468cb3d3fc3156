#include "platform/posix/startup_id.h"

#include <cstdlib>
#include <cstring>

namespace posix {
namespace {

// No launcher makes an id this long; answering one would only flood the X
// server with messages nobody waits for.
constexpr std::size_t kMaxIdBytes = 4096;

}  // namespace

std::string TakeStartupId() {
  const char* value = std::getenv("DESKTOP_STARTUP_ID");
  std::string id = value && std::strlen(value) <= kMaxIdBytes ? value : "";
  unsetenv("DESKTOP_STARTUP_ID");
  return id;
}

bool StartupIdTime(const std::string& id, std::uint32_t& time) {
  // The last "_TIME" counts, and only when nothing but digits follows it.
  std::size_t at = id.rfind("_TIME");
  if (at == std::string::npos || at + 5 == id.size()) return false;
  std::uint64_t value = 0;
  for (std::size_t i = at + 5; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(id[i] - '0');
    if (value > 0xFFFFFFFFu) return false;  // an X time is 32 bits
  }
  time = static_cast<std::uint32_t>(value);
  return true;
}

std::string StartupRemoveMessage(const std::string& id) {
  std::string message = "remove: ID=\"";
  for (char c : id) {
    if (c == '"' || c == '\\') message += '\\';
    message += c;
  }
  return message + '"';
}

}  // namespace posix
