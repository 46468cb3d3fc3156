// The watches' table: each kind's New<Kind>Watch, in the order of
// kinds.def, as the kinds are.
#include "platform/readiness/condition_watch.h"

namespace readiness {
namespace {

using Maker = std::unique_ptr<ConditionWatch> (*)(const WatchStart&);

constexpr Maker kMakers[] = {
#define KIND(kind, ...) &New##kind##Watch,
#include "core/conditions/kinds.def"
};
static_assert(sizeof kMakers / sizeof kMakers[0] == launch::kConditionKinds, "a watch for every kind");

}  // namespace

std::unique_ptr<ConditionWatch> NewWatch(const WatchStart& start) {
  return kMakers[static_cast<int>(start.condition.kind)](start);
}

}  // namespace readiness
