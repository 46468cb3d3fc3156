/*
 * Runs one wait for a set of conditions, ended when all hold together or when a ceiling timer
 * fires. Wait starts the platform's watch, Dispatch hands later reports to the component in
 * waiting, and Take records them and calls the handlers. Finish closes the wait before OnReady
 * runs.
 */
#include "forms/Readiness.h"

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

std::vector<plat::Condition> TReadiness::Missing() const {
  std::vector<plat::Condition> missing;
  for (std::size_t i = 0; i < FConditions.size(); ++i)
    if (!FHeld[i]) missing.push_back(FConditions[i]);
  return missing;
}

bool TReadiness::AllHeld() const {
  for (std::size_t i = 0; i < FConditions.size(); ++i)
    if (!FHeld[i]) return false;
  return true;
}

void TReadiness::Wait(const std::vector<plat::Condition>& conditions, std::uint32_t ceiling_ms) {
  if (FWaiting || FDone || waiting) return;
  FConditions = conditions;
  FHeld.assign(FConditions.size(), false);
  FWaiting = true;
  waiting = this;
  Take(plat::WatchReadiness(FConditions), false);
  if (!FWaiting) return;  // a handler ended it
  // A ceiling of 0 means no waiting: the first report is taken and the wait ends.
  if (AllHeld() || ceiling_ms == 0) {
    Finish();
    return;
  }
  FCeiling->SetInterval(ceiling_ms);
  FCeiling->SetEnabled(true);
}

// Takes a report: tells each condition that came to hold, then the change.
void TReadiness::Take(const plat::Held& held, bool tell_change) {
  plat::Held before = FHeld;
  // Conditions beyond the end of a short report count as not held.
  for (std::size_t i = 0; i < FHeld.size(); ++i) FHeld[i] = i < held.size() && held[i];
  // FWaiting is tested at each step because a handler may end the wait.
  for (std::size_t i = 0; i < FHeld.size() && FWaiting; ++i)
    if (FHeld[i] && !before[i] && FOnHeld) FOnHeld(this, i);
  if (tell_change && FWaiting && FHeld != before && !AllHeld() && FOnChange) FOnChange(this);
}

void TReadiness::Dispatch(const plat::Held& held) {
  if (!waiting) return;
  // Kept in a local, since Finish clears waiting.
  TReadiness* r = waiting;
  try {
    r->Take(held, true);
    if (r->FWaiting && r->AllHeld()) r->Finish();
  } catch (const std::exception& e) {
    r->HandleException(e);
  }
}

void TReadiness::CeilingTimer(TObject* /*Sender*/) { Finish(); }

void TReadiness::Finish() {
  FCeiling->SetEnabled(false);
  FWaiting = false;
  FDone = true;
  waiting = nullptr;
  plat::StopReadiness();
  // Runs last, so the handler finds Waiting() false and can ask Missing() what the wait ended
  // without.
  if (FOnReady) FOnReady(this);
}
