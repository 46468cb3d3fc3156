/*
 * Builds the display's socket path from the environment and tries one stream connection to it. The
 * result of connect is the whole answer: no Wayland message is exchanged.
 */
#include "platform/posix/wayland_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/fd.h"

namespace posix {

bool WaylandDisplayReachable() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  std::string path = name;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The copy below takes size() + 1 bytes, so a path exactly as long as sun_path is refused too:
  // its closing zero would not fit.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const Fd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return s.ok() && connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

}  // namespace posix
