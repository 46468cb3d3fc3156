// TReadiness: a wait until the desktop is ready for a launch, with a
// ceiling. The platform watches; this decides when the wait is over.
#pragma once

#include <cstdint>

#include "forms/Classes.h"
#include "forms/ExtCtrls.h"

class TReadiness : public TComponent {
 public:
  explicit TReadiness(TComponent* AOwner);
  ~TReadiness() override;
  const char* ClassName() const override { return "TReadiness"; }

  // Runs OnReady once: the moment every condition in conditions (a set of
  // plat::Readiness bits) holds, at once when they hold already, or when
  // ceiling_ms have passed, whichever comes first. One wait per component.
  void Wait(unsigned conditions, std::uint32_t ceiling_ms);
  // The conditions that did not hold when the wait ended (at the ceiling).
  unsigned Missing() const { return FMissing; }
  void SetOnReady(TNotifyEvent handler) { FOnReady = std::move(handler); }

  // The platform's report of what holds; only a waiting component hears it.
  static void Dispatch(unsigned held);

 private:
  void Finish(unsigned held);
  void CeilingTimer(TObject* Sender);

  TTimer* FCeiling;
  unsigned FConditions = 0;
  unsigned FHeld = 0;  // as last reported
  unsigned FMissing = 0;
  bool FWaiting = false;
  TNotifyEvent FOnReady;
};
