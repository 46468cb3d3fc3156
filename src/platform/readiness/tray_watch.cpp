// tray: a system tray's X selection has an owner, or a status-notifier
// watcher on the session bus has a host registered (asked of the bus only
// while there is no X tray).
#include "platform/readiness/condition_watch.h"
#include "platform/readiness/glib_hub.h"
#include "platform/readiness/selection_watch.h"

namespace readiness {
namespace {

const posix::GlibItem kBusTray{posix::GlibItem::kBusTray, ""};

class TrayWatch : public ConditionWatch {
 public:
  TrayWatch(Desktop& desktop, GlibHub& glib) : glib_(glib) {
    selection_.Start(desktop, "_NET_SYSTEM_TRAY_S");
    FollowOwner();
  }
  void Service(const pollfd*, std::size_t, std::int64_t) override { FollowOwner(); }
  void XEvent(const ::XEvent& ev) override {
    if (selection_.XEvent(ev)) FollowOwner();
  }
  Seen Look() const override {
    Seen s;
    s.owner = selection_.Owner();
    if (s.owner) {
      s.holds = s.answered = true;
      return s;
    }
    s.holds = glib_.Held(kBusTray);
    s.answered = glib_.Answered(kBusTray);
    s.detail = s.holds ? "a status-notifier host is registered on the session bus"
                       : "no X tray, and no status-notifier host on the session bus";
    return s;
  }

 private:
  // The bus is asked only while no X tray answers.
  void FollowOwner() {
    if (selection_.Owner()) glib_.Unwant(kBusTray);
    else glib_.Want(kBusTray);
  }

  GlibHub& glib_;
  SelectionWatch selection_;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewTrayWatch(const WatchStart& start) {
  return std::make_unique<TrayWatch>(start.desktop, start.glib);
}

}  // namespace readiness
