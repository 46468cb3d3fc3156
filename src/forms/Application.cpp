#include "forms/Application.h"

#include <cstdlib>

#include "forms/ExtCtrls.h"
#include "forms/Readiness.h"
#include "forms/SysUtils.h"

namespace {
TApplication& TheApplication() {
  static TApplication* app = new TApplication();  // lives until the process ends
  return *app;
}
}  // namespace

TApplication* Application = &TheApplication();

void TApplication::Initialize() {
  std::string error;
  if (!plat::Initialize(error)) {
    plat::Diagnostic(error);
    std::exit(1);
  }
  FExeName = plat::ModuleFileName();
}

void TApplication::SetTitle(const std::string& title) {
  FTitle = title;
  plat::SetApplicationTitle(title);
}

void TApplication::FailStartup(const std::exception& e) {
  plat::SetExitCode(1);
  plat::RecordOutcome(plat::RunOutcome::Failed, e.what());
  ShowException(e);
  FTerminated = true;
}

void TApplication::Run() {
  if (FMainForm && !FTerminated) {
    switch (plat::StartupShowCommand()) {
      case plat::ShowState::Minimized:
        // Only the taskbar entry; the form is shown when the user restores it.
        FMinimizedStart = true;
        plat::ShowWindow(FMainForm->Handle(), plat::ShowState::Minimized);
        break;
      case plat::ShowState::Maximized:
        FMainForm->Show(plat::ShowState::Maximized);
        break;
      case plat::ShowState::Normal:
        FMainForm->Show(plat::ShowState::Normal);
        break;
    }
    try {
      plat::RunMessageLoop(*this);
    } catch (const std::exception& e) {
      // Only what no handler could catch, out of memory in the loop itself.
      plat::Diagnostic(e.what());
      plat::SetExitCode(1);
    }
  }
  DestroyComponents();
  plat::Shutdown();
}

void TApplication::Terminate() {
  FTerminated = true;
  plat::PostQuit();
}

bool TApplication::CloseChild(TComponent* child) {
  if (child != FMainForm) return false;
  Terminate();
  return true;
}

void TApplication::ShowException(const std::exception& e) {
  // Said where the session keeps what we say as well: a box can go unseen
  // (or not be drawn at all), and only once, whatever shows it.
  plat::Diagnostic(e.what());
  plat::ErrorBox(FTitle, ErrorBoxText(e.what()));
}

TForm* TApplication::FormOf(plat::WindowId w) const {
  for (int i = 0; i < ComponentCount(); ++i) {
    TForm* f = dynamic_cast<TForm*>(Components(i));
    if (f && f->HandleAllocated() && f->Handle() == w) return f;
  }
  return nullptr;
}

void TApplication::Paint(plat::WindowId w, plat::Rect area) {
  TForm* f = FormOf(w);
  if (!f) return;
  try {
    f->Paint(area);
  } catch (const std::exception& e) {
    // A part that cannot be drawn is left out. No box: it would come back
    // with every paint, and no tick is delivered while one is up.
    plat::Diagnostic(e.what());
  }
}

void TApplication::CloseRequest(plat::WindowId w) {
  TForm* f = w ? FormOf(w) : FMainForm;
  if (f) f->Close();
  else Terminate();
}

void TApplication::Timer(plat::TimerId id) { TTimer::Dispatch(id); }

void TApplication::ReadinessChanged(const plat::Held& held) { TReadiness::Dispatch(held); }

void TApplication::Resized(plat::WindowId w, int width, int height) {
  if (TForm* f = FormOf(w)) f->ClientResized(width, height);
}

void TApplication::Restored() {
  if (FMinimizedStart && FMainForm && !FMainForm->Shown()) FMainForm->Show(plat::ShowState::Normal);
}
