#include "forms/Readiness.h"

#include "platform/platform.h"

namespace {
// The one component whose wait is on: the platform watches for one.
TReadiness* waiting = nullptr;
}  // namespace

TReadiness::TReadiness(TComponent* AOwner) : TComponent(AOwner), FCeiling(new TTimer(this)) {
  FCeiling->SetEnabled(false);
  FCeiling->SetOnTimer([this](TObject* Sender) { CeilingTimer(Sender); });
}

TReadiness::~TReadiness() {
  if (FWaiting) {
    waiting = nullptr;
    plat::StopReadiness();
  }
}

void TReadiness::Wait(unsigned conditions, std::uint32_t ceiling_ms) {
  if (FWaiting || waiting) return;
  FConditions = conditions;
  FWaiting = true;
  waiting = this;
  FHeld = plat::WatchReadiness(conditions);
  plat::RecordConditionsHeld(FHeld & conditions);
  if ((FHeld & conditions) == conditions || ceiling_ms == 0) {
    Finish(FHeld);
    return;
  }
  FCeiling->SetInterval(ceiling_ms);
  FCeiling->SetEnabled(true);
}

void TReadiness::Dispatch(unsigned held) {
  if (!waiting) return;
  TReadiness* r = waiting;
  r->FHeld = held;
  plat::RecordConditionsHeld(held & r->FConditions);
  if ((held & r->FConditions) != r->FConditions) return;
  try {
    r->Finish(held);
  } catch (const std::exception& e) {
    r->HandleException(e);
  }
}

void TReadiness::CeilingTimer(TObject* /*Sender*/) {
  Finish(FHeld);
}

void TReadiness::Finish(unsigned held) {
  FCeiling->SetEnabled(false);
  FWaiting = false;
  waiting = nullptr;
  plat::StopReadiness();
  FMissing = FConditions & ~held;
  if (FOnReady) FOnReady(this);
}
