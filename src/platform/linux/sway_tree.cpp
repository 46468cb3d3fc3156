/*
 * Asks sway over its IPC socket for the window tree and flattens it into a list of views. Each
 * call opens its own connection, sends one request, reads the fixed header, then as many payload
 * bytes as it announces. The list is filled only once the whole answer has parsed, so it is empty
 * on failure.
 */
#include "platform/linux/sway_tree.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/posix/fd.h"

namespace lnx {
namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kHeader = 6 + 4 + 4;  // magic, payload length, type
constexpr std::uint32_t kGetTree = 4;
// Bounds each wait for more bytes, so an answer in pieces may take longer in all.
constexpr int kAnswerMs = 1000;
constexpr std::size_t kMaxTree = 16 << 20;

// A stream read may return fewer bytes than asked, hence the loop; a timeout, error or early end
// gives false.
bool ReadAll(int fd, char* into, std::size_t n) {
  while (n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerMs) <= 0) return false;
    const ssize_t got = read(fd, into, n);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void Collect(const nlohmann::json& node, std::vector<SwayView>& views) {
  if (!node.is_object()) return;
  auto pid = node.find("pid");
  if (pid != node.end() && pid->is_number_integer()) {
    SwayView v;
    v.pid = pid->get<long>();
    auto app = node.find("app_id");
    if (app != node.end() && app->is_string()) v.app_id = app->get<std::string>();
    auto props = node.find("window_properties");
    // The class is a fallback for an app_id that is absent, null or empty.
    if (v.app_id.empty() && props != node.end() && props->is_object()) {
      auto cls = props->find("class");
      if (cls != props->end() && cls->is_string()) v.app_id = cls->get<std::string>();
    }
    views.push_back(v);
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    auto kids = node.find(key);
    if (kids != node.end() && kids->is_array())
      for (const auto& k : *kids) Collect(k, views);
  }
}

}  // namespace

bool SwayViews(std::vector<SwayView>& views) {
  views.clear();
  const char* path = std::getenv("SWAYSOCK");
  if (!path || !*path) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path exactly as long as the array is refused too: strcpy also writes the terminating zero.
  if (std::strlen(path) >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path);
  const posix::Fd s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.ok() || connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
  char request[kHeader];
  const std::uint32_t length = 0, type = kGetTree;
  std::memcpy(request, kMagic, 6);
  std::memcpy(request + 6, &length, 4);
  std::memcpy(request + 10, &type, 4);
  if (write(s.fd, request, sizeof request) != static_cast<ssize_t>(sizeof request)) return false;
  char header[kHeader];
  if (!ReadAll(s.fd, header, sizeof header) || std::memcmp(header, kMagic, 6) != 0) return false;
  std::uint32_t size = 0;
  std::memcpy(&size, header + 6, 4);
  // Checked before the allocation below; 16 << 20 is 16777216 bytes.
  if (size > kMaxTree) return false;
  std::string payload(size, '\0');
  if (!ReadAll(s.fd, payload.data(), size)) return false;
  // The false turns a parse error into a discarded value instead of an exception.
  const nlohmann::json tree = nlohmann::json::parse(payload, nullptr, false);
  if (tree.is_discarded()) return false;
  Collect(tree, views);
  return true;
}

}  // namespace lnx
