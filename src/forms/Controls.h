// Visible components: bounds, alignment, cursor, painting.
#pragma once

#include "forms/Classes.h"
#include "platform/platform.h"

class TForm;

enum class TAlign { alNone, alClient };
enum class TCursor { crDefault, crHourGlass };

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner) : TComponent(AOwner) {}

  int Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = TAlign::alNone;
  TCursor Cursor = TCursor::crDefault;

  TForm* Parent() const { return FParent; }
  void SetParent(TForm* parent) { FParent = parent; }
  plat::Rect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
  void SetProperty(const std::string& name, const DfmValue& value) override;

  // Scales position and size by m / d, keeping edges that meet together.
  virtual void ChangeScale(int m, int d);
  // Draws the part of the control inside area (window coordinates).
  virtual void Paint(plat::WindowId window, plat::Rect area) = 0;

 private:
  TForm* FParent = nullptr;
};

// The part two rectangles share; empty (right <= left) when none.
plat::Rect Intersect(plat::Rect a, plat::Rect b);
bool IsEmpty(plat::Rect r);
