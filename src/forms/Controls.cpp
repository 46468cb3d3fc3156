/*
 * Reads the properties that visible controls share, scales their bounds, and works out the overlap
 * of two rectangles to which painting is clipped.
 */
#include "forms/Controls.h"

#include <algorithm>

#include "forms/FormReader.h"
#include "forms/SysUtils.h"

void TControl::SetProperty(const std::string& name, const DfmValue& value) {
  if (name == "Left") Left = value.AsInt();
  else if (name == "Top") Top = value.AsInt();
  else if (name == "Width") Width = value.AsInt();
  else if (name == "Height") Height = value.AsInt();
  else if (name == "Align") {
    std::string a = value.AsIdent();
    if (a == "alClient") Align = TAlign::alClient;
    else if (a == "alNone") Align = TAlign::alNone;
    else throw ReadErrorAt(value.line, "unsupported alignment " + a);
  } else if (name == "Cursor") {
    std::string c = value.AsIdent();
    if (c == "crHourGlass") Cursor = TCursor::crHourGlass;
    else if (c == "crDefault") Cursor = TCursor::crDefault;
    else throw ReadErrorAt(value.line, "unsupported cursor " + c);
  } else {
    TComponent::SetProperty(name, value);
  }
}

// Scales edges, not sizes: a control ending at 5 and its neighbour starting at 5 both get
// MulDiv(5, m, d), so rounding opens no gap. Left and Top are stored last, because the far edges
// are computed from their old values.
void TControl::ChangeScale(int m, int d) {
  int x = MulDiv(Left, m, d), y = MulDiv(Top, m, d);
  Width = MulDiv(Left + Width, m, d) - x;
  Height = MulDiv(Top + Height, m, d) - y;
  Left = x;
  Top = y;
}

// Rectangles that don't meet give an inverted result: 0..10 and 20..30 give left 20, right 10.
// Test it with IsEmpty before using its size.
plat::Rect Intersect(plat::Rect a, plat::Rect b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

bool IsEmpty(plat::Rect r) { return r.right <= r.left || r.bottom <= r.top; }
