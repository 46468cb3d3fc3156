// compositor: the compositing manager's selection, _NET_WM_CM_Sn, has an
// owner (every compositing manager takes it, as the window-manager hints
// ask).
#include "platform/readiness/condition_watch.h"
#include "platform/readiness/selection_watch.h"

namespace readiness {
namespace {

class CompositorWatch : public ConditionWatch {
 public:
  explicit CompositorWatch(Desktop& desktop) : has_display_(desktop.dpy != nullptr) {
    selection_.Start(desktop, "_NET_WM_CM_S");
  }
  void XEvent(const ::XEvent& ev) override { selection_.XEvent(ev); }
  Seen Look() const override {
    Seen s;
    s.answered = true;
    s.owner = selection_.Owner();
    s.holds = s.owner != 0;
    if (!has_display_) s.detail = "no X display to look at";
    else if (!s.holds) s.detail = "no compositing manager runs";
    return s;
  }

 private:
  bool has_display_;
  SelectionWatch selection_;
};

}  // namespace

std::unique_ptr<ConditionWatch> NewCompositorWatch(Desktop& desktop) {
  return std::make_unique<CompositorWatch>(desktop);
}

}  // namespace readiness
