#include "platform/wayland/toplevels.h"

#include <fcntl.h>
#include <poll.h>

#include <cstring>

#include "platform/wayland/client.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace wl {
namespace {

using Handle = Toplevels::Handle;

void Title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
  static_cast<Handle*>(data)->title = title ? title : "";
}
void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
  static_cast<Handle*>(data)->app_id = app_id ? app_id : "";
}
void OutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void State(void*, zwlr_foreign_toplevel_handle_v1*, wl_array*) {}
void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
  Handle& h = *static_cast<Handle*>(data);
  h.owner->Done(h);
}
void Closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
  Handle& h = *static_cast<Handle*>(data);
  h.owner->Closed(h);
}
void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {Title, AppId, OutputEnter, OutputLeave,
                                                                 State, Done,  Closed,      Parent};

void Toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* h) {
  static_cast<Toplevels*>(data)->Add(h);
}
void Finished(void* data, zwlr_foreign_toplevel_manager_v1* m) {
  zwlr_foreign_toplevel_manager_v1_destroy(m);
  static_cast<Toplevels*>(data)->manager() = nullptr;
}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {Toplevel, Finished};

void Global(void* data, wl_registry* reg, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* t = static_cast<Toplevels*>(data);
  if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) || t->manager()) return;
  t->manager() = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      wl_registry_bind(reg, name, &zwlr_foreign_toplevel_manager_v1_interface, version < 3 ? version : 3));
  zwlr_foreign_toplevel_manager_v1_add_listener(t->manager(), &kManagerListener, t);
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

Toplevels::~Toplevels() {
  for (auto& [h, info] : handles_) zwlr_foreign_toplevel_handle_v1_destroy(h);
  if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  if (registry_) wl_registry_destroy(registry_);
  if (dpy_) wl_display_disconnect(dpy_);
}

bool Toplevels::Start() {
  if (!LoadClient()) return false;
  dpy_ = wl_display_connect(nullptr);
  if (!dpy_) return false;
  fcntl(wl_display_get_fd(dpy_), F_SETFD, FD_CLOEXEC);
  registry_ = wl_display_get_registry(dpy_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals; then the toplevels there are, each described whole.
  if (wl_display_roundtrip(dpy_) < 0 || !manager_) return false;
  return wl_display_roundtrip(dpy_) >= 0;
}

int Toplevels::Fd() const { return dpy_ ? wl_display_get_fd(dpy_) : -1; }

bool Toplevels::Dispatch() {
  if (!dpy_) return false;
  // Only when the descriptor said there is something: a read that blocks
  // is not ours to make.
  if (wl_display_prepare_read(dpy_) == 0) {
    pollfd p{wl_display_get_fd(dpy_), POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      if (wl_display_read_events(dpy_) < 0) return false;
    } else {
      wl_display_cancel_read(dpy_);
      if (p.revents & (POLLHUP | POLLERR)) return false;
    }
  }
  return wl_display_dispatch_pending(dpy_) >= 0 && wl_display_flush(dpy_) >= 0;
}

void Toplevels::Add(zwlr_foreign_toplevel_handle_v1* h) {
  Handle& info = handles_[h];
  info.owner = this;
  info.handle = h;
  zwlr_foreign_toplevel_handle_v1_add_listener(h, &kHandleListener, &info);
}

void Toplevels::Done(Handle& h) {
  if (h.told) return;
  h.told = true;
  seen_(h.app_id, h.title);
}

void Toplevels::Closed(Handle& h) {
  zwlr_foreign_toplevel_handle_v1* handle = h.handle;
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
  handles_.erase(handle);
}

}  // namespace wl
