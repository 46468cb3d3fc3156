// Vornhale: shows a splash window, waits the configured seconds, asks the
// desktop to open the configured target, and ends. Arguments are ignored.
#include "UMain.h"
#include "forms/Application.h"
#include "identity.h"

int main() {
  Application->Initialize();
  Application->SetTitle(VORNHALE_TITLE);
  Application->CreateForm(Form1);
  Application->Run();
  return plat::ExitCode();
}
