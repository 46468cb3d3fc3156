// TLabel: one line of text, drawn transparently over what lies below.
#pragma once

#include <string>
#include <vector>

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
  // Shows the first of captions (fullest first) that fits with its right
  // edge at right and its bottom where it is, no further left than left, in
  // the label's own font or one made smaller down to min_height pixels;
  // when none fits, the last at that size. A caption is never cut. The
  // window is told, so it is painted again.
  void FitCaption(const std::vector<std::string>& captions, int left, int right, int min_height);
  void Paint(plat::WindowId window, plat::Rect area) override;

 private:
  int FFitFrom = 0;  // the font height FitCaption starts from: the label's own
};
