// What a launch can wait for after its delay: the domain's type, shared by
// the settings (LaunchConditions), the program, the watches and the
// platform's readiness watch. Some kinds name what they wait for: a
// well-known name on the session bus, a mount point's absolute path.
#pragma once

#include <string>

namespace launch {

// A new kind: here, its word in kConditionWords (LaunchConditions.cpp), its
// watch (src/platform/readiness/), and the documents (doc/HACKING.md).
enum class ConditionKind {
  Tray,        // a system tray (or taskbar) exists
  Network,     // a default route exists
  Settled,     // CPU and I/O pressure have stayed low for a while
  Compositor,  // a compositing manager runs
  Bus,         // name has an owner on the session bus
  Mount,       // name (a path) is a mount point
  After,       // set-up name has opened its target in this log-in session and that target is ready
};
constexpr int kConditionKinds = 7;

struct Condition {
  ConditionKind kind = ConditionKind::Tray;
  std::string name;  // Bus, Mount and After only; "" for the others
  bool operator==(const Condition& o) const { return kind == o.kind && name == o.name; }
  bool operator!=(const Condition& o) const { return !(*this == o); }
};

}  // namespace launch
