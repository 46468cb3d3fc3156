// Whether an X selection has an owner, followed as it changes: the way a
// system tray (_NET_SYSTEM_TRAY_Sn) and a compositing manager (_NET_WM_CM_Sn)
// announce themselves. XFixes tells of every new owner and of an owner's
// end; a server without it is followed by the MANAGER message that a new
// owner sends and by the owner window's destruction.
#pragma once

#include <string>

#include "platform/readiness/condition_watch.h"

namespace readiness {

class SelectionWatch {
 public:
  SelectionWatch() = default;
  SelectionWatch(const SelectionWatch&) = delete;
  SelectionWatch& operator=(const SelectionWatch&) = delete;
  ~SelectionWatch() { Stop(); }

  // Starts following the selection named prefix + the screen's number.
  void Start(Desktop& desktop, const std::string& prefix);
  void Stop();
  // True when the event was about the selection (its owner looked up again).
  bool XEvent(const XEvent& ev);
  Window Owner() const { return owner_; }

 private:
  void LookUp();

  Desktop* desktop_ = nullptr;
  Atom selection_ = 0, manager_ = 0;
  Window owner_ = 0;
};

}  // namespace readiness
