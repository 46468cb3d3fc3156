// TReadiness: a wait until the desktop is ready for a launch, with a
// ceiling. The platform watches; this decides when the wait is over and
// tells its owner what holds as it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "forms/Classes.h"
#include "forms/ExtCtrls.h"
#include "platform/platform.h"

class TReadiness : public TComponent {
 public:
  // Told with the condition's index in Conditions().
  using TConditionEvent = std::function<void(TObject* Sender, std::size_t index)>;

  explicit TReadiness(TComponent* AOwner);
  ~TReadiness() override;
  const char* ClassName() const override { return "TReadiness"; }

  // Runs OnReady once: the moment every condition holds, at once when they
  // hold already, or when ceiling_ms have passed, whichever comes first.
  // One wait per component, and one component waiting at a time.
  void Wait(const std::vector<plat::Condition>& conditions, std::uint32_t ceiling_ms);
  bool Waiting() const { return FWaiting; }
  const std::vector<plat::Condition>& Conditions() const { return FConditions; }
  // What holds of each condition, as last reported.
  const plat::Held& Held() const { return FHeld; }
  // The conditions that do not hold (at the ceiling: those it ended without).
  std::vector<plat::Condition> Missing() const;

  void SetOnReady(TNotifyEvent handler) { FOnReady = std::move(handler); }
  // The moment a condition came to hold (again): at the wait's start for
  // those that hold already, before OnChange and OnReady.
  void SetOnHeld(TConditionEvent handler) { FOnHeld = std::move(handler); }
  // What holds changed after the wait began, while it goes on (not when it
  // ends); at its start the owner reads Held() once Wait returns.
  void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

  // The platform's report of what holds; only a waiting component hears it.
  static void Dispatch(const plat::Held& held);

 private:
  void Take(const plat::Held& held, bool tell_change);
  bool AllHeld() const;
  void Finish();
  void CeilingTimer(TObject* Sender);

  TTimer* FCeiling;
  std::vector<plat::Condition> FConditions;
  plat::Held FHeld;
  bool FWaiting = false;
  bool FDone = false;
  TNotifyEvent FOnReady, FOnChange;
  TConditionEvent FOnHeld;
};
