// A descriptor that closes itself however the scope ends.
#pragma once

#include <unistd.h>

namespace posix {

struct Fd {
  int fd = -1;  // -1: none

  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  bool ok() const { return fd >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
  void Reset(int f = -1) {
    if (fd >= 0) close(fd);
    fd = f;
  }
};

}  // namespace posix
