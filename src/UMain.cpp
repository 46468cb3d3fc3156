#include "UMain.h"

#include <memory>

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
  // The reader lives only here; it is released however this ends.
  std::unique_ptr<TIniFile> ini(new TIniFile(ExtractFilePath(Application->ExeName()) + "Vornhale.ini"));
  FIniFile = ini.get();
  FDelay = FIniFile->ReadInteger("Timer", "Delay", 4);
  FApplicationEXE = FIniFile->ReadString("Timer", "ApplicationEXE",
                                         ExtractFilePath(Application->ExeName()) + "DelayEXE.bat");
  FParams = FIniFile->ReadString("Timer", "Params", "");
  FIniFile = nullptr;
}

void TForm1::FormShow(TObject* /*Sender*/) {
  // Seconds to milliseconds in 32-bit arithmetic that wraps, read unsigned.
  Timer1->SetInterval(static_cast<std::uint32_t>(FDelay) * 1000u);
  Timer1->SetEnabled(true);
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  ShellExecuteA(Handle(), "open", FApplicationEXE.c_str(), FParams.c_str(), nullptr, SW_SHOW);
  Timer1->SetEnabled(false);
  Application->Terminate();
}
