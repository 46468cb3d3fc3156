#include "forms/StdCtrls.h"

#include "forms/FormReader.h"
#include "forms/SysUtils.h"

void TLabel::SetProperty(const std::string& name, const DfmValue& value) {
  if (name == "Caption") {
    Caption = value.AsString();
  } else if (name.compare(0, 5, "Font.") == 0) {
    if (!Font.SetProperty(name.substr(5), value)) TControl::SetProperty(name, value);
    ParentFont = false;
  } else if (name == "ParentFont") {
    ParentFont = value.AsBool();
  } else if (name == "Transparent") {
    Transparent = value.AsBool();
  } else {
    TControl::SetProperty(name, value);
  }
}

void TLabel::ChangeScale(int m, int d) {
  TControl::ChangeScale(m, d);
  if (!ParentFont) Font.Height = MulDiv(Font.Height, m, d);
}

void TLabel::AdjustBounds() {
  if (ParentFont && Parent()) Font = Parent()->Font;
  Font.TextExtent(Caption, Width, Height);
}

void TLabel::Paint(plat::WindowId window, plat::Rect area) {
  if (IsEmpty(Intersect(area, BoundsRect()))) return;
  if (!Transparent) plat::FillRect(window, Intersect(area, BoundsRect()), ColorToRGB(Parent() ? Parent()->Color : clBtnFace));
  plat::DrawText(window, Font.Handle(), ColorToRGB(Font.Color), Left, Top, Caption);
}
