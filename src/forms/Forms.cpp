/*
 * Builds a window from its textual description and keeps its layout, visibility and painting.
 * ReadDescriptionText creates the components, ties them to the fields and handlers that the
 * derived form published, and scales the result to the display; publishing must come before
 * reading, since both are looked up by name during the load. The platform window comes into being
 * at the first call to Handle. Show then runs OnShow, places the window and makes it visible, and
 * only afterwards sizes the labels. FHandle and FShown decide whether later changes are passed on
 * to the platform.
 */
#include "forms/Forms.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "forms/ExtCtrls.h"
#include "forms/FormReader.h"
#include "forms/StdCtrls.h"
#include "forms/SysUtils.h"

namespace {

// The component classes a window description may name.
TComponent* CreateComponent(const std::string& class_name, TComponent* owner) {
  if (class_name == "TImage") return new TImage(owner);
  if (class_name == "TLabel") return new TLabel(owner);
  if (class_name == "TTimer") return new TTimer(owner);
  return nullptr;
}

}  // namespace

TForm::~TForm() {
  // Components first: a timer is killed before its window goes.
  DestroyComponents();
  if (FHandle) plat::DestroyWindow(FHandle);
}

plat::WindowId TForm::Handle() {
  // Takes the size and caption as they stand at the first call; PlaceWindow sets the bounds again
  // before the first show, so an early call does not fix the size.
  if (!FHandle) FHandle = plat::CreatePopupWindow(ClientWidth, ClientHeight, Caption);
  return FHandle;
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Show(plat::ShowState state) {
  // A later call only changes the window's state: OnShow does not run again and a position set by
  // SetApart is kept.
  if (FShown) {
    plat::ShowWindow(Handle(), state);
    return;
  }
  // Set before OnShow runs, so that a handler calling Show itself takes the short way above
  // instead of running OnShow again.
  FShown = true;
  if (OnShow) {
    // A handler that fails with a standard exception is reported here and the window is still
    // shown.
    try {
      OnShow(this);
    } catch (const std::exception& e) {
      HandleException(e);
    }
  }
  // Comes after OnShow, so that a size or position the handler sets counts in the placing.
  PlaceWindow();
  plat::ShowWindow(Handle(), state);
  // Sizing labels to their text needs the fonts, which take long to load:
  // done once the window is up and the timer runs, before the first paint.
  AutoSizeControls();
}

void TForm::PlaceWindow() {
  Realign();
  if (Position == TPosition::poDesktopCenter) {
    const plat::Rect area = plat::CentringArea();
    // In an area from 0 to 1920 a window 400 wide gets Left 760. One 2000 wide would get -40,
    // which max turns into 0, so an oversized window starts at the area's edge.
    Left = area.left + std::max(0, (area.right - area.left - ClientWidth) / 2);
    Top = area.top + std::max(0, (area.bottom - area.top - ClientHeight) / 2);
  }
  plat::WindowId h = Handle();
  plat::SetWindowBounds(h, Left, Top, ClientWidth, ClientHeight);
}

void TForm::Invalidate(plat::Rect area) {
  if (FHandle && FShown && !IsEmpty(area)) plat::Invalidate(FHandle, area);
}

void TForm::ControlChanged(TControl* control, plat::Rect before) {
  const plat::Rect now = control->BoundsRect();
  // One rectangle around the old and new bounds, so the place the control left is repainted too: a
  // move from 0..10 to 20..30 repaints 0..30.
  Invalidate({std::min(before.left, now.left), std::min(before.top, now.top), std::max(before.right, now.right),
              std::max(before.bottom, now.bottom)});
  if (FShown && control->Cursor == TCursor::crHourGlass) plat::SetCursorArea(Handle(), now, plat::Cursor::Wait);
}

void TForm::SetApart(int place, int step) {
  // A step of zero would also divide by zero below.
  if (place <= 0 || step <= 0) return;
  const plat::Rect area = plat::CentringArea();
  const int above = std::max(0, (Top - area.top) / step);
  const int below = std::max(0, (area.bottom - ClientHeight - Top) / step);
  // Up while there is room, then down; beyond both, round again.
  const int ring = above + below + 1;
  // With room for 2 steps above and 3 below, ring is 6: places 1 and 2 go up one and two steps, 3
  // to 5 go down one to three, and 6 is back at the start. The ring is at least 1, so the
  // remainder is defined even without any room.
  const int n = place % ring;
  Top += n <= above ? -n * step : (n - above) * step;
  plat::SetWindowBounds(Handle(), Left, Top, ClientWidth, ClientHeight);
}

void TForm::AutoSizeControls() {
  for (TControl* c : FControls) {
    if (TLabel* label = dynamic_cast<TLabel*>(c)) label->AdjustBounds();
    // Follows AdjustBounds, so that the wait cursor covers the label's final bounds.
    if (c->Cursor == TCursor::crHourGlass) plat::SetCursorArea(Handle(), c->BoundsRect(), plat::Cursor::Wait);
  }
}

void TForm::Close() {
  if (CloseChild(this)) return;
  if (FHandle) plat::ShowWindow(FHandle, plat::ShowState::Minimized);
}

void TForm::ClientResized(int width, int height) {
  // An empty size is ignored, so the last usable layout stays.
  if (width <= 0 || height <= 0) return;
  ClientWidth = width;
  ClientHeight = height;
  Realign();
}

void TForm::Paint(plat::Rect area) {
  area = Intersect(area, {0, 0, ClientWidth, ClientHeight});
  if (IsEmpty(area)) return;
  plat::FillRect(FHandle, area, ColorToRGB(Color));
  // A control that cannot draw itself costs only its own part: the others
  // are drawn, then its failure is passed on.
  std::exception_ptr failed;
  for (TControl* c : FControls) {
    try {
      c->Paint(FHandle, area);
    } catch (...) {
      // Only the first failure is kept, since a single exception can be passed on.
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

TNotifyEvent TForm::FindMethod(const std::string& name, int line) const {
  // The match is exact, case included. An unknown name stops the load instead of leaving an event
  // that silently does nothing.
  for (const auto& m : FMethods)
    if (m.first == name) return m.second;
  throw ReadErrorAt(line, std::string(ClassName()) + " has no handler " + name);
}

void TForm::SetProperty(const std::string& name, const DfmValue& value) {
  if (name == "Left") Left = value.AsInt();
  else if (name == "Top") Top = value.AsInt();
  else if (name == "ClientWidth") ClientWidth = value.AsInt();
  else if (name == "ClientHeight") ClientHeight = value.AsInt();
  else if (name == "Caption") Caption = value.AsString();
  else if (name == "Color") Color = ColorFromValue(value);
  else if (name == "PixelsPerInch") PixelsPerInch = value.AsInt();
  else if (name == "TextHeight") TextHeight = value.AsInt();
  else if (name == "OldCreateOrder") value.AsBool();  // no effect: OnCreate always runs after loading
  else if (name == "OnCreate") OnCreate = FindMethod(value.AsIdent(), value.line);
  else if (name == "OnShow") OnShow = FindMethod(value.AsIdent(), value.line);
  else if (name == "BorderStyle") {
    if (value.AsIdent() != "bsNone") throw ReadErrorAt(value.line, "unsupported border style " + value.text);
    BorderStyle = TBorderStyle::bsNone;
  } else if (name == "Position") {
    std::string p = value.AsIdent();
    if (p == "poDesktopCenter") Position = TPosition::poDesktopCenter;
    else if (p == "poDesigned") Position = TPosition::poDesigned;
    else throw ReadErrorAt(value.line, "unsupported position " + p);
  } else if (name.compare(0, 5, "Font.") == 0 && Font.SetProperty(name.substr(5), value)) {
  } else {
    // Gets the names not handled above, "Font." ones that TFont refuses included. The empty branch
    // before this is for those it accepted: the call in the condition has already set them.
    TComponent::SetProperty(name, value);
  }
}

void TForm::ReadDescription(const char* resource) {
  std::string_view text = plat::Resource(resource);
  if (text.empty()) throw EReadError(std::string("Resource ") + resource + " not found");
  ReadDescriptionText(text);
}

void TForm::ReadDescriptionText(std::string_view text) {
  DfmObject root = ParseDfm(text);
  if (root.className != ClassName())
    throw ReadErrorAt(root.line, "the description is of " + root.className + ", not " + ClassName());
  SetName(root.name);
  // The form and its components stay in the loading state until Loaded is called on them below.
  BeginLoading();
  for (const DfmProperty& p : root.properties) SetProperty(p.name, p.value);

  std::vector<TComponent*> loaded;
  for (const DfmObject& child : root.children) {
    // Descriptions are one level deep: the form holds components, and they hold none.
    if (!child.children.empty()) throw ReadErrorAt(child.children.front().line, child.name + " cannot hold components");
    TComponent* c = CreateComponent(child.className, this);
    if (!c) throw ReadErrorAt(child.line, "unknown class " + child.className);
    c->SetName(child.name);
    c->BeginLoading();
    auto field = std::find_if(FFields.begin(), FFields.end(),
                              [&](const auto& f) { return f.first == child.name; });
    if (field == FFields.end()) throw ReadErrorAt(child.line, std::string(ClassName()) + " has no component " + child.name);
    // The function stored by PublishField does the type check and sets the derived form's pointer
    // only if it passes, so the field is bound before the component's properties are read.
    if (!field->second(c)) throw ReadErrorAt(child.line, child.name + " is not a " + child.className);
    // Timers and other components that are not controls get no parent and stay out of FControls,
    // which is what painting, aligning and scaling go through.
    if (TControl* control = dynamic_cast<TControl*>(c)) {
      control->SetParent(this);
      FControls.push_back(control);
    }
    for (const DfmProperty& p : child.properties) c->SetProperty(p.name, p.value);
    loaded.push_back(c);
  }
  // Waits until every component has its properties; the form itself comes last, and scaling
  // follows because it needs all the design sizes.
  for (TComponent* c : loaded) c->Loaded();
  Loaded();
  ScaleToDisplay();
}

void TForm::ScaleToDisplay() {
  int ppi = plat::PixelsPerInch();
  // The design density is a divisor below, so a value of zero or less means no scaling.
  if (ppi == PixelsPerInch || PixelsPerInch <= 0 || TextHeight <= 0) return;
  // The design's text height is that of the face it was drawn with. The
  // face matched here may be taller or shorter: its own height at the
  // design density is the reference, or a step of one dot per inch would
  // make the window jump by the two faces' difference.
  int w = 0, designed = 0, h = 0;
  // Measured before Font.Height changes. Going from 96 to 120 dots per inch turns a height of -11
  // into -14; if "0" then measures 16 instead of 13, a client width of 390 becomes 480.
  Font.TextExtent("0", w, designed);
  if (designed <= 0) designed = TextHeight;
  Font.Height = MulDiv(Font.Height, ppi, PixelsPerInch);
  Font.TextExtent("0", w, h);
  if (h <= 0 || h == designed) return;  // no font to measure: the design's size stays
  ClientWidth = MulDiv(ClientWidth, h, designed);
  ClientHeight = MulDiv(ClientHeight, h, designed);
  for (TControl* c : FControls) c->ChangeScale(h, designed);
}

// Has to run after each change of the client size; PlaceWindow does so before the first show,
// which covers the scaling done at load.
void TForm::Realign() {
  for (TControl* c : FControls) {
    if (c->Align == TAlign::alClient) {
      c->Left = c->Top = 0;
      c->Width = ClientWidth;
      c->Height = ClientHeight;
    }
  }
}
