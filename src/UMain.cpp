#include "UMain.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "LaunchAdvice.h"
#include "core/conditions/LaunchConditions.h"
#include "core/settings/LaunchSettings.h"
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
  plat::SetRecordWish(launch::ReadRecordWish(*FIniFile));
  std::vector<std::string> complaints;
  const launch::Readiness readiness = launch::ReadReadiness(*FIniFile, FDelay, complaints);
  for (const std::string& line : complaints) plat::Diagnostic(line);
  FReadiness = readiness;
  FIniFile.reset();  // read once: nothing of the file is kept
  FOpenAdvice = launch::AdviceFor(FApplicationEXE, folder, named);
  // A set-up's splash is named for it from the start, so that among several
  // on screen (taskbar, window list) the one to close is found by its name.
  FTitle = Application->Title();
  FName = plat::SetupName();
  if (!FName.empty()) Application->SetTitle(FName + " - " + FTitle);
}

void TForm1::FormShow(TObject* /*Sender*/) {
  // A delay of 0 with conditions: no fixed wait, the tick comes at once.
  Timer1->SetInterval(launch::TimerMs(FDelay, FReadiness));
  Timer1->SetEnabled(true);
  // What the record says of this start while it waits.
  std::vector<std::string> words;
  for (const plat::Condition& c : FReadiness.conditions) words.push_back(launch::ConditionText(c));
  const std::uint32_t ms = launch::TimerMs(FDelay, FReadiness);
  plat::RecordPlan(ms == 0 && FReadiness.conditions.empty() ? -1.0 : ms / 1000.0, words,
                   FReadiness.conditions.empty() ? -1 : FReadiness.max_delay);
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  plat::RecordDelayOver();
  if (!FReadiness.conditions.empty()) {
    // The delay is over; the splash stays until the desktop is ready.
    Timer1->SetEnabled(false);
    if (!Readiness1) {
      Readiness1 = new TReadiness(this);
      Readiness1->SetOnReady([this](TObject* Sender) { Readiness1Ready(Sender); });
      Readiness1->SetOnChange([this](TObject* Sender) { Readiness1Change(Sender); });
      Readiness1->SetOnHeld([this](TObject*, std::size_t i) {
        plat::RecordConditionHeld(launch::ConditionText(Readiness1->Conditions()[i]));
      });
    }
    Readiness1->Wait(FReadiness.conditions, launch::CeilingAfterTickMs(FReadiness, FDelay));
    if (!Readiness1->Waiting()) return;
    // Several splashes waiting at once: each keeps the strip with its label
    // in sight. A maximised one fills the screen wherever it is.
    if (plat::StartupShowCommand() != plat::ShowState::Maximized)
      SetApart(plat::ClaimPlace(Handle()), ClientHeight - Label1->Top + ClientHeight / 32);
    ShowWaiting();
    return;
  }
  Launch();
}

void TForm1::Readiness1Change(TObject* /*Sender*/) { ShowWaiting(); }

void TForm1::ShowWaiting() {
  const std::vector<plat::Condition> missing = Readiness1->Missing();
  if (missing.empty()) return;
  if (!FLabelRight) FLabelRight = Label1->Left + Label1->Width;
  // Bold and no smaller than the window's own text: readable on the light
  // picture at any density.
  // A desktop that shows no tray: the wait will likely end at the ceiling,
  // and the user sees why at a glance (the window's name still lists all
  // it waits for), where it fits.
  std::vector<std::string> captions = launch::WaitingCaptions(missing);
  const std::string trayless = launch::TraylessDesktop(std::getenv("XDG_CURRENT_DESKTOP"));
  const plat::Condition tray{plat::ConditionKind::Tray, ""};
  if (!trayless.empty() && std::find(missing.begin(), missing.end(), tray) != missing.end())
    captions.insert(captions.begin(), "No tray on " + trayless + ": waiting....");
  Label1->FitCaption(captions, ClientWidth / 16, FLabelRight, std::max(1, -Font.Height));
  Application->SetTitle((FName.empty() ? launch::TargetLabel(FApplicationEXE) : FName) + " - waiting for " +
                        launch::ConditionList(missing, ", ") + " - " + FTitle);
}

void TForm1::Readiness1Ready(TObject* /*Sender*/) {
  Application->SetTitle(FName.empty() ? FTitle : FName + " - " + FTitle);
  const std::vector<plat::Condition> missing = Readiness1->Missing();
  if (!missing.empty()) {
    const std::string line =
        "opened after " + std::to_string(FReadiness.max_delay) + " s without " + launch::MissingList(missing);
    plat::Diagnostic(line);
    plat::RecordOutcome(plat::RunOutcome::Ceiling, line);
  }
  Launch();
}

void TForm1::Launch() {
  ShellExecuteA(Handle(), "open", FApplicationEXE.c_str(), FParams.c_str(), nullptr, SW_SHOW, FOpenAdvice);
  Timer1->SetEnabled(false);
  Application->Terminate();
}
