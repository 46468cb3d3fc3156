// Other clients' toplevels as a wlroots compositor lists them
// (zwlr_foreign_toplevel_manager_v1: sway, Hyprland, labwc, Wayfire,
// niri), on a connection of its own: for the observer, which notes a
// target's first native Wayland window. Nothing else of the backend is used.
#pragma once

#include <functional>
#include <map>
#include <string>

struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace wl {

class Toplevels {
 public:
  // Told each toplevel once, when the compositor has first described it
  // whole: its app id and title.
  using Seen = std::function<void(const std::string& app_id, const std::string& title)>;

  explicit Toplevels(Seen seen) : seen_(std::move(seen)) {}
  ~Toplevels();
  Toplevels(const Toplevels&) = delete;
  Toplevels& operator=(const Toplevels&) = delete;

  // Connects to the session's Wayland display and asks for the list (the
  // toplevels there already are told at once); false when there is no
  // display or it keeps no such list.
  bool Start();
  // The descriptor to wait on; -1 when not started.
  int Fd() const;
  // Reads and handles what came; false once the connection is lost.
  bool Dispatch();

  // For the protocol's listeners.
  struct Handle {
    Toplevels* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::string app_id, title;
    bool told = false;
  };
  void Add(zwlr_foreign_toplevel_handle_v1* h);
  void Done(Handle& h);
  void Closed(Handle& h);
  zwlr_foreign_toplevel_manager_v1*& manager() { return manager_; }

 private:
  Seen seen_;
  wl_display* dpy_ = nullptr;
  wl_registry* registry_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
  std::map<zwlr_foreign_toplevel_handle_v1*, Handle> handles_;
};

}  // namespace wl
