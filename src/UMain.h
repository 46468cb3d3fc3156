// The main window: a splash picture shown while the launch is delayed.
#pragma once

#include <cstdint>
#include <string>

#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/IniFiles.h"
#include "forms/ShellAPI.h"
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
  TIniFile* FIniFile = nullptr;
  std::int32_t FDelay = 0;
  std::string FApplicationEXE;
  std::string FParams;
  OpenAdvice FOpenAdvice;  // what a failed open adds, from the settings

 public:
  explicit TForm1(TComponent* AOwner);
  const char* ClassName() const override { return "TForm1"; }
  // What FormCreate read, for whoever inspects the form.
  std::int32_t Delay() const { return FDelay; }
  const std::string& ApplicationEXE() const { return FApplicationEXE; }
  const std::string& Params() const { return FParams; }
};

extern TForm1* Form1;
