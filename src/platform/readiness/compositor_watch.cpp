// compositor: the compositing manager's selection, _NET_WM_CM_Sn, has an
// owner (every compositing manager takes it, as the window-manager hints
// ask); on a Wayland desktop it holds from the start, as the compositor
// composites every surface.
#include "platform/readiness/condition_watch.h"
#include "platform/readiness/selection_watch.h"

namespace readiness {
namespace {

class CompositorWatch : public ConditionWatch {
 public:
  explicit CompositorWatch(Desktop& desktop) : has_display_(desktop.dpy != nullptr), wayland_(desktop.wayland) {
    if (!wayland_) selection_.Start(desktop, "_NET_WM_CM_S");
  }
  void XEvent(const ::XEvent& ev) override { selection_.XEvent(ev); }
  Seen Look() const override {
    Seen s;
    s.answered = true;
    if (wayland_) {
      s.holds = true;
      s.detail = "a Wayland compositor";
      return s;
    }
    s.owner = selection_.Owner();
    s.holds = s.owner != 0;
    if (!has_display_) s.detail = "no X display to look at";
    else if (!s.holds) s.detail = "no compositing manager runs";
    return s;
  }

 private:
  bool has_display_;
  bool wayland_;
  SelectionWatch selection_;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewCompositorWatch(const WatchStart& start) {
  return std::make_unique<CompositorWatch>(start.desktop);
}

}  // namespace readiness
