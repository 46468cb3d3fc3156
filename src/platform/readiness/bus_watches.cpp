// What the GLib watcher tells: network (GLib's network monitor: a default
// route, IPv4 or IPv6) and bus:NAME (the name has an owner on the session
// bus).
#include "platform/readiness/condition_watch.h"
#include "platform/readiness/glib_hub.h"

namespace readiness {
namespace {

// Serves both kinds. It has no descriptors and overrides only Look, since the judge services the
// hub before it asks the watches, and the hub keeps the state.
class GlibItemWatch : public ConditionWatch {
 public:
  GlibItemWatch(GlibHub& glib, posix::GlibItem item, const char* held, const char* unmet)
      : glib_(glib), item_(std::move(item)), held_(held), unmet_(unmet) {
    // This only marks the item as wanted; the watcher process starts at the hub's Apply, which the
    // judge calls once all its watches are made.
    glib_.Want(item_);
  }
  Seen Look() const override {
    Seen s;
    s.holds = glib_.Held(item_);
    s.answered = glib_.Answered(item_);
    s.detail = s.holds ? held_ : unmet_;
    // The network item is left out because its answer does not come from a name on the session
    // bus.
    if (!s.holds && item_.kind != posix::GlibItem::kNetwork && glib_.BusBroken())
      s.detail = "the session bus does not answer as a D-Bus bus: garbage, or another program, at its address";
    return s;
  }

 private:
  GlibHub& glib_;
  posix::GlibItem item_;
  // Kept as pointers, not copies: the text must outlive the watch, as the string literals passed
  // below do.
  const char *held_, *unmet_;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewNetworkWatch(const WatchStart& start) {
  return std::make_unique<GlibItemWatch>(start.glib, posix::GlibItem{posix::GlibItem::kNetwork, ""},
                                         "GLib's network monitor sees a default route",
                                         "GLib's network monitor sees no default route");
}

std::unique_ptr<ConditionWatch> NewBusWatch(const WatchStart& start) {
  return std::make_unique<GlibItemWatch>(start.glib, posix::GlibItem{posix::GlibItem::kBusName, start.condition.name},
                                         "owned on the session bus", "no owner on the session bus");
}

}  // namespace readiness
