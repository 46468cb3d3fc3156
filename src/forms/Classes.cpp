/*
 * Links each component into its owner's list when it is made and out of it when it goes, and
 * passes failures, handler lookups and close requests up the owner chain until an override answers
 * or the chain ends.
 */
#include "forms/Classes.h"

#include <algorithm>

#include "forms/FormReader.h"
#include "forms/SysUtils.h"
#include "platform/platform.h"

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner) {
    auto& list = FOwner->FComponents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TComponent::DestroyComponents() {
  // Looks at the list afresh on each pass, since every delete shrinks it through the child's
  // destructor; an iterator kept across the delete would be invalid.
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    delete last;  // unlinks itself from FComponents
  }
}

void TComponent::HandleException(const std::exception& e) {
  if (FOwner) FOwner->HandleException(e);
  else plat::Diagnostic(e.what());
}

TNotifyEvent TComponent::FindMethod(const std::string& name, int line) const {
  if (FOwner) return FOwner->FindMethod(name, line);
  throw ReadErrorAt(line, "no handler " + name + " for " + Name());
}

bool TComponent::CloseChild(TComponent* child) { return FOwner && FOwner->CloseChild(child); }

void TComponent::SetProperty(const std::string& name, const DfmValue& value) {
  throw ReadErrorAt(value.line, std::string(ClassName()) + " has no property " + name);
}
