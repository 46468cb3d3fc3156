// TLabel: one line of text, drawn transparently over what lies below.
#pragma once

#include <string>

#include "forms/Controls.h"
#include "forms/Graphics.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner) : TControl(AOwner) {}
  const char* ClassName() const override { return "TLabel"; }

  std::string Caption;
  TFont Font;
  bool ParentFont = true;
  bool Transparent = false;

  void SetProperty(const std::string& name, const DfmValue& value) override;
  void ChangeScale(int m, int d) override;
  // Sizes the label to its text, keeping its left and top.
  void AdjustBounds();
  void Paint(plat::WindowId window, plat::Rect area) override;
};
