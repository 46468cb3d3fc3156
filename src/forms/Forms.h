// TForm: a top-level window whose layout, components and event wiring are
// read from a window description compiled into the executable.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/Controls.h"
#include "forms/Graphics.h"

enum class TBorderStyle { bsNone };
enum class TPosition { poDesigned, poDesktopCenter };

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner) : TWinControl(AOwner) {}
  ~TForm() override;

  std::string Caption;
  int Left = 0, Top = 0;
  int ClientWidth = 0, ClientHeight = 0;
  TBorderStyle BorderStyle = TBorderStyle::bsNone;
  TPosition Position = TPosition::poDesigned;
  int PixelsPerInch = 96;  // of the design
  int TextHeight = 13;     // of "0" in the face the design was drawn with
  TNotifyEvent OnCreate, OnShow;

  // The window, made on first use.
  plat::WindowId Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  bool Shown() const { return FShown; }

  // Runs OnCreate; what it raises is the creator's to report.
  void DoCreate();
  // The first time: runs OnShow, places the window and makes it visible.
  void Show(plat::ShowState state);
  // Whoever owns the form decides what its close means (closing the main
  // form ends the run); otherwise it is only minimised.
  void Close();
  // The desktop sized the window (maximised it): the client size follows,
  // and so do the controls aligned to it.
  void ClientResized(int width, int height);
  void Paint(plat::Rect area);
  // Has area painted again (once the window is shown).
  void Invalidate(plat::Rect area);
  void ControlChanged(TControl* control, plat::Rect before) override;
  // Sets the window apart from others at the same spot: place steps of
  // step pixels up from where it is, or down where the centring area has
  // no room above; place 0 leaves it where it is.
  void SetApart(int place, int step);

  // The handler the description names, bound to this form.
  TNotifyEvent FindMethod(const std::string& name, int line) const override;
  void SetProperty(const std::string& name, const DfmValue& value) override;

 protected:
  // Derived forms name their published components and handlers, then read
  // their description; both are matched by name.
  template <class T>
  void PublishField(const char* name, T** field) {
    FFields.emplace_back(name, [field](TComponent* c) {
      T* typed = dynamic_cast<T*>(c);
      if (typed) *field = typed;
      return typed != nullptr;
    });
  }
  template <class F>
  void PublishMethod(const char* name, void (F::*method)(TObject*)) {
    F* self = static_cast<F*>(this);
    FMethods.emplace_back(name, [self, method](TObject* sender) { (self->*method)(sender); });
  }
  // Throws EReadError naming what is wrong.
  void ReadDescription(const char* resource);
  void ReadDescriptionText(std::string_view text);

 private:
  void ScaleToDisplay();
  void Realign();
  void PlaceWindow();
  void AutoSizeControls();

  plat::WindowId FHandle = 0;
  bool FShown = false;
  std::vector<TControl*> FControls;  // in creation order, which is paint order
  std::vector<std::pair<std::string, std::function<bool(TComponent*)>>> FFields;
  std::vector<std::pair<std::string, TNotifyEvent>> FMethods;
};
