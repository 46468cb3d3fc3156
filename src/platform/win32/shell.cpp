// The shell's open request: ShellExecuteA itself.
#include "platform/win32/state.h"

namespace plat {

using win32::S;

std::intptr_t ShellExecute(WindowId owner, const char* verb, const char* file, const char* params,
                           const char* directory, int show) {
  // The shell may show a dialog of its own and run a message loop inside
  // it: no timer reaches the forms meanwhile, as under our error box.
  win32::State& s = S();
  ++s.modal;
  HINSTANCE r = ShellExecuteA(reinterpret_cast<HWND>(owner), verb, file, params, directory, show);
  --s.modal;
  return reinterpret_cast<std::intptr_t>(r);
}

}  // namespace plat
