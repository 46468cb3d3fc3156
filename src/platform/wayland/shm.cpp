#include "platform/wayland/shm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/wayland/client.h"

namespace wl {
namespace {

void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {Released};

void Free(Buffer& b) {
  if (b.buffer) wl_buffer_destroy(b.buffer);
  if (b.pixels) munmap(b.pixels, b.bytes);
  b = Buffer{};
}

bool Make(Buffer& b, wl_shm* shm, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  const int fd = memfd_create("vornhale-buffer", MFD_CLOEXEC);
  if (fd < 0) return false;
  void* mem = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
    mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // libwayland sends a descriptor through a copy of it; a copy it cannot
  // make (the descriptor limit reached) breaks the whole connection, which
  // would end the run as a lost display, launching nothing. Without the
  // spare descriptor the buffer is not made: the splash is not painted and
  // the run goes on.
  const int spare = mem == MAP_FAILED ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) {
    if (mem != MAP_FAILED) munmap(mem, bytes);
    close(fd);
    return false;
  }
  close(spare);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  b.pixels = static_cast<std::uint32_t*>(mem);
  b.bytes = bytes;
  b.width = width;
  b.height = height;
  wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
  return true;
}

}  // namespace

Buffer* FreeBuffer(Buffers& bs, wl_shm* shm, int width, int height) {
  for (Buffer& b : bs.b) {
    if (b.busy) continue;
    if (b.buffer && b.width == width && b.height == height) return &b;
    Free(b);
    return Make(b, shm, width, height) ? &b : nullptr;
  }
  return nullptr;
}

void FreeBuffers(Buffers& bs) {
  for (Buffer& b : bs.b) Free(b);
}

}  // namespace wl
