/*
 * Takes a label's settings by name, sizes it to its text and draws it. ParentFont decides whose
 * font counts: while it is set and there is a parent, measuring first copies the parent's font
 * over the label's own. Paint measures nothing and uses the font and position as stored, so sizing
 * has to come before it.
 */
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

void TLabel::FitCaption(const std::string& head, const std::string& body, const std::string& tail, int left,
                        int right, int min_height) {
  const plat::Rect before = BoundsRect();
  const int bottom = Top + Height;
  if (ParentFont && Parent()) Font = Parent()->Font;
  // The shrunken font must stay the label's own, or a later AdjustBounds would bring the parent's
  // size back.
  ParentFont = false;
  const int room = right - left;
  std::string cut = body;
  int width = 0, height = 0;
  Font.TextExtent(head + cut + tail, width, height);
  // Smaller first, as long as it stays readable; then shorter.
  while (width > room && -Font.Height > min_height) {
    // Heights are negative pixel counts here, so adding 1 shrinks: -13 becomes -12.
    Font.Height += 1;
    Font.TextExtent(head + cut + tail, width, height);
  }
  while (width > room && !cut.empty()) {
    // Steps back over UTF-8 continuation bytes to the lead byte, so erase never leaves half a
    // character.
    std::size_t end = cut.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;  // a whole character
    cut.erase(end);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',')) cut.pop_back();
    Font.TextExtent(head + cut + tail, width, height);
  }
  Caption = head + cut + tail;
  Width = width;
  Height = height;
  // If head and tail alone are too wide, left wins and the text runs past right.
  Left = std::max(left, right - width);
  Top = bottom - height;
  if (Parent()) Parent()->ControlChanged(this, before);
}

void TLabel::Paint(plat::WindowId window, plat::Rect area) {
  if (IsEmpty(Intersect(area, BoundsRect()))) return;
  if (!Transparent) plat::FillRect(window, Intersect(area, BoundsRect()), ColorToRGB(Parent() ? Parent()->Color : clBtnFace));
  plat::DrawText(window, Font.Handle(), ColorToRGB(Font.Color), Left, Top, Caption);
}
