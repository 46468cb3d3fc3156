// What a launch can wait for after its delay: the domain's type, shared by
// the settings (LaunchConditions), the program, the watches and the
// platform's readiness watch. Some kinds name what they wait for: a
// well-known name on the session bus, a mount point's absolute path.
#pragma once

#include <cstdint>
#include <string>

namespace launch {

// The kinds, in the order of kinds.def, where a new kind is added.
enum class ConditionKind {
#define KIND(kind, ...) kind,
#include "core/conditions/kinds.def"
};
constexpr int kConditionKinds = 0
#define KIND(kind, ...) +1
#include "core/conditions/kinds.def"
    ;

struct Condition {
  ConditionKind kind = ConditionKind::Tray;
  std::string name;  // Bus, Mount and After only; "" for the others
  std::uint32_t at_once = 0;  // Turn only: at most this many starts at once; 0: the CPUs the session may use
  bool operator==(const Condition& o) const { return kind == o.kind && name == o.name && at_once == o.at_once; }
  bool operator!=(const Condition& o) const { return !(*this == o); }
};

}  // namespace launch
