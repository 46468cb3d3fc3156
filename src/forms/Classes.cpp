#include "forms/Classes.h"

#include <algorithm>

#include "forms/FormReader.h"
#include "forms/SysUtils.h"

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
  while (!FComponents.empty()) {
    TComponent* last = FComponents.back();
    delete last;  // unlinks itself from FComponents
  }
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : FComponents)
    if (c->Name() == name) return c;
  return nullptr;
}

void TComponent::SetProperty(const std::string& name, const DfmValue& value) {
  throw EReadError("line " + std::to_string(value.line) + ": " + ClassName() + " has no property " + name);
}
