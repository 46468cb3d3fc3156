// Shared-memory buffers for a surface: two, so that one can be drawn while
// the compositor still reads the other.
#pragma once

#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;

namespace wl {

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;  // XRGB8888, rows of width
  std::size_t bytes = 0;
  int width = 0, height = 0;
  bool busy = false;  // attached, not yet released by the compositor
};

struct Buffers {
  Buffer b[2];
};

// A buffer of width x height the compositor does not read now (made or
// made again at that size); null when both are in use or none can be made.
Buffer* FreeBuffer(Buffers& bs, wl_shm* shm, int width, int height);
void FreeBuffers(Buffers& bs);

}  // namespace wl
