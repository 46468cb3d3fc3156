#include "forms/StdCtrls.h"

#include <algorithm>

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

void TLabel::FitCaption(const std::vector<std::string>& captions, int left, int right, int min_height) {
  if (captions.empty()) return;
  const plat::Rect before = BoundsRect();
  const int bottom = Top + Height;
  if (ParentFont && Parent()) Font = Parent()->Font;
  ParentFont = false;
  if (!FFitFrom) FFitFrom = Font.Height;
  const int room = right - left;
  int width = 0, height = 0;
  // Smaller first, as long as it stays readable; then fewer words.
  for (const std::string& caption : captions) {
    Caption = caption;
    Font.Height = FFitFrom;
    Font.TextExtent(Caption, width, height);
    while (width > room && -Font.Height > min_height) {
      Font.Height += 1;
      Font.TextExtent(Caption, width, height);
    }
    if (width <= room) break;
  }
  Width = width;
  Height = height;
  Left = std::max(left, right - width);
  Top = bottom - height;
  if (Parent()) Parent()->ControlChanged(this, before);
}

void TLabel::Paint(plat::WindowId window, plat::Rect area) {
  if (IsEmpty(Intersect(area, BoundsRect()))) return;
  if (!Transparent) plat::FillRect(window, Intersect(area, BoundsRect()), ColorToRGB(Parent() ? Parent()->Color : clBtnFace));
  plat::DrawText(window, Font.Handle(), ColorToRGB(Font.Color), Left, Top, Caption);
}
