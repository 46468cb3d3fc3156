// The form's window: a surface of its own, borderless and centred. Where
// the compositor offers the layer shell it is an overlay anchored to no
// edge, which the compositor centres on the output, taking no keyboard;
// elsewhere an xdg-shell toplevel that asks to decorate itself (and draws
// no decoration), placed by the compositor as it places new windows.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/record/run_record.h"
#include "identity.h"
#include "platform/wayland/state.h"
#include "platform/wayland/layer_shell.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wl {
namespace {

void Configured(Surface& s) {
  if (!s.configured) {
    s.configured = true;
    if (s.on_configured) s.on_configured();
  }
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  Configured(*static_cast<Surface*>(data));
}
void LayerClosed(void* data, zwlr_layer_surface_v1*) {
  Surface& s = *static_cast<Surface*>(data);
  s.closed = true;
  if (s.on_close) s.on_close();
}
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

void XdgConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
  xdg_surface_ack_configure(xdg, serial);
  Configured(*static_cast<Surface*>(data));
}
const xdg_surface_listener kXdgListener = {XdgConfigure};

// The size it is offered is not taken: the window keeps its own, as its
// fixed size hints say (min and max the same).
void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void* data, xdg_toplevel*) {
  Surface& s = *static_cast<Surface*>(data);
  s.closed = true;
  if (s.on_close) s.on_close();
}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void SetRoleSize(Surface& s) {
  if (s.layer) zwlr_layer_surface_v1_set_size(s.layer, static_cast<std::uint32_t>(s.width), static_cast<std::uint32_t>(s.height));
  if (s.toplevel) {
    xdg_toplevel_set_min_size(s.toplevel, s.width, s.height);
    xdg_toplevel_set_max_size(s.toplevel, s.width, s.height);
  }
}

FormWindow* Find(WindowId id) {
  auto it = S().windows.find(id);
  return it == S().windows.end() ? nullptr : it->second.get();
}

void Damage(FormWindow& w, Rect area) {
  if (area.left < 0) area.left = 0;
  if (area.top < 0) area.top = 0;
  if (area.right > w.back.width) area.right = w.back.width;
  if (area.bottom > w.back.height) area.bottom = w.back.height;
  if (area.right <= area.left || area.bottom <= area.top) return;
  if (!w.dirty) {
    w.damage = area;
  } else {
    w.damage.left = std::min(w.damage.left, area.left);
    w.damage.top = std::min(w.damage.top, area.top);
    w.damage.right = std::max(w.damage.right, area.right);
    w.damage.bottom = std::max(w.damage.bottom, area.bottom);
  }
  w.dirty = true;
}

}  // namespace

void MakeRole(Surface& s, const std::string& title, bool keyboard) {
  State& st = S();
  if (st.layer_shell) {
    s.layer = zwlr_layer_shell_v1_get_layer_surface(st.layer_shell, s.surface, nullptr,
                                                    ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, VORNHALE_NAME);
    zwlr_layer_surface_v1_add_listener(s.layer, &kLayerListener, &s);
    // Anchored to no edge: centred on the output.
    zwlr_layer_surface_v1_set_anchor(s.layer, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(s.layer, keyboard ? 1 : 0);
  } else {
    s.xdg = xdg_wm_base_get_xdg_surface(st.wm_base, s.surface);
    xdg_surface_add_listener(s.xdg, &kXdgListener, &s);
    s.toplevel = xdg_surface_get_toplevel(s.xdg);
    xdg_toplevel_add_listener(s.toplevel, &kToplevelListener, &s);
    xdg_toplevel_set_title(s.toplevel, title.c_str());
    xdg_toplevel_set_app_id(s.toplevel, VORNHALE_APP_ID);
    if (st.decorations) {
      s.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(st.decorations, s.toplevel);
      zxdg_toplevel_decoration_v1_set_mode(s.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }
  }
  SetRoleSize(s);
  wl_surface_commit(s.surface);  // no buffer yet: the compositor answers with a configure
}

bool Present(Surface& s, const Canvas& c, Rect area) {
  Buffer* b = FreeBuffer(s.buffers, S().shm, c.width, c.height);
  if (!b) return false;
  // The unused byte set as opaque: some compositors' screenshots keep it as
  // the alpha.
  for (std::size_t i = 0; i < c.px.size(); ++i) b->pixels[i] = c.px[i] | 0xFF000000u;
  b->busy = true;
  wl_surface_attach(s.surface, b->buffer, 0, 0);
  if (wl_surface_get_version(s.surface) >= 4)
    wl_surface_damage_buffer(s.surface, area.left, area.top, area.right - area.left, area.bottom - area.top);
  else
    wl_surface_damage(s.surface, area.left, area.top, area.right - area.left, area.bottom - area.top);
  wl_surface_commit(s.surface);
  return true;
}

void FreeSurface(Surface& s) {
  State& st = S();
  if (st.pointer_surface == s.surface) st.pointer_surface = nullptr;
  if (s.decoration) zxdg_toplevel_decoration_v1_destroy(s.decoration);
  if (s.toplevel) xdg_toplevel_destroy(s.toplevel);
  if (s.xdg) xdg_surface_destroy(s.xdg);
  if (s.layer) zwlr_layer_surface_v1_destroy(s.layer);
  if (s.surface) wl_surface_destroy(s.surface);
  FreeBuffers(s.buffers);
  s = Surface{};
}

bool PaintDue() {
  State& st = S();
  plat::EventSink* sink = lnx::Sink();
  if (!sink) return false;
  bool painted = false;
  for (auto& [id, w] : st.windows) {
    if (!w->shown || !w->s.configured || !w->dirty) continue;
    if (!FreeBuffer(w->s.buffers, st.shm, w->back.width, w->back.height)) {
      // Both in use: drawn after a release. None ever made: a surface
      // without a buffer is not on screen at all.
      if (!w->drawn) posix::NoteUndrawn("its window could not be drawn (no buffer: the descriptor or memory limit)");
      continue;
    }
    const Rect area = w->damage;
    w->dirty = false;
    st.painting = w.get();
    st.clip = area;
    sink->Paint(id, area);
    st.painting = nullptr;
    if (Present(w->s, w->back, area) && !w->drawn) {
      w->drawn = true;
      posix::NoteDrawn();
    }
    painted = true;
  }
  return painted;
}

WindowId CreatePopupWindow(int width, int height, const std::string& /*caption*/) {
  State& st = S();
  auto w = std::make_unique<FormWindow>();
  w->s.surface = wl_compositor_create_surface(st.compositor);
  if (!w->s.surface) return 0;
  w->s.width = width < 1 ? 1 : width;
  w->s.height = height < 1 ? 1 : height;
  w->back.Resize(w->s.width, w->s.height);
  w->id = st.next_window++;
  FormWindow* fw = w.get();
  w->s.on_configured = [fw] { Damage(*fw, {0, 0, fw->back.width, fw->back.height}); };
  w->s.on_close = [fw] {
    posix::NoteCloseHow("its window was closed");
    if (lnx::Sink()) lnx::Sink()->CloseRequest(fw->id);
  };
  const WindowId id = w->id;
  st.windows[id] = std::move(w);
  return id;
}

void DestroyWindow(WindowId id) {
  State& st = S();
  auto it = st.windows.find(id);
  if (it == st.windows.end()) return;
  FreeSurface(it->second->s);
  st.windows.erase(it);
  wl_display_flush(st.dpy);
}

// The compositor places the window: only its size is taken.
void SetWindowBounds(WindowId id, int /*left*/, int /*top*/, int width, int height) {
  FormWindow* w = Find(id);
  if (!w) return;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (w->s.width == width && w->s.height == height) return;
  w->s.width = width;
  w->s.height = height;
  w->back.Resize(width, height);
  SetRoleSize(w->s);
  Damage(*w, {0, 0, width, height});
}

// Wayland has no start-up show command: a window is only shown normally.
void ShowWindow(WindowId id, ShowState /*state*/) {
  State& st = S();
  FormWindow* w = Find(id);
  if (!w || w->shown) return;
  w->shown = true;
  if (!w->s.layer && !w->s.toplevel) {
    MakeRole(w->s, st.title, false);
  } else {
    // Withdrawn before: mapped again by a commit without a buffer, which
    // the compositor answers with a new configure.
    w->s.configured = false;
    wl_surface_commit(w->s.surface);
  }
  wl_display_flush(st.dpy);
  // Once it is on its way to the screen, not before.
  posix::NoteShown();
  posix::PrepareLastWords();
  // From now on the start is in the record, as waiting; its last line completes it.
  posix::WriteFirstLine();
}

void SetCursorArea(WindowId id, Rect area, plat::Cursor cursor) {
  FormWindow* w = Find(id);
  if (!w || area.right <= area.left || area.bottom <= area.top) return;
  w->cursor_area = area;
  w->cursor = cursor;
  UpdateCursor();
}

void Invalidate(WindowId id, Rect area) {
  if (FormWindow* w = Find(id)) Damage(*w, area);
}

// Windows that wait at the same time are not set apart here: the
// compositor places each surface itself.
int ClaimPlace(WindowId /*id*/) { return 0; }

void WithdrawForms() {
  State& st = S();
  for (auto& [id, w] : st.windows) {
    if (!w->shown) continue;
    w->shown = false;
    w->dirty = false;
    // A surface without a buffer is unmapped.
    wl_surface_attach(w->s.surface, nullptr, 0, 0);
    wl_surface_commit(w->s.surface);
  }
  wl_display_flush(st.dpy);
}

}  // namespace wl
