#include "UMain.h"

#include <vector>

#include "LaunchAdvice.h"
#include "LaunchSettings.h"
#include "forms/Application.h"
#include "forms/ShellAPI.h"
#include "forms/SysUtils.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  PublishField("Image1", &Image1);
  PublishField("Label1", &Label1);
  PublishField("Timer1", &Timer1);
  PublishMethod("FormCreate", &TForm1::FormCreate);
  PublishMethod("Timer1Timer", &TForm1::Timer1Timer);
  PublishMethod("FormShow", &TForm1::FormShow);
  ReadDescription("TFORM1");
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  const std::string folder = ExtractFilePath(Application->ExeName());
  FIniFile = std::make_unique<TIniFile>(folder + launch::kFileName);
  FDelay = launch::ReadDelay(*FIniFile);
  bool named = false;
  FApplicationEXE = launch::ReadTarget(*FIniFile, folder, &named);
  FParams = launch::ReadParams(*FIniFile);
  std::vector<std::string> complaints;
  const launch::Readiness readiness = launch::ReadReadiness(*FIniFile, FDelay, complaints);
  for (const std::string& line : complaints) plat::Diagnostic(line);
  FWaitFor = readiness.conditions;
  FMaxDelay = readiness.max_delay;
  FIniFile.reset();  // read once: nothing of the file is kept
  FOpenAdvice = launch::AdviceFor(FApplicationEXE, folder, named);
}

void TForm1::FormShow(TObject* /*Sender*/) {
  Timer1->SetInterval(launch::IntervalMs(FDelay));
  Timer1->SetEnabled(true);
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  if (FWaitFor) {
    // The delay is over; the splash stays until the desktop is ready.
    Timer1->SetEnabled(false);
    if (!Readiness1) {
      Readiness1 = new TReadiness(this);
      Readiness1->SetOnReady([this](TObject* Sender) { Readiness1Ready(Sender); });
    }
    Readiness1->Wait(FWaitFor, launch::CeilingAfterTickMs({FWaitFor, FMaxDelay}, FDelay));
    return;
  }
  Launch();
}

void TForm1::Readiness1Ready(TObject* /*Sender*/) {
  if (const unsigned missing = Readiness1->Missing())
    plat::Diagnostic("opened after " + std::to_string(FMaxDelay) + " s without " + launch::MissingList(missing));
  Launch();
}

void TForm1::Launch() {
  ShellExecuteA(Handle(), "open", FApplicationEXE.c_str(), FParams.c_str(), nullptr, SW_SHOW, FOpenAdvice);
  Timer1->SetEnabled(false);
  Application->Terminate();
}
