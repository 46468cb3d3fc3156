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
  // Shows head + body + tail with its right edge at right and its bottom
  // where it is, no further left than left: where that is too narrow, the
  // font is made smaller, down to min_height pixels, and then body is cut
  // short from its end. The window is told, so it is painted again.
  void FitCaption(const std::string& head, const std::string& body, const std::string& tail, int left, int right,
                  int min_height);
  void Paint(plat::WindowId window, plat::Rect area) override;
};
