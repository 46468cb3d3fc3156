// The application object: title, forms, the message loop, error boxes.
#pragma once

#include <exception>
#include <string>

#include "forms/Forms.h"
#include "platform/platform.h"

// The process's exit code, returned by the entry when the loop has ended.
extern int ExitCode;

class TApplication : public TComponent, private plat::EventSink {
 public:
  TApplication() : TComponent(nullptr) {}
  const char* ClassName() const override { return "TApplication"; }

  // Connects to the desktop; without one the process ends with code 1.
  void Initialize();
  void SetTitle(const std::string& title);
  const std::string& Title() const { return FTitle; }
  TForm* MainForm() const { return FMainForm; }
  // The full path of the running executable, fetched anew on each use.
  std::string ExeName() const { return plat::ModuleFileName(); }

  // Makes the form, stores it in reference, runs its OnCreate and makes its
  // window; the first form created is the main form. A form whose
  // description cannot be read ends the program.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = nullptr;
    try {
      form = new T(this);
    } catch (const std::exception& e) {
      FailStartup(e);
      return;
    }
    reference = form;
    if (!FMainForm) FMainForm = form;
    form->DoCreate();
    form->Handle();
  }

  // Shows the main form as the start-up show command says, then delivers
  // events until Terminate; the forms are destroyed when it returns.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // An error box with the exception's message, captioned with the title.
  void ShowException(const std::exception& e);

 private:
  void FailStartup(const std::exception& e);
  TForm* FormOf(plat::WindowId w) const;
  void Paint(plat::WindowId w, plat::Rect area) override;
  void CloseRequest(plat::WindowId w) override;
  void Timer(plat::TimerId id) override;
  void Restored() override;

  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FMinimizedStart = false;
};

extern TApplication* Application;
