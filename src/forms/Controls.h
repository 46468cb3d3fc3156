// Visible components: bounds, alignment, cursor, painting; and what a
// control takes from the window it sits on.
#pragma once

#include "forms/Classes.h"
#include "forms/Graphics.h"
#include "platform/platform.h"

enum class TAlign { alNone, alClient };
enum class TCursor { crDefault, crHourGlass };

class TControl;

// A window that controls sit on: they take its font and colour.
class TWinControl : public TComponent {
 public:
  using TComponent::TComponent;
  TColor Color = clBtnFace;
  TFont Font;
  // A control on it changed its look or its bounds (it covered before):
  // what it covered and covers is painted again.
  virtual void ControlChanged(TControl* /*control*/, plat::Rect /*before*/) {}
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner) : TComponent(AOwner) {}

  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = TAlign::alNone;
  TCursor Cursor = TCursor::crDefault;

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* parent) { FParent = parent; }
  plat::Rect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
  void SetProperty(const std::string& name, const DfmValue& value) override;

  // Scales position and size by m / d, keeping edges that meet together.
  virtual void ChangeScale(int m, int d);
  // Draws the part of the control inside area (window coordinates).
  virtual void Paint(plat::WindowId window, plat::Rect area) = 0;

 private:
  TWinControl* FParent = nullptr;
};

// The part two rectangles share; empty (right <= left) when none.
plat::Rect Intersect(plat::Rect a, plat::Rect b);
bool IsEmpty(plat::Rect r);
