// The one place that knows every kind of condition: a kind added to
// plat::ConditionKind gets its watch here.
#include "platform/readiness/condition_watch.h"

namespace readiness {
namespace {

// What a kind this build cannot watch answers: never.
class Never : public ConditionWatch {
 public:
  Seen Look() const override { return {false, true, 0, "not watched here"}; }
};

}  // namespace

std::unique_ptr<ConditionWatch> NewWatch(const plat::Condition& c, Desktop& desktop, GlibHub& glib,
                                         std::int64_t now, bool launching) {
  switch (c.kind) {
    case plat::ConditionKind::Tray: return NewTrayWatch(desktop, glib);
    case plat::ConditionKind::Network: return NewNetworkWatch(glib);
    case plat::ConditionKind::Settled: return NewSettledWatch(now, launching);
    case plat::ConditionKind::Compositor: return NewCompositorWatch(desktop);
    case plat::ConditionKind::Bus: return NewBusNameWatch(c.name, glib);
    case plat::ConditionKind::Mount: return NewMountWatch(c.name);
    case plat::ConditionKind::After: return NewAfterWatch(c.name);
    case plat::ConditionKind::Turn: return NewTurnWatch(c.at_once, launching);
  }
  return std::make_unique<Never>();
}

}  // namespace readiness
