// The main window: a splash picture shown while the launch is delayed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/LaunchSettings.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/IniFiles.h"
#include "forms/ShellAPI.h"
#include "forms/Readiness.h"
#include "forms/StdCtrls.h"

class TForm1 : public TForm {
 public:  // published: bound by name to the window description
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TTimer* Timer1 = nullptr;
  void FormCreate(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormShow(TObject* Sender);

 private:
  // The settings reader: FormCreate makes it, reads every value through it
  // and releases it; should a read throw, the form releases it when it goes.
  std::unique_ptr<TIniFile> FIniFile;
  std::int32_t FDelay = 0;
  std::string FApplicationEXE;
  std::string FParams;
  OpenAdvice FOpenAdvice;  // what a failed open adds, from the settings
  // What the launch waits for after the delay (no conditions: nothing),
  // and until when at most, in seconds from the window shown.
  launch::Readiness FReadiness;
  TReadiness* Readiness1 = nullptr;  // made when the delay is over, if needed
  std::string FTitle;                // the program's own title
  std::string FName;                 // the set-up's name ("": the program runs from no set-up)
  int FLabelRight = 0;               // where Label1 ends as designed
  void Readiness1Ready(TObject* Sender);
  void Readiness1Change(TObject* Sender);
  // The label and the window's name say what is still waited for.
  void ShowWaiting();
  void Launch();

 public:
  explicit TForm1(TComponent* AOwner);
  const char* ClassName() const override { return "TForm1"; }
  // What FormCreate read, for whoever inspects the form.
  std::int32_t Delay() const { return FDelay; }
  const std::string& ApplicationEXE() const { return FApplicationEXE; }
  const std::string& Params() const { return FParams; }
  const std::vector<plat::Condition>& WaitFor() const { return FReadiness.conditions; }
  std::int64_t MaxDelay() const { return FReadiness.max_delay; }
};

extern TForm1* Form1;
