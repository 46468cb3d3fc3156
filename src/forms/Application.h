// The application object: title, forms, the message loop, error boxes.
#pragma once

#include <exception>
#include <string>

#include "forms/Forms.h"
#include "forms/SysUtils.h"
#include "platform/platform.h"

class TApplication : public TComponent, private plat::EventSink {
 public:
  TApplication() : TComponent(nullptr) {}
  const char* ClassName() const override { return "TApplication"; }

  // Connects to the desktop; without one the process ends with code 1.
  // Finds the running executable, once.
  void Initialize();
  void SetTitle(const std::string& title);
  const std::string& Title() const { return FTitle; }
  TForm* MainForm() const { return FMainForm; }
  // The full path of the running executable, as it was started.
  const std::string& ExeName() const { return FExeName; }

  // Makes the form, stores it in reference, runs its OnCreate and makes its
  // window; the first form created is the main form. The run ends with
  // code 1, after saying why, when the program cannot tell where it is
  // (its settings are beside it, never wherever it was started from), when
  // a form's description cannot be read, or when the main form's OnCreate
  // fails (it has nothing sound to show); another form's OnCreate failure
  // is reported and creation goes on.
  template <class T>
  void CreateForm(T*& reference) {
    if (FExeName.empty()) {
      FailStartup(Exception("Cannot find this program's own file, beside which its settings are"));
      return;
    }
    T* form = nullptr;
    try {
      form = new T(this);
    } catch (const std::exception& e) {
      FailStartup(e);
      return;
    }
    reference = form;
    const bool main = !FMainForm;
    if (main) FMainForm = form;
    try {
      form->DoCreate();
    } catch (const std::exception& e) {
      if (main) FailStartup(e);
      else ShowException(e);
    }
    form->Handle();
  }

  // Shows the main form as the start-up show command says, then delivers
  // events until Terminate; the forms are destroyed when it returns.
  void Run();
  void Terminate();
  // An error box with the exception's message, captioned with the title.
  void ShowException(const std::exception& e);
  // Where the owner chain of every form and component ends: failures in
  // handlers are shown, closing the main form ends the run.
  void HandleException(const std::exception& e) override { ShowException(e); }
  bool CloseChild(TComponent* child) override;

 private:
  void FailStartup(const std::exception& e);
  TForm* FormOf(plat::WindowId w) const;
  void Paint(plat::WindowId w, plat::Rect area) override;
  void CloseRequest(plat::WindowId w) override;
  void Timer(plat::TimerId id) override;
  void Restored() override;
  void Resized(plat::WindowId w, int width, int height) override;
  void ReadinessChanged(const plat::Held& held) override;

  std::string FTitle;
  std::string FExeName;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FMinimizedStart = false;
};

extern TApplication* Application;
