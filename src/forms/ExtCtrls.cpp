#include "forms/ExtCtrls.h"

#include <algorithm>
#include <vector>

#include "forms/FormReader.h"
#include "forms/SysUtils.h"

void TImage::SetProperty(const std::string& name, const DfmValue& value) {
  if (name == "Picture.File") Picture.LoadFromResource(value.AsString());
  else TControl::SetProperty(name, value);
}

void TImage::Paint(plat::WindowId window, plat::Rect area) {
  TGraphic* g = Picture.Graphic();
  plat::Rect clip = Intersect(area, BoundsRect());
  if (!g || IsEmpty(clip)) return;
  g->Draw(window, Left, Top, clip);
}

namespace {
// Live timers, so that a tick that arrives for one already gone is dropped.
std::vector<TTimer*>& LiveTimers() {
  static std::vector<TTimer*> timers;
  return timers;
}
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { LiveTimers().push_back(this); }

TTimer::~TTimer() {
  if (FArmed) plat::KillTimer(reinterpret_cast<plat::TimerId>(this));
  auto& live = LiveTimers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TTimer::UpdateTimer() {
  if (Loading()) return;  // armed once the description has been read
  plat::TimerId id = reinterpret_cast<plat::TimerId>(this);
  if (FArmed) {
    plat::KillTimer(id);
    FArmed = false;
  }
  if (FInterval != 0 && FEnabled && FOnTimer) {
    if (!plat::SetTimer(id, FInterval)) throw EOutOfResources("Not enough timers available");
    FArmed = true;
  }
}

void TTimer::SetInterval(std::uint32_t value) {
  if (value == FInterval) return;
  FInterval = value;
  UpdateTimer();
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  FOnTimer = std::move(handler);
  UpdateTimer();
}

void TTimer::SetProperty(const std::string& name, const DfmValue& value) {
  if (name == "Enabled") {
    FEnabled = value.AsBool();
  } else if (name == "Interval") {
    int v = value.AsInt();
    FInterval = static_cast<std::uint32_t>(v);
  } else if (name == "OnTimer") {
    FOnTimer = FindMethod(value.AsIdent(), value.line);
  } else if (name == "Left" || name == "Top") {
    value.AsInt();  // where the designer put it; nothing at run time
  } else {
    TComponent::SetProperty(name, value);
  }
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::Dispatch(plat::TimerId id) {
  auto& live = LiveTimers();
  auto it = std::find(live.begin(), live.end(), reinterpret_cast<TTimer*>(id));
  if (it == live.end()) return;
  TTimer* t = *it;
  // A handler is never re-entered: a dialog the shell shows during a launch
  // runs a message loop of its own, and a tick delivered there would launch
  // a second time.
  if (!t->FArmed || !t->FOnTimer || t->FInHandler) return;
  t->FInHandler = true;
  try {
    t->FOnTimer(t);
  } catch (const std::exception& e) {
    t->HandleException(e);
  }
  if (std::find(live.begin(), live.end(), t) != live.end()) t->FInHandler = false;
}
