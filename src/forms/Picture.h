// TPicture: a picture compiled into the executable, in whichever format its
// name says.
#pragma once

#include <memory>
#include <string>

#include "forms/Graphics.h"

class TPicture {
 public:
  // A picture compiled into the executable, chosen by its name's extension.
  void LoadFromResource(const std::string& name);
  TGraphic* Graphic() const { return FGraphic.get(); }

 private:
  std::unique_ptr<TGraphic> FGraphic;
};
