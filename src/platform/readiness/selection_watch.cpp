#include "platform/readiness/selection_watch.h"

#include <X11/extensions/Xfixes.h>

#include "platform/posix/library.h"

namespace readiness {

Desktop DesktopOf(Display* dpy) {
  Desktop d;
  d.dpy = dpy;
  if (!dpy) return d;
  d.screen = DefaultScreen(dpy);
  d.root = RootWindow(dpy, d.screen);
  int event = 0, error = 0;
  const posix::XFixes* fixes = posix::LoadXFixes();
  if (fixes && fixes->query_extension(dpy, &event, &error)) d.xfixes_event = event;
  return d;
}

void SelectionWatch::Start(Desktop& desktop, const std::string& prefix) {
  Stop();
  if (!desktop.dpy) return;
  desktop_ = &desktop;
  Display* dpy = desktop.dpy;
  const std::string name = prefix + std::to_string(desktop.screen);
  selection_ = XInternAtom(dpy, name.c_str(), False);
  if (desktop.xfixes_event >= 0) {
    // Asked before the first look, so no change can fall between the two.
    posix::LoadXFixes()->select_selection_input(
        dpy, desktop.root, selection_,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask);
  } else {
    manager_ = XInternAtom(dpy, "MANAGER", False);
    // MANAGER goes to the root window with StructureNotify.
    XSelectInput(dpy, desktop.root, StructureNotifyMask);
  }
  LookUp();
}

void SelectionWatch::Stop() {
  if (desktop_ && desktop_->dpy && desktop_->xfixes_event >= 0)
    posix::LoadXFixes()->select_selection_input(desktop_->dpy, desktop_->root, selection_, 0);
  desktop_ = nullptr;
  owner_ = 0;
}

void SelectionWatch::LookUp() {
  Display* dpy = desktop_->dpy;
  if (desktop_->xfixes_event >= 0) {
    owner_ = XGetSelectionOwner(dpy, selection_);
    return;
  }
  // Without XFixes the owner's end is its window's: followed from the look
  // on, with no change let in between.
  XGrabServer(dpy);
  owner_ = XGetSelectionOwner(dpy, selection_);
  if (owner_) XSelectInput(dpy, owner_, StructureNotifyMask);
  XUngrabServer(dpy);
  XFlush(dpy);
}

bool SelectionWatch::XEvent(const ::XEvent& ev) {
  if (!desktop_) return false;
  if (desktop_->xfixes_event >= 0) {
    if (ev.type != desktop_->xfixes_event + XFixesSelectionNotify) return false;
    if (reinterpret_cast<const XFixesSelectionNotifyEvent&>(ev).selection != selection_) return false;
  } else if (ev.type == ClientMessage) {
    if (ev.xclient.window != desktop_->root || ev.xclient.message_type != manager_ ||
        static_cast<Atom>(ev.xclient.data.l[1]) != selection_)
      return false;
  } else if (ev.type != DestroyNotify || !owner_ || ev.xdestroywindow.window != owner_) {
    return false;
  }
  // The event says what happened; the owner now is what counts.
  LookUp();
  return true;
}

}  // namespace readiness
